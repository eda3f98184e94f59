#pragma once

#include "platform/HostLookup.h"
#include "platform/StepWait.h"
#include "update/LineReader.h"

#include <QByteArray>
#include <QTcpSocket>
#include <functional>
#include <optional>

namespace oz {

// A TCP connection that speaks in text lines, for the POP3 sessions. Every
// read waits on the calling thread, handling the application's events,
// and gives up after the set time without a byte from the server.
class LineConnection
{
public:
    LineConnection(int timeoutMs, qsizetype maxLineBytes);
    LineConnection(const LineConnection&) = delete;
    LineConnection& operator=(const LineConnection&) = delete;
    ~LineConnection();

    // Looks host up (a dotted address directly) and connects.
    bool open(const QString& host, quint16 port);
    bool isOpen() const { return m_open; }
    // Sends the line followed by CR LF.
    void sendLine(const QByteArray& line);
    // The next line, without its LF and a CR before it.
    std::optional<QByteArray> readLine();
    // Offers every received byte to consume, which returns how many of them
    // it took once it is done, or -1 to take all of them and wait for more.
    bool readUntil(const std::function<qsizetype(QByteArrayView)>& consume);
    // Drops the connection at once.
    void close();
    // Why the last open or read failed.
    QString errorText() const { return m_errorText; }

private:
    bool fail(const QString& text);
    void onError(QAbstractSocket::SocketError error);

    StepWait m_wait;
    QTcpSocket m_socket;
    HostLookup m_lookup;
    LineReader m_reader;
    bool m_open = false;
    bool m_closed = false;
    QString m_socketError;
    QString m_errorText;
};

} // namespace oz
