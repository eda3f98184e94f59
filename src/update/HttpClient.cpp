/*
 * Performs blocking HTTP/1.0 GET requests over a LineConnection, optionally through a proxy. get()
 * calls exchange() once per URL and follows relocations up to maxRelocations. exchange() connects,
 * sends the request, reads the header with HttpHeaderReader and then streams the body through
 * deliver() into m_receiver, enforcing the size limit. Failures are thrown as Error or HttpError,
 * many of them carrying status 404.
 */
#include "update/HttpClient.h"

#include "platform/ServicePort.h"
#include "platform/TextCodec.h"
#include "update/DownloadLimit.h"
#include "update/Url.h"

#include <QIODevice>

namespace oz {

HttpClient::HttpClient(QObject* parent) : QObject(parent), m_sizeLimit(defaultDownloadLimit()) {}

HttpClient::~HttpClient() = default;

void HttpClient::get()
{
    // The busy check comes before the guard below exists, so refusing a second call leaves the
    // running request's connection and state alone.
    if (isBusy())
        throw Error(QStringLiteral("HTTP component is busy"));
    m_state = State::Connecting;
    // This guard closes the connection and returns to Idle on every exit from get(), including
    // exceptions.
    struct Release
    {
        HttpClient* client;
        ~Release()
        {
            client->m_connection.close();
            client->m_state = State::Idle;
        }
    } release{this};

    QString url = m_url;
    // exchange() returns an empty string when the document has been read, or else the next URL.
    // With maxRelocations N, N relocations are followed, and being sent on an (N+1)th time throws.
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
    m_head = HttpResponseHead();
    const UrlParts parts = parseUrl(url);
    QString host = parts.host;
    QString portText = parts.port;
    QString target = parts.path;
    if (!m_proxy.isEmpty()) {
        host = m_proxy;
        portText = m_proxyPort;
        // A proxy given as "cache:8080" yields host "cache" and port "8080", overriding
        // m_proxyPort. Without a colon, the whole text is the host.
        if (const qsizetype colon = m_proxy.lastIndexOf(u':'); colon >= 0) {
            host = m_proxy.left(colon);
            portText = m_proxy.mid(colon + 1);
        }
        // Through a proxy, the request target is the absolute URL, and the port is written only
        // when the URL had one.
        target = QStringLiteral("http://") + parts.host +
                 (parts.hasPort ? u':' + parts.port : QString()) + parts.path;
    }
    connectTo(host, portText);

    const TextCodec& codec = TextCodec::cp1250();
    QByteArray request = "GET " + codec.encode(target) + " HTTP/1.0\r\n";
    request += "Accept: " + codec.encode(m_accept) + "\r\n";
    request += "User-Agent: " + codec.encode(m_userAgent) + "\r\n";
    request += "Host: " + codec.encode(parts.host) + "\r\n";
    // The credentials are "user:password", encoded as cp1250 and then in Base64.
    if (parts.hasUser) {
        request += "Authorization: Basic " +
                   codec.encode(parts.user + u':' + parts.password).toBase64() + "\r\n";
    }
    request += "\r\n";
    m_state = State::ReadingHeader;
    m_connection.send(request);
    readHeader();
    if (m_head.relocation) {
        m_connection.close();
        // The connection is closed before following the relocation, and the new location is
        // resolved against the current URL's parts.
        return resolveLocation(parts, codec.decode(m_head.location));
    }
    // A response with no header skips the status-line check.
    if (!m_head.noHeader && (!m_head.statusLineSeen || m_head.status < 0))
        throw Error(QStringLiteral("Malformed HTTP response: no valid status line"));
    m_state = State::ReadingBody;
    readBody();
    return QString();
}

void HttpClient::connectTo(const QString& host, const QString& portText)
{
    m_state = State::Connecting;
    // A fresh deadline for every request; each wait ends after the time
    // limit without a byte.
    m_connection.startDeadline(m_timeoutMs);
    // Failures to resolve or connect are all reported under status 404, each with its own text.
    if (!m_connection.lookUp(host))
        throw HttpError(404, QStringLiteral("can't resolve hostname to IP address"));
    const std::optional<quint16> port = servicePort(portText);
    if (!port)
        throw HttpError(404, QStringLiteral("can't connect: invalid port \"%1\"").arg(portText));
    if (!m_connection.connectTo(*port, QHostAddress(m_localAddr))) {
        switch (m_connection.failure()) {
        case LineConnection::Failure::TimedOut:
            throw HttpError(404, QStringLiteral("can't connect: Timeout"));
        case LineConnection::Failure::Bind:
            throw HttpError(404, QStringLiteral("can't connect: ") + m_connection.errorText());
        default:
            throw HttpError(404, m_connection.errorText());
        }
    }
}

QString HttpClient::brokenText(const QString& fallback) const
{
    // The server closing the connection is the normal end of a response.
    if (m_connection.failure() == LineConnection::Failure::Socket &&
        m_connection.socketError() != QAbstractSocket::RemoteHostClosedError)
        return m_connection.errorText();
    return fallback;
}

void HttpClient::readHeader()
{
    HttpHeaderReader reader;
    HttpHeaderReader::Result result = HttpHeaderReader::Result::NeedMore;
    const LineConnection::Read read =
        m_connection.read([&](QByteArrayView received, qsizetype& consumed) {
            result = reader.feed(received, consumed);
            // Reading stops as soon as the reader has a result other than NeedMore.
            return result != HttpHeaderReader::Result::NeedMore;
        });
    // m_head is set even when reading failed, so it holds whatever part of the header was parsed.
    m_head = reader.head();
    if (read == LineConnection::Read::TimedOut)
        throw HttpError(404, QStringLiteral("Timeout"));
    if (result == HttpHeaderReader::Result::LineTooLong)
        throw Error(QStringLiteral("HTTP line too long"));
    if (result == HttpHeaderReader::Result::TooLarge)
        throw Error(QStringLiteral("HTTP header too large"));
    // Still NeedMore after the read ended means the connection closed before the header's end.
    if (result == HttpHeaderReader::Result::NeedMore)
        throw HttpError(404,
                        brokenText(QStringLiteral("Connection closed before the header ended")));
}

void HttpClient::readBody()
{
    // A remaining count of -1 means no length limit, and the body then runs until the server
    // closes.
    qint64 remaining = m_head.noHeader ? -1 : m_head.contentLength;
    qint64 delivered = 0;
    // What came with the header is the document's, even with a failure.
    deliver(m_connection.takeReceived(), remaining, delivered);
    // Bytes that came with the header are delivered before an error status is thrown.
    if (m_head.status >= 400)
        throw HttpError(m_head.status, TextCodec::cp1250().decode(m_head.reason));
    const LineConnection::Read read =
        m_connection.read([&](QByteArrayView received, qsizetype& consumed) {
            deliver(received, remaining, delivered);
            consumed = received.size();
            // The read stops once the announced length is reached. With -1 it never stops early.
            return remaining == 0;
        });
    if (read == LineConnection::Read::TimedOut)
        throw HttpError(404, QStringLiteral("Timeout"));
    if (read == LineConnection::Read::Done)
        return;
    const QString broken = brokenText(QString());
    if (!broken.isEmpty())
        throw HttpError(404, broken);
    // A close that leaves announced bytes undelivered is reported with the count still missing.
    if (remaining > 0) {
        throw HttpError(404,
                        QStringLiteral("Connection closed %1 bytes before the end of the document")
                            .arg(remaining));
    }
}

void HttpClient::deliver(QByteArrayView bytes, qint64& remaining, qint64& delivered)
{
    // With 100 bytes remaining and a 150-byte block, only 100 bytes are delivered and the rest is
    // dropped.
    if (remaining >= 0 && bytes.size() > remaining)
        bytes = bytes.first(remaining);
    if (bytes.isEmpty())
        return;
    delivered += bytes.size();
    // The count covers the whole body so far, and going past the limit throws before the bytes are
    // written.
    if (delivered > m_sizeLimit)
        throw Error(downloadTooLargeText(m_sizeLimit));
    if (m_receiver && m_receiver->write(bytes.data(), bytes.size()) != bytes.size())
        throw Error(QStringLiteral("Cannot write the document: ") + m_receiver->errorString());
    // A count of -1 stays unchanged, so a body of unknown length never reaches 0.
    if (remaining > 0)
        remaining -= bytes.size();
}

} // namespace oz
