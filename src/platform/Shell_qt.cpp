#include "platform/Shell.h"

#include <QDesktopServices>
#include <QUrl>

namespace oz {

void DesktopShell::openFile(const QString& path)
{
    // The viewer runs on its own; a missing association is not reported.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace oz
