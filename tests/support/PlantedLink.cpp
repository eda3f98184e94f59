#include "PlantedLink.h"

#include "HostTools.h"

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
    // Under Wine, a link of the machine's own file system: Windows' kind
    // (QFile::link makes a shell shortcut there) is no link to the file
    // system at all.
    const bool planted =
        underWine() ? runHostTool(QStringLiteral("ln"),
                                  {QStringLiteral("-s"), hostPath(m_target), hostPath(at)}) == 0
                    : QFile::link(m_target, at);
    if (!planted)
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
