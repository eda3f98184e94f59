#include "platform/MachineInfo.h"

#include "platform/MachineInfo_os.h"

#include <QFileInfo>

namespace oz::MachineInfo {

namespace {

QString dotted(quint32 hostOrder)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(hostOrder >> 24)
        .arg((hostOrder >> 16) & 0xFF)
        .arg((hostOrder >> 8) & 0xFF)
        .arg(hostOrder & 0xFF);
}

} // namespace

bool isLoopback(quint32 hostOrder)
{
    return (hostOrder >> 24) == 127;
}

QString localIpText()
{
    const std::optional<quint32> first = os::ownNameAddress();
    if (!first)
        return QStringLiteral("255.255.255.255");
    // A resolver that answers with a loopback address (/etc/hosts commonly
    // does, and Wine's reads it) is not what peers reach the machine by.
    if (isLoopback(*first)) {
        if (const std::optional<quint32> iface = os::firstInterfaceAddress())
            return dotted(*iface);
    }
    return dotted(*first);
}

std::optional<QDateTime> fileModified(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    return info.lastModified().toLocalTime();
}

} // namespace oz::MachineInfo
