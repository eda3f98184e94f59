#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace oz::MachineInfo {

// Name of the user the program runs as; nothing when it cannot be told.
std::optional<QString> userName();

// The computer's name as the system holds it; nothing when unknown.
std::optional<QString> computerName();

// Dotted text of the first IPv4 address of the host's own name. Where the
// name resolves only to a loopback address (as /etc/hosts commonly arranges
// it) the first non-loopback IPv4 address of the interfaces is taken instead,
// so peers see the address the machine is reached by. "255.255.255.255" when
// the name does not resolve.
QString localIpText();

// Whether an IPv4 address (host order) is one of the loopback network's.
bool isLoopback(quint32 hostOrder);

// Last-write time of a file in local time; nothing when there is no file.
std::optional<QDateTime> fileModified(const QString& path);

// The file version of the running program's version resource, "%d.%d.%d.%d",
// or "-1.0.0.0" when the file has none. Nothing where program files carry
// no version resource (ELF), so the build's own version stands in.
std::optional<QString> programFileVersion();

} // namespace oz::MachineInfo
