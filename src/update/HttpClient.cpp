#include "update/HttpClient.h"

#include "db/TextCodec.h"
#include "platform/HostLookup.h"
#include "platform/ServicePort.h"
#include "platform/StepWait.h"
#include "update/DownloadLimit.h"
#include "update/Url.h"

#include <QIODevice>
#include <QTcpSocket>

namespace oz {

// The socket of one request and what it has delivered so far.
class HttpClient::Connection
{
public:
    explicit Connection(int timeoutMs) : wait(timeoutMs)
    {
        QObject::connect(&socket, &QTcpSocket::connected, &socket, [this] { wait.wake(); });
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] {
            buffer += socket.readAll();
            wait.restart();
            wait.wake();
        });
        QObject::connect(&socket, &QTcpSocket::errorOccurred, &socket,
                         [this](QAbstractSocket::SocketError e) {
                             if (e != QAbstractSocket::RemoteHostClosedError && errorText.isEmpty())
                                 errorText = socketError();
                             if (socket.state() == QAbstractSocket::UnconnectedState)
                                 closed = true;
                             wait.wake();
                         });
        QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [this] {
            if (socket.isOpen())
                buffer += socket.readAll();
            closed = true;
            wait.wake();
        });
    }

    QString socketError() const
    {
        return socket.errorString() + QStringLiteral(" (Error #") +
               QString::number(int(socket.error())) + u')';
    }

    // Waits until done() holds; false when the server has been silent too
    // long or the application is ending.
    bool waitUntil(const std::function<bool()>& done)
    {
        return wait.until(done) == StepWait::Result::Done;
    }

    StepWait wait;
    QTcpSocket socket;
    HostLookup lookup;
    QByteArray buffer;
    QString errorText;
    bool closed = false;
};

HttpClient::HttpClient(QObject* parent) : QObject(parent), m_sizeLimit(defaultDownloadLimit()) {}

HttpClient::~HttpClient()
{
    dropConnection();
}

void HttpClient::dropConnection()
{
    if (m_connection) {
        m_connection->socket.disconnect();
        m_connection->socket.abort();
        delete m_connection;
        m_connection = nullptr;
    }
}

void HttpClient::get()
{
    if (m_busy)
        throw Error(QStringLiteral("HTTP component is busy"));
    m_busy = true;
    struct Release
    {
        HttpClient* client;
        ~Release()
        {
            client->dropConnection();
            client->m_busy = false;
        }
    } release{this};

    QString url = m_url;
    for (int relocations = 0;; ++relocations) {
        const QString next = exchange(url);
        if (next.isEmpty())
            return;
        if (relocations == maxRelocations) {
            throw HttpError(
                m_head.status,
                QStringLiteral("Too many relocations (more than %1)").arg(maxRelocations));
        }
        url = next;
    }
}

QString HttpClient::exchange(const QString& url)
{
    dropConnection();
    m_head = HttpResponseHead();
    const UrlParts parts = parseUrl(url);
    QString host = parts.host;
    QString portText = parts.port;
    QString target = parts.path;
    if (!m_proxy.isEmpty()) {
        host = m_proxy;
        portText = m_proxyPort;
        if (const qsizetype colon = m_proxy.lastIndexOf(u':'); colon >= 0) {
            host = m_proxy.left(colon);
            portText = m_proxy.mid(colon + 1);
        }
        target = QStringLiteral("http://") + parts.host +
                 (parts.hasPort ? u':' + parts.port : QString()) + parts.path;
    }

    m_connection = new Connection(m_timeoutMs);
    Connection& c = *m_connection;
    c.lookup.start(host, c.wait);
    if (!c.waitUntil([&] { return c.lookup.finished(); }) || c.lookup.failed())
        throw HttpError(404, QStringLiteral("can't resolve hostname to IP address"));
    const std::optional<quint16> port = servicePort(portText);
    if (!port)
        throw HttpError(404, QStringLiteral("can't connect: invalid port \"%1\"").arg(portText));
    if (!c.socket.bind(QHostAddress(m_localAddr), 0))
        throw HttpError(404, QStringLiteral("can't connect: ") + c.socketError());
    c.socket.connectToHost(c.lookup.address(), *port);
    const auto connectedOrFailed = [&] {
        return c.socket.state() == QAbstractSocket::ConnectedState || c.closed ||
               !c.errorText.isEmpty();
    };
    if (!c.waitUntil(connectedOrFailed))
        throw HttpError(404, QStringLiteral("can't connect: Timeout"));
    if (c.socket.state() != QAbstractSocket::ConnectedState)
        throw HttpError(404, c.errorText.isEmpty() ? c.socketError() : c.errorText);

    const TextCodec& codec = TextCodec::cp1250();
    QByteArray request = "GET " + codec.encode(target) + " HTTP/1.0\r\n";
    request += "Accept: " + codec.encode(m_accept) + "\r\n";
    request += "User-Agent: " + codec.encode(m_userAgent) + "\r\n";
    request += "Host: " + codec.encode(parts.host) + "\r\n";
    if (parts.hasUser) {
        request += "Authorization: Basic " +
                   codec.encode(parts.user + u':' + parts.password).toBase64() + "\r\n";
    }
    request += "\r\n";
    c.socket.write(request);

    HttpHeaderReader reader;
    HttpHeaderReader::Result result = HttpHeaderReader::Result::NeedMore;
    qsizetype used = 0;
    const bool headerRead = c.waitUntil([&] {
        qsizetype consumed = 0;
        result = reader.feed(QByteArrayView(c.buffer).sliced(used), consumed);
        used += consumed;
        return result != HttpHeaderReader::Result::NeedMore || c.closed || !c.errorText.isEmpty();
    });
    m_head = reader.head();
    if (!headerRead)
        throw HttpError(404, QStringLiteral("Timeout"));
    if (result == HttpHeaderReader::Result::LineTooLong)
        throw Error(QStringLiteral("HTTP line too long"));
    if (result == HttpHeaderReader::Result::TooLarge)
        throw Error(QStringLiteral("HTTP header too large"));
    if (result == HttpHeaderReader::Result::NeedMore) {
        throw HttpError(404, c.errorText.isEmpty()
                                 ? QStringLiteral("Connection closed before the header ended")
                                 : c.errorText);
    }
    if (m_head.relocation) {
        dropConnection();
        return resolveLocation(parts, codec.decode(m_head.location));
    }
    if (!m_head.noHeader && (!m_head.statusLineSeen || m_head.status < 0))
        throw Error(QStringLiteral("Malformed HTTP response: no valid status line"));

    qint64 remaining = m_head.noHeader ? -1 : m_head.contentLength;
    qint64 delivered = 0;
    deliver(QByteArrayView(c.buffer).sliced(used), remaining, delivered);
    c.buffer.clear();
    if (m_head.status >= 400)
        throw HttpError(m_head.status, codec.decode(m_head.reason));
    const bool ended = c.waitUntil([&] {
        deliver(c.buffer, remaining, delivered);
        c.buffer.clear();
        return remaining == 0 || c.closed || !c.errorText.isEmpty();
    });
    if (!ended)
        throw HttpError(404, QStringLiteral("Timeout"));
    if (remaining == 0)
        return QString();
    if (!c.errorText.isEmpty())
        throw HttpError(404, c.errorText);
    if (remaining > 0) {
        throw HttpError(404,
                        QStringLiteral("Connection closed %1 bytes before the end of the document")
                            .arg(remaining));
    }
    return QString();
}

void HttpClient::deliver(QByteArrayView bytes, qint64& remaining, qint64& delivered)
{
    if (remaining >= 0 && bytes.size() > remaining)
        bytes = bytes.first(remaining);
    if (bytes.isEmpty())
        return;
    delivered += bytes.size();
    if (delivered > m_sizeLimit)
        throw Error(downloadTooLargeText(m_sizeLimit));
    if (m_receiver && m_receiver->write(bytes.data(), bytes.size()) != bytes.size())
        throw Error(QStringLiteral("Cannot write the document: ") + m_receiver->errorString());
    if (remaining > 0)
        remaining -= bytes.size();
}

} // namespace oz
