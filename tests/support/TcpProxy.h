#pragma once

#include <QObject>
#include <QThread>
#include <atomic>

namespace oz::test {

class ProxyWorker;

// A loopback TCP forwarder in front of a real server, so a test can take the
// server away and bring it back (and count the connections made) without
// touching the server itself. It runs on a thread of its own, since the
// database client blocks the test's thread while it talks.
class TcpProxy
{
public:
    explicit TcpProxy(quint16 targetPort);
    ~TcpProxy();

    // Listens (again) on the same port; the first call picks a free port.
    bool start();
    // Stops listening and drops every forwarded connection.
    void stop();
    // While holding, what the server sends is kept back, as from a server
    // that stopped answering (a stalled process, packets lost on the way);
    // what the client sends still reaches the server. Releasing passes on
    // what was kept.
    void setHolding(bool on);
    quint16 port() const { return m_port; }
    int connections() const { return m_connections.load(); }

private:
    QThread m_thread;
    ProxyWorker* m_worker;
    quint16 m_port = 0;
    std::atomic<int> m_connections{0};
};

} // namespace oz::test
