#pragma once

#include "platform/HostLookup.h"
#include "platform/StepWait.h"
#include "update/LineReader.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

namespace oz {

// The command/response engine under the FTP control connection, the POP3
// sessions and HTTP's header: looks the host up, connects, sends lines and
// reads each reply by the rule its protocol gives. Every wait runs on the
// calling thread in a nested event loop, so the application's events keep
// being handled, and ends at a deadline; other event sources of the same
// step (an FTP data connection) wake it and move its deadline.
class LineConnection
{
public:
    enum class Deadline {
        SinceLastByte, // every wait ends after the time limit without a byte
        PerStep,       // the limit runs from startDeadline(); restartDeadline() moves it
    };
    // Why the last lookup, connect or read failed.
    enum class Failure {
        None,
        TimedOut,     // the deadline passed, or the application is ending
        Lookup,       // the host name has no address (lookupErrorText())
        Bind,         // the local address cannot be bound (socketErrorString())
        Socket,       // connecting failed or the connection broke (socketErrorString())
        Closed,       // the connection ended without a socket error
        LineTooLong,  // readLine() found no line end within its limit
        NotConnected, // nothing to read from
    };
    enum class Read {
        Done,     // the reply rule is satisfied
        TimedOut, // the deadline passed; the connection is dropped
        Closed,   // the connection ended first; it is dropped
    };

    // The rule of a reply: offered the bytes received and not consumed yet,
    // again whenever more arrive or the waiter is woken. It sets consumed to
    // the bytes it is done with, which are dropped, and returns true once the
    // reply is complete or it gives up; the bytes it left are the next
    // read's.
    using ReplyRule = std::function<bool(QByteArrayView received, qsizetype& consumed)>;

    // maxLineBytes bounds the lines of readLine().
    explicit LineConnection(int timeoutMs, Deadline deadline = Deadline::SinceLastByte,
                            qsizetype maxLineBytes = 4096);
    LineConnection(const LineConnection&) = delete;
    LineConnection& operator=(const LineConnection&) = delete;
    ~LineConnection();

    // A fresh deadline timeoutMs from now (0 or less: none); the limit of
    // every later wait.
    void startDeadline(int timeoutMs);
    void restartDeadline();
    // Makes the waiter ask its condition again.
    void wake();

    // Drops any earlier connection and looks host up (a dotted IPv4 address
    // directly).
    bool lookUp(const QString& host);
    // Connects to the address looked up, from local when one is given.
    bool connectTo(quint16 port, const std::optional<QHostAddress>& local = std::nullopt);
    bool open(const QString& host, quint16 port) { return lookUp(host) && connectTo(port); }
    // Connected, and neither dropped nor broken since.
    bool isOpen() const { return m_open && !m_broken; }

    void send(const QByteArray& bytes);
    // The line followed by CR LF.
    void sendLine(const QByteArray& line);
    Read read(const ReplyRule& rule);
    // A reply of one line, without its LF and a CR before it.
    std::optional<QByteArray> readLine();
    // Waits for done() within the same deadline; false when it passed first.
    bool waitFor(const std::function<bool()>& done);
    // The bytes received and not consumed yet.
    QByteArray takeReceived() { return m_received.takePending(); }

    QHostAddress peerAddress() const;
    QHostAddress localAddress() const;

    Failure failure() const { return m_failure; }
    // The failure in short: "Timeout", the lookup's text, the socket's text
    // with its number, "Connection closed", "Reply line too long", "Not
    // connected".
    QString errorText() const;
    QString lookupErrorText() const { return m_lookup.errorText(); }
    int lookupErrorNumber() const { return m_lookup.errorNumber(); }
    // The first socket error of the connection.
    QString socketErrorString() const { return m_socketErrorString; }
    QAbstractSocket::SocketError socketError() const { return m_socketError; }

    // Drops the connection at once; nothing is sent.
    void close();

private:
    bool fail(Failure failure);
    void receive();
    void noteSocketError(QAbstractSocket::SocketError error);

    Deadline m_deadline;
    qsizetype m_maxLineBytes;
    std::unique_ptr<StepWait> m_wait;
    int m_waiting = 0; // nested waits running on m_wait
    HostLookup m_lookup;
    std::unique_ptr<QTcpSocket> m_socket;
    LineReader m_received;
    bool m_open = false;
    bool m_broken = false; // a socket error or the end of the connection
    Failure m_failure = Failure::None;
    QString m_socketErrorString;
    QAbstractSocket::SocketError m_socketError = QAbstractSocket::UnknownSocketError;
};

} // namespace oz
