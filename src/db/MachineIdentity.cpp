/*
 * Gathers the audit row's workstation facts from MachineInfo, turning missing or oversized names
 * into "(Unknown)", falling back to the build's version text, and cutting file times to even
 * seconds.
 */
#include "db/MachineIdentity.h"

#include "platform/DateText.h"
#include "platform/MachineInfo.h"

#ifndef OZ_PROGRAM_VERSION
#define OZ_PROGRAM_VERSION "1.0.0.0"
#endif

namespace oz::MachineIdentity {

// A name fits only when its local 8-bit bytes are fewer than room: with room 16, a 15-byte name
// passes and a 16-byte one does not.
QString fitName(const std::optional<QString>& name, int room)
{
    // room counts the terminating zero of the original buffers
    if (!name || name->isEmpty() || name->toLocal8Bit().size() >= room)
        return QStringLiteral("(Unknown)");
    return *name;
}

QDateTime toTwoSeconds(const QDateTime& t)
{
    const QTime time = t.time();
    // Milliseconds are dropped and the low bit of the seconds cleared, so 10:20:37.400 becomes
    // 10:20:36.000.
    return QDateTime(t.date(), QTime(time.hour(), time.minute(), time.second() & ~1));
}

QString LocalIpText()
{
    return MachineInfo::localIpText();
}

QString WindowsUserName()
{
    return fitName(MachineInfo::userName(), 63);
}

QString ComputerName()
{
    return fitName(MachineInfo::computerName(), 16);
}

QString ProgramVersionText()
{
    return MachineInfo::programFileVersion().value_or(QStringLiteral(OZ_PROGRAM_VERSION));
}

QDateTime FileDateTime(const QString& path)
{
    const auto modified = MachineInfo::fileModified(path);
    return modified ? toTwoSeconds(*modified) : zeroDateTime();
}

} // namespace oz::MachineIdentity
