/*
 * Runs each blocking step (lookUp, connectTo, read) as a wait on the StepWait m_wait through
 * waitFor(). The socket's signal handlers store bytes, set m_broken and wake that wait, so its
 * condition is checked again. The Deadline mode decides whether each step or each arrival restarts
 * the timer. Failures go through fail(), which records the reason and closes, and errorText()
 * later reports that reason.
 */
#include "update/LineConnection.h"

#include <QTcpSocket>

namespace oz {

LineConnection::LineConnection(int timeoutMs, Deadline deadline, qsizetype maxLineBytes)
    : m_deadline(deadline), m_maxLineBytes(maxLineBytes), m_received(maxLineBytes, LineEnd::Lf)
{
    // No wait is running yet, so this always creates m_wait. restartDeadline() and wake() rely on
    // it never being null afterwards.
    startDeadline(timeoutMs);
}

LineConnection::~LineConnection()
{
    close();
}

void LineConnection::startDeadline(int timeoutMs)
{
    // The loop of a running wait must outlive it: a step that began inside
    // another's wait only moves the deadline.
    if (m_waiting > 0) {
        m_wait->restart();
        return;
    }
    // lookUp() hands *m_wait to the lookup, so a running lookup is aborted before that wait is
    // replaced.
    m_lookup.abort();
    m_wait = std::make_unique<StepWait>(timeoutMs);
}

void LineConnection::restartDeadline()
{
    m_wait->restart();
}

void LineConnection::wake()
{
    m_wait->wake();
}

bool LineConnection::waitFor(const std::function<bool()>& done)
{
    // The count lets startDeadline() see that a wait is still running on m_wait.
    ++m_waiting;
    const StepWait::Result result = m_wait->until(done);
    --m_waiting;
    return result == StepWait::Result::Done;
}

bool LineConnection::fail(Failure failure)
{
    m_failure = failure;
    // close() leaves m_failure as it is, so errorText() still reports it. Returning false lets
    // callers write "return fail(...)".
    close();
    return false;
}

void LineConnection::receive()
{
    m_received.append(m_socket->readAll());
    // In SinceLastByte mode every arrival restarts the timer, so only silence ends a wait.
    if (m_deadline == Deadline::SinceLastByte)
        m_wait->restart();
    m_wait->wake();
}

void LineConnection::noteSocketError(QAbstractSocket::SocketError error)
{
    // Only the first error is kept until lookUp() clears it.
    if (m_socketErrorString.isEmpty()) {
        m_socketErrorString = m_socket->errorString();
        m_socketError = error;
    }
}

bool LineConnection::lookUp(const QString& host)
{
    // Drops any earlier socket and its buffered bytes, so a failure reported later belongs to this
    // connection.
    close();
    m_failure = Failure::None;
    m_socketErrorString.clear();
    m_socketError = QAbstractSocket::UnknownSocketError;
    if (m_deadline == Deadline::SinceLastByte)
        m_wait->restart();
    m_lookup.start(host, *m_wait);
    if (!waitFor([this] { return m_lookup.finished(); }))
        return fail(Failure::TimedOut);
    if (m_lookup.failed())
        return fail(Failure::Lookup);
    return true;
}

bool LineConnection::connectTo(quint16 port, const std::optional<QHostAddress>& local)
{
    m_socket = std::make_unique<QTcpSocket>();
    m_broken = false;
    QTcpSocket* socket = m_socket.get();
    // Each handler has the socket as its context, so destroying the socket removes the handlers.
    QObject::connect(socket, &QTcpSocket::connected, socket, [this] { wake(); });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this] { receive(); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket,
                     [this](QAbstractSocket::SocketError error) {
                         // Bytes that arrived along with the error are stored before the
                         // connection counts as broken, so a final reply is not lost.
                         if (m_socket->isOpen() && m_socket->bytesAvailable() > 0)
                             receive();
                         noteSocketError(error);
                         m_broken = true;
                         wake();
                     });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] {
        // What arrived before the end is still to be read.
        if (m_socket->isOpen())
            receive();
        m_broken = true;
        wake();
    });
    // Port 0 lets the system choose the local port.
    if (local && !socket->bind(*local, 0)) {
        noteSocketError(socket->error());
        return fail(Failure::Bind);
    }
    socket->connectToHost(m_lookup.address(), port);
    // Closed meanwhile (an event handled during the wait), the socket is gone.
    const auto settled = [this] {
        return !m_socket || m_socket->state() == QAbstractSocket::ConnectedState || m_broken;
    };
    if (!waitFor(settled))
        return fail(Failure::TimedOut);
    // A noted socket error gives Socket, otherwise Closed. m_open is set only on success.
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return fail(m_socketErrorString.isEmpty() ? Failure::Closed : Failure::Socket);
    m_open = true;
    return true;
}

void LineConnection::send(const QByteArray& bytes)
{
    if (m_open)
        m_socket->write(bytes);
}

void LineConnection::sendLine(const QByteArray& line)
{
    send(line + "\r\n");
}

LineConnection::Read LineConnection::read(const ReplyRule& rule)
{
    m_failure = Failure::None;
    if (!m_open) {
        m_failure = Failure::NotConnected;
        return Read::Closed;
    }
    if (m_deadline == Deadline::SinceLastByte)
        m_wait->restart();
    bool done = false;
    // The rule runs on the pending bytes each time the wait checks. Because done is tested before
    // waited, a reply completed by the last bytes still counts even if the connection broke or
    // timed out at the same check.
    const bool waited = waitFor([&] {
        qsizetype consumed = 0;
        done = rule(m_received.pending(), consumed);
        m_received.drop(consumed);
        return done || m_broken;
    });
    if (done)
        return Read::Done;
    if (!waited) {
        fail(Failure::TimedOut);
        return Read::TimedOut;
    }
    fail(m_socketErrorString.isEmpty() ? Failure::Closed : Failure::Socket);
    return Read::Closed;
}

std::optional<QByteArray> LineConnection::readLine()
{
    QByteArray line;
    LineScan::Status status = LineScan::NeedMore;
    const Read result = read([&](QByteArrayView received, qsizetype& consumed) {
        // A line and its LF must fit in m_maxLineBytes: with 4096, a 4095-byte line plus LF
        // passes. TooLong ends the rule without consuming, and fail() then drops the connection.
        const LineScan scan = scanLine(received, m_maxLineBytes, LineEnd::Lf);
        status = scan.status;
        if (status == LineScan::Complete) {
            line = scan.line.toByteArray();
            consumed = scan.consumed;
        }
        return status != LineScan::NeedMore;
    });
    if (result != Read::Done)
        return std::nullopt;
    if (status == LineScan::TooLong) {
        fail(Failure::LineTooLong);
        return std::nullopt;
    }
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

QHostAddress LineConnection::peerAddress() const
{
    return m_socket ? m_socket->peerAddress() : QHostAddress();
}

QHostAddress LineConnection::localAddress() const
{
    return m_socket ? m_socket->localAddress() : QHostAddress();
}

QString LineConnection::errorText() const
{
    switch (m_failure) {
    case Failure::None:
        return QString();
    case Failure::TimedOut:
        return QStringLiteral("Timeout");
    case Failure::Lookup:
        return m_lookup.errorText();
    case Failure::Bind:
    case Failure::Socket:
        return m_socketErrorString + QStringLiteral(" (Error #") +
               QString::number(int(m_socketError)) + u')';
    case Failure::Closed:
        return QStringLiteral("Connection closed");
    case Failure::LineTooLong:
        return QStringLiteral("Reply line too long");
    case Failure::NotConnected:
        return QStringLiteral("Not connected");
    }
    return QString();
}

void LineConnection::close()
{
    m_lookup.abort();
    m_open = false;
    m_received.clear();
    if (m_socket) {
        // Disconnecting first keeps abort() from calling the handlers, which would reach a socket
        // that is being destroyed.
        m_socket->disconnect();
        m_socket->abort();
        m_socket.reset();
        // A read still waiting ends.
        m_broken = true;
        m_wait->wake();
    }
}

} // namespace oz
