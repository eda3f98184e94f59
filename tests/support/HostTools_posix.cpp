/*
 * Outside Wine, paths pass unchanged and underWine always answers false.
 */
#include "HostTools.h"

namespace oz::test {

QString hostPath(const QString& path)
{
    return path;
}

bool underWine()
{
    return false;
}

} // namespace oz::test
