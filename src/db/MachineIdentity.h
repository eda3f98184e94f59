#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace oz {

// What the audit row says about this workstation and the program file.
namespace MachineIdentity {

// First IPv4 address of the machine as dotted text; "255.255.255.255" when
// the host name does not resolve.
QString LocalIpText();

// The user the program runs as; "(Unknown)" when unknown or when the name
// does not fit the 63 characters the audit table was made for.
QString WindowsUserName();

// The computer's name; "(Unknown)" when unknown or longer than the 15
// characters a computer name may have.
QString ComputerName();

// The program file's version: its version resource where program files
// carry one (Windows: "1.0.0.0"), else the build's own version.
QString ProgramVersionText();

// A file's last-write time in local time, at the two-second resolution of
// the file stamps the update compares; the zero date-time when there is no
// such file.
QDateTime FileDateTime(const QString& path);

// Shared rules, for tests.
QString fitName(const std::optional<QString>& name, int room);
QDateTime toTwoSeconds(const QDateTime& t);

} // namespace MachineIdentity
} // namespace oz
