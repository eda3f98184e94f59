#include "PlantedLink.h"

#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace oz::test {

PlantedLink::PlantedLink(const QString& at)
    : m_at(at), m_target(m_elsewhere.filePath(QStringLiteral("target")))
{
    QFile target(m_target);
    if (!target.open(QIODevice::WriteOnly) || target.write(content) != content.size())
        throw std::runtime_error("cannot write the link's target");
    target.close();
    QFile::remove(at);
    if (!QFile::link(m_target, at))
        throw std::runtime_error("cannot plant the link");
}

bool PlantedLink::targetUntouched() const
{
    QFile target(m_target);
    return QFileInfo(m_target).isFile() && !QFileInfo(m_target).isSymLink() &&
           target.open(QIODevice::ReadOnly) && target.readAll() == content;
}

bool PlantedLink::replaced() const
{
    const QFileInfo info(m_at);
    return !info.isSymLink() && info.isFile();
}

} // namespace oz::test
