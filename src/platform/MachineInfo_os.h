#pragma once

// What each system's MachineInfo file gives the shared part.
#include <QtGlobal>
#include <optional>

namespace oz::MachineInfo::os {

// The first IPv4 address the host's own name resolves to, in host order.
std::optional<quint32> ownNameAddress();

// The first IPv4 address of an interface that is up, loopback excluded.
std::optional<quint32> firstInterfaceAddress();

} // namespace oz::MachineInfo::os
