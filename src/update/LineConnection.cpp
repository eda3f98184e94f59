#include "update/LineConnection.h"

namespace oz {

LineConnection::LineConnection(int timeoutMs, qsizetype maxLineBytes)
    : m_wait(timeoutMs), m_reader(maxLineBytes, LineEnd::Lf)
{
    QObject::connect(&m_socket, &QTcpSocket::connected, &m_socket, [this] { m_wait.wake(); });
    QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket, [this] {
        m_reader.append(m_socket.readAll());
        m_wait.restart();
        m_wait.wake();
    });
    QObject::connect(&m_socket, &QTcpSocket::errorOccurred, &m_socket,
                     [this](QAbstractSocket::SocketError e) { onError(e); });
    QObject::connect(&m_socket, &QTcpSocket::disconnected, &m_socket, [this] {
        // What arrived before the end is still to be read; after our own
        // abort there is nothing.
        if (m_socket.isOpen())
            m_reader.append(m_socket.readAll());
        m_closed = true;
        m_wait.wake();
    });
}

LineConnection::~LineConnection()
{
    close();
}

void LineConnection::onError(QAbstractSocket::SocketError error)
{
    if (m_socketError.isEmpty()) {
        m_socketError = m_socket.errorString() + QStringLiteral(" (Error #") +
                        QString::number(int(error)) + u')';
    }
    if (m_socket.state() == QAbstractSocket::UnconnectedState)
        m_closed = true;
    m_wait.wake();
}

bool LineConnection::fail(const QString& text)
{
    m_errorText = text;
    close();
    return false;
}

bool LineConnection::open(const QString& host, quint16 port)
{
    m_errorText.clear();
    m_wait.restart();
    m_lookup.start(host, m_wait);
    if (m_wait.until([this] { return m_lookup.finished(); }) != StepWait::Result::Done)
        return fail(QStringLiteral("Timeout"));
    if (m_lookup.failed())
        return fail(m_lookup.errorText());
    m_socket.connectToHost(m_lookup.address(), port);
    const auto settled = [this] {
        return m_socket.state() == QAbstractSocket::ConnectedState || m_closed;
    };
    if (m_wait.until(settled) != StepWait::Result::Done)
        return fail(QStringLiteral("Timeout"));
    if (m_socket.state() != QAbstractSocket::ConnectedState)
        return fail(m_socketError);
    m_open = true;
    return true;
}

void LineConnection::sendLine(const QByteArray& line)
{
    if (m_open)
        m_socket.write(line + "\r\n");
}

std::optional<QByteArray> LineConnection::readLine()
{
    m_errorText.clear();
    if (!m_open) {
        m_errorText = QStringLiteral("Not connected");
        return std::nullopt;
    }
    m_wait.restart();
    QByteArray line;
    LineScan::Status status = LineScan::NeedMore;
    const StepWait::Result waited = m_wait.until([&] {
        status = m_reader.next(line);
        return status != LineScan::NeedMore || m_closed;
    });
    if (waited != StepWait::Result::Done) {
        fail(QStringLiteral("Timeout"));
        return std::nullopt;
    }
    if (status == LineScan::TooLong) {
        fail(QStringLiteral("Reply line too long"));
        return std::nullopt;
    }
    if (status == LineScan::NeedMore) {
        fail(m_socketError.isEmpty() ? QStringLiteral("Connection closed") : m_socketError);
        return std::nullopt;
    }
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

bool LineConnection::readUntil(const std::function<qsizetype(QByteArrayView)>& consume)
{
    m_errorText.clear();
    if (!m_open)
        return fail(QStringLiteral("Not connected"));
    m_wait.restart();
    bool done = false;
    const StepWait::Result waited = m_wait.until([&] {
        const QByteArray pending = m_reader.takePending();
        if (!pending.isEmpty()) {
            const qsizetype taken = consume(pending);
            if (taken >= 0) {
                m_reader.append(QByteArrayView(pending).sliced(taken));
                done = true;
            }
        }
        return done || m_closed;
    });
    if (waited != StepWait::Result::Done)
        return fail(QStringLiteral("Timeout"));
    if (!done)
        return fail(m_socketError.isEmpty() ? QStringLiteral("Connection closed") : m_socketError);
    return true;
}

void LineConnection::close()
{
    m_lookup.abort();
    m_open = false;
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.abort();
}

} // namespace oz
