/*
 * Runs the data side of one FTP retrieval and writes what arrives into a file. In active mode
 * listen() opens a listener, and accept() takes the first connection from the control connection's
 * peer. In passive mode connectTo() dials the server and waits on the control connection. Each
 * socket's signals go to m_context, which calls read(), closed() or wake(). read() counts bytes
 * against the limit, writes them and restarts the control deadline. The caller must call begin()
 * before listen() or connectTo() and openFile(), and then polls done(), tooLarge() and failure();
 * close() drops everything.
 */
#include "update/FtpDataConnection.h"

#include "platform/ReplacingFile.h"
#include "update/FtpReply.h"
#include "update/LineConnection.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace oz {

namespace {

bool sameHost(const QHostAddress& a, const QHostAddress& b)
{
    // With tolerant conversion, an IPv4 address and its IPv4-mapped IPv6 form count as the same
    // host.
    return a.isEqual(b, QHostAddress::TolerantConversion);
}

} // namespace

FtpDataConnection::FtpDataConnection(LineConnection& control, QStringList& notices)
    : m_control(control), m_notices(notices)
{}

FtpDataConnection::~FtpDataConnection()
{
    close();
}

void FtpDataConnection::begin(qint64 sizeLimit)
{
    // Anything left from a previous transfer is dropped and its file committed before the flags
    // are reset, so an old socket cannot set the new transfer's flags.
    close();
    m_sizeLimit = sizeLimit;
    m_received = 0;
    m_error.clear();
    m_timedOut = false;
    m_done = false;
    m_tooLarge = false;
    m_failure.clear();
}

QByteArray FtpDataConnection::listen()
{
    // The connection may come from the server alone, to the address the PORT
    // command names.
    m_server = m_control.peerAddress();
    // The variable records whether the server is reached over the IPv4 loopback address.
    const bool loopback = m_server.toIPv4Address() == 0x7F000001u;
    const QHostAddress local = m_control.localAddress();
    m_listener = std::make_unique<QTcpServer>();
    // Port 0 lets the system pick a free port; a loopback server gets a loopback listener.
    if (!m_listener->listen(loopback ? QHostAddress(QHostAddress::LocalHost) : local, 0)) {
        m_error = QStringLiteral("Unable to listen for the data connection, error #") +
                  QString::number(int(m_listener->serverError()));
        m_listener.reset();
        return QByteArray();
    }
    QObject::connect(m_listener.get(), &QTcpServer::newConnection, &m_context,
                     [this] { accept(); });
    // portCommand swaps in the loopback address itself when loopback is set, so the local address
    // passed here is then unused.
    return portCommand(local.toIPv4Address(), m_listener->serverPort(), loopback);
}

void FtpDataConnection::accept()
{
    // Every pending connection is handled, so rejected ones are aborted rather than left waiting.
    while (QTcpSocket* incoming = m_listener->nextPendingConnection()) {
        const QHostAddress from = incoming->peerAddress();
        // Connections arriving after one has been accepted are dropped without a notice. Only a
        // stranger arriving first is noted.
        if (m_socket || !sameHost(from, m_server)) {
            if (!m_socket) {
                m_notices << QStringLiteral("Data connection from %1 refused: the server is %2")
                                 .arg(from.toString(), m_server.toString());
            }
            incoming->abort();
            incoming->deleteLater();
            continue;
        }
        // Closing the listener once a connection is accepted means no second data connection can
        // be queued.
        m_listener->close();
        // Pending sockets are children of the QTcpServer. Detaching this one lets m_socket own it
        // alone, so it is not deleted twice.
        incoming->setParent(nullptr);
        attach(incoming);
        // Bytes, or a disconnect, may already have happened before attach() connected the signals.
        // Without this read and the closed() call below, they would go unseen.
        read();
        if (incoming->state() != QAbstractSocket::ConnectedState)
            closed();
        return;
    }
}

bool FtpDataConnection::connectTo(const QHostAddress& local, const QString& host, quint16 port)
{
    const QHostAddress server = m_control.peerAddress();
    // A 227 reply naming another host would send the connection there.
    QHostAddress target(host);
    if (!sameHost(target, server)) {
        m_notices << QStringLiteral("Passive address %1 replaced by the server's address %2")
                         .arg(host, server.toString());
        target = server;
    }
    // The socket is attached before connecting, so an error during the connection attempt already
    // reaches closed() and ends the wait.
    attach(new QTcpSocket);
    QTcpSocket* socket = m_socket.get();
    const auto failed = [&] {
        m_error = QStringLiteral("Unable to establish data connection, error #") +
                  QString::number(int(socket->error()));
        return false;
    };
    if (!socket->bind(local, 0))
        return failed();
    socket->connectToHost(target, port);
    // Closed meanwhile (an event handled during the wait), the socket is gone.
    const auto settled = [&] {
        return m_socket.get() != socket || socket->state() == QAbstractSocket::ConnectedState ||
               m_done;
    };
    // A false result from waitFor is treated as the control connection's deadline passing, so the
    // attempt is reported as a timeout.
    if (!m_control.waitFor(settled)) {
        m_timedOut = true;
        return false;
    }
    if (m_socket.get() != socket) {
        m_error = QStringLiteral("Unable to establish data connection: closed");
        return false;
    }
    // Reaching this point while still unconnected means closed() set m_done after a socket error,
    // so the socket's error number is reported.
    return socket->state() == QAbstractSocket::ConnectedState || failed();
}

bool FtpDataConnection::openFile(const QString& path)
{
    m_fileName = path;
    m_file = std::make_unique<ReplacingFile>(path);
    // When opening fails, m_file stays null, so read() still counts bytes but writes none.
    if (m_file->open())
        return true;
    m_file.reset();
    return false;
}

void FtpDataConnection::attach(QTcpSocket* socket)
{
    m_socket.reset(socket);
    // The waiter is only woken here; settled() in connectTo() then sees the connected state.
    QObject::connect(socket, &QTcpSocket::connected, &m_context, [this] { m_control.wake(); });
    QObject::connect(socket, &QTcpSocket::readyRead, &m_context, [this] { read(); });
    QObject::connect(socket, &QTcpSocket::disconnected, &m_context, [this] { closed(); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, &m_context,
                     [this, socket](QAbstractSocket::SocketError e) {
                         if (e == QAbstractSocket::RemoteHostClosedError)
                             return; // the normal end of a transfer; "disconnected" follows
                         // Only the first failure is kept, so a later error cannot overwrite the
                         // cause.
                         if (m_failure.isEmpty()) {
                             m_failure = QStringLiteral("550 Data connection failed. ") +
                                         ftpSocketErrorText(socket->errorString(), int(e));
                         }
                         if (socket->state() == QAbstractSocket::UnconnectedState)
                             closed();
                     });
}

void FtpDataConnection::read()
{
    if (!m_socket)
        return;
    const QByteArray block = m_socket->readAll();
    // Once the limit has been passed, further blocks are drained and dropped uncounted.
    if (block.isEmpty() || m_tooLarge)
        return;
    m_received += block.size();
    // With a limit of 1000 bytes, 800 received and a block of 300, the total of 1100 sets
    // m_tooLarge and the block is not written. Exactly 1000 bytes are still accepted.
    if (m_received > m_sizeLimit) {
        m_tooLarge = true;
        m_control.wake();
        return;
    }
    if (m_file && m_file->isOpen() && !m_file->write(block)) {
        if (m_failure.isEmpty()) {
            m_failure = QStringLiteral("550 Unable to write local file ") + m_fileName +
                        QStringLiteral(": ") + m_file->errorString();
        }
        // On a write failure, what was written so far is committed before the socket is cut.
        finishFile();
        m_socket->abort();
    }
    // The deadline restarts on each block, so the time limit bounds silence and not the length of
    // the whole transfer.
    m_control.restartDeadline();
    m_control.wake();
}

void FtpDataConnection::closed()
{
    // disconnected, errorOccurred and accept() can each reach this method, and the guard makes
    // only the first call count.
    if (m_done)
        return;
    // Bytes still buffered in the socket are read before the file is finished.
    read();
    finishFile();
    m_done = true;
    m_control.wake();
}

void FtpDataConnection::close()
{
    if (m_socket) {
        // Signals are disconnected before the abort, so the abort cannot call back into closed()
        // or read() while the members are being torn down.
        QObject::disconnect(m_socket.get(), nullptr, &m_context, nullptr);
        m_socket->abort();
        m_socket.reset();
    }
    if (m_listener) {
        QObject::disconnect(m_listener.get(), nullptr, &m_context, nullptr);
        m_listener->close();
        m_listener.reset();
    }
    finishFile();
}

void FtpDataConnection::finishFile()
{
    // What has arrived stays, under the file's name, whatever ended the
    // transfer.
    if (m_file && m_file->isOpen() && !m_file->commit() && m_failure.isEmpty()) {
        m_failure = QStringLiteral("550 Unable to write local file ") + m_fileName +
                    QStringLiteral(": ") + m_file->errorString();
    }
    m_file.reset();
}

} // namespace oz
