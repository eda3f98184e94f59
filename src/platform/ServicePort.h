#pragma once

#include <QString>
#include <optional>

namespace oz {

// A TCP port given as a number or as a service name ("ftp", "http").
std::optional<quint16> servicePort(const QString& text);

} // namespace oz
