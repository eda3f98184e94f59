#pragma once

#include "platform/StepWait.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

namespace oz {

// Name lookup inside a network step. A dotted address needs none; a name
// is looked up without blocking the event loop. The first IPv4 address of
// the answer is used, since the sockets are bound to IPv4 addresses.
class HostLookup
{
public:
    HostLookup() = default;
    HostLookup(const HostLookup&) = delete;
    HostLookup& operator=(const HostLookup&) = delete;
    ~HostLookup() { abort(); }

    // Starts the lookup; wait is woken when it is over.
    void start(const QString& host, StepWait& wait);
    bool finished() const { return m_finished; }
    bool failed() const { return m_address.isNull(); }
    QHostAddress address() const { return m_address; }
    QString errorText() const { return m_errorText; }
    int errorNumber() const { return m_errorNumber; }
    void abort();

private:
    QObject m_context; // receiver of the answer; gone with the lookup
    StepWait* m_wait = nullptr;
    int m_id = -1;
    bool m_finished = false;
    QHostAddress m_address;
    QString m_errorText;
    int m_errorNumber = 0;
};

} // namespace oz
