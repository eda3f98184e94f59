/*
 * Forwards loopback TCP connections to a target port from a worker object that lives on TcpProxy's
 * own thread. TcpProxy calls into the worker only through blocking queued invocations, so the
 * sockets are touched only on the worker thread and each call has finished when it returns. The
 * worker keeps accepted connections as client/upstream pairs in one list, and relays bytes both
 * ways unless holding is on.
 */
#include "TcpProxy.h"

#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace oz::test {

class ProxyWorker : public QObject
{
public:
    ProxyWorker(quint16 target, std::atomic<int>& connections)
        : m_target(target), m_connections(connections)
    {}

    quint16 listen(quint16 port)
    {
        // The server is made once and kept, so listening again after close() reuses it. Port 0
        // lets the system pick a free one, and 0 is returned on failure.
        if (!m_server) {
            m_server = new QTcpServer(this);
            connect(m_server, &QTcpServer::newConnection, this, &ProxyWorker::accept);
        }
        if (!m_server->listen(QHostAddress::LocalHost, port))
            return 0;
        return m_server->serverPort();
    }

    void setHolding(bool on)
    {
        m_holding = on;
        if (on)
            return;
        // Pairs sit at even/odd indexes (client, then upstream). Releasing flushes what each
        // upstream buffered while held; a pair whose socket was deleted shows up as a null
        // QPointer and is skipped.
        for (int i = 0; i + 1 < m_sockets.size(); i += 2) {
            QTcpSocket* client = m_sockets[i];
            QTcpSocket* upstream = m_sockets[i + 1];
            if (client && upstream && upstream->bytesAvailable())
                client->write(upstream->readAll());
        }
    }

    void close()
    {
        if (m_server)
            m_server->close();
        for (const QPointer<QTcpSocket>& s : m_sockets)
            if (s)
                s->abort();
        m_sockets.clear();
    }

private:
    void accept()
    {
        // All pending connections are taken in one go. The upstream is a child of its client, so
        // deleting the client on disconnect deletes both.
        while (QTcpSocket* client = m_server->nextPendingConnection()) {
            ++m_connections;
            auto* upstream = new QTcpSocket(client);
            m_sockets << client << upstream;
            connect(client, &QTcpSocket::readyRead, upstream, [client, upstream] {
                // Bytes arriving before the upstream has connected stay in the client buffer, and
                // the connected handler below sends them on.
                if (upstream->state() == QAbstractSocket::ConnectedState)
                    upstream->write(client->readAll());
            });
            // Held replies stay in the upstream socket's buffer.
            connect(upstream, &QTcpSocket::readyRead, client, [this, client, upstream] {
                if (!m_holding)
                    client->write(upstream->readAll());
            });
            connect(upstream, &QTcpSocket::connected, client, [client, upstream] {
                if (client->bytesAvailable())
                    upstream->write(client->readAll());
            });
            // Either side closing closes the other, so a dropped server looks dropped to the
            // client.
            connect(client, &QTcpSocket::disconnected, upstream, &QTcpSocket::disconnectFromHost);
            connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
            connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            upstream->connectToHost(QHostAddress::LocalHost, m_target);
        }
    }

    quint16 m_target;
    std::atomic<int>& m_connections;
    QTcpServer* m_server = nullptr;
    bool m_holding = false;
    // QPointer entries go null when a socket is deleted, so close() and setHolding() never use a
    // freed socket.
    QList<QPointer<QTcpSocket>> m_sockets;
};

TcpProxy::TcpProxy(quint16 targetPort) : m_worker(new ProxyWorker(targetPort, m_connections))
{
    // The finished signal deletes the worker on its own thread, after its event loop has stopped.
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

TcpProxy::~TcpProxy()
{
    // stop() must run while the thread is still running, since a blocking queued call to a stopped
    // thread would never return.
    stop();
    m_thread.quit();
    m_thread.wait();
}

bool TcpProxy::start()
{
    quint16 got = 0;
    // The first start() sends 0 and records the chosen port; later calls ask for that same port
    // again, so clients can reconnect to it.
    const quint16 want = m_port;
    QMetaObject::invokeMethod(
        m_worker, [this, want, &got] { got = m_worker->listen(want); },
        Qt::BlockingQueuedConnection);
    if (got)
        m_port = got;
    return got != 0;
}

void TcpProxy::setHolding(bool on)
{
    QMetaObject::invokeMethod(
        m_worker, [this, on] { m_worker->setHolding(on); }, Qt::BlockingQueuedConnection);
}

void TcpProxy::stop()
{
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->close(); }, Qt::BlockingQueuedConnection);
}

} // namespace oz::test
