#pragma once

#include "platform/Error.h"
#include "update/HttpHeaderReader.h"
#include "update/LineConnection.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QIODevice;

namespace oz {

// An HTTP failure: the final status was 400 or above. Failures to resolve
// the host, to connect or to read the response count as status 404.
class HttpError : public Error
{
public:
    HttpError(int status, const QString& reason)
        : Error(QString::number(status) + u' ' + reason, status), m_reason(reason)
    {}
    int status() const { return code(); }
    QString reason() const { return m_reason; }

private:
    QString m_reason;
};

// Fetches one URL with HTTP/1.0 into a stream, following relocations. The
// GET runs on the calling thread and waits, handling the application's
// events, until the document has ended.
class HttpClient : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxRelocations = 10;
    enum class State {
        Idle,
        Connecting,    // looking the host up, connecting
        ReadingHeader, // the request is sent
        ReadingBody,
    };

    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;

    void setUrl(const QString& url) { m_url = url; }
    QString url() const { return m_url; }
    // Empty: direct connection. A "host:port" text carries its own port.
    void setProxy(const QString& host) { m_proxy = host; }
    void setProxyPort(const QString& port) { m_proxyPort = port; }
    void setLocalAddr(const QString& address) { m_localAddr = address; }
    void setAccept(const QString& v) { m_accept = v; }
    void setUserAgent(const QString& v) { m_userAgent = v; }
    // Where the document goes; the client does not own it.
    void setReceiver(QIODevice* device) { m_receiver = device; }
    // Longest silence of the server before the GET gives up.
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    // Bytes the document may have; past them the GET stops with an error.
    void setSizeLimit(qint64 bytes) { m_sizeLimit = bytes; }

    // Raises HttpError on an HTTP failure, Error for anything else (a
    // malformed response, a header line over 8192 bytes or a header over
    // 64 KiB, a document over the size limit, a second GET while one runs,
    // a stream that cannot be written).
    void get();

    int statusCode() const { return m_head.status; }
    QString reasonPhrase() const { return QString::fromLatin1(m_head.reason); }
    QByteArray contentType() const { return m_head.contentType; }
    State state() const { return m_state; }
    bool isBusy() const { return m_state != State::Idle; }

private:
    // One request; the next URL when the answer relocates, else empty.
    QString exchange(const QString& url);
    void connectTo(const QString& host, const QString& portText);
    void readHeader();
    void readBody();
    void deliver(QByteArrayView bytes, qint64& remaining, qint64& delivered);
    // Why the connection ended, when a socket error ended it; fallback when
    // the server just closed it.
    QString brokenText(const QString& fallback) const;

    QString m_url;
    QString m_proxy;
    QString m_proxyPort = QStringLiteral("80");
    QString m_localAddr = QStringLiteral("0.0.0.0");
    QString m_accept = QStringLiteral("image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
    QString m_userAgent = QStringLiteral("Mozilla/3.0 (compatible)");
    QIODevice* m_receiver = nullptr;
    int m_timeoutMs = 60000;
    qint64 m_sizeLimit;
    State m_state = State::Idle;
    HttpResponseHead m_head;
    LineConnection m_connection{0};
};

} // namespace oz
