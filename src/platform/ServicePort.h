#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace oz {

// A TCP port given as a number or as a service name ("ftp", "http").
std::optional<quint16> servicePort(const QString& text);

// The system's services database: the TCP port of a service name.
std::optional<quint16> servicePortByName(const QByteArray& name);

} // namespace oz
