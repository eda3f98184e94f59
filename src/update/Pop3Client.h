#pragma once

#include "update/MailMessage.h"
#include "update/Pop3Reply.h"

#include <QList>
#include <QString>
#include <memory>

class QIODevice;

namespace oz {

class LineConnection;

// One message of a POP3 fetch session.
struct Pop3Message
{
    int number = 0;
    QByteArray uid;         // its UIDL, empty when the server has none
    bool retrieved = false; // false: left empty after a refused or failed RETR
    MailMessage mail;
};

// The fetch session of a mailbox: log in, count, retrieve every message
// taken apart into subject and attachments, quit. Each exchange waits on
// the calling thread, handling the application's events. Any failure
// (login, STAT, RETR, the connection) drops the connection at once without
// QUIT; what is left to do then does nothing.
class Pop3Client
{
public:
    static constexpr int defaultPort = 110;
    enum class State {
        NotConnected,
        Authorization, // greeted; USER and PASS to come
        Transaction,   // logged in
    };

    Pop3Client();
    ~Pop3Client();

    // A dotted IPv4 address is used as it is; any other text is looked up.
    void setHost(const QString& host) { m_host = host; }
    // 110 when the text is not a number.
    void setPort(const QString& port);
    void setUserName(const QString& v) { m_userName = v; }
    void setPassWord(const QString& v) { m_passWord = v; }
    // Longest silence of the server before an exchange gives up.
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    // Bytes a message may have; a larger one stays empty and the
    // connection is dropped.
    void setSizeLimit(qint64 bytes) { m_sizeLimit = bytes; }

    bool connectToServer();
    bool login();
    // STAT, then LAST; 0 when STAT is refused.
    int readMessageCount();
    int messageCount() const { return m_count; }
    // Messages 1 to the count, in order.
    void retrieveAll();
    const QList<Pop3Message>& messages() const { return m_messages; }
    // QUIT, when still connected.
    void quit();
    bool isConnected() const;
    State state() const { return isConnected() ? m_state : State::NotConnected; }
    // The last reply line, or why the connection was lost.
    QString lastReply() const { return m_lastReply; }

private:
    std::optional<Pop3Reply> command(const QByteArray& line);
    Pop3Message retrieve(int number);
    bool spool(QIODevice& file);
    void drop();

    QString m_host;
    quint16 m_port = defaultPort;
    QString m_userName;
    QString m_passWord;
    int m_timeoutMs = 60000;
    qint64 m_sizeLimit;
    std::unique_ptr<LineConnection> m_connection;
    State m_state = State::NotConnected;
    int m_count = 0;
    int m_seen = 0; // answer to LAST
    QList<Pop3Message> m_messages;
    QString m_lastReply;
};

} // namespace oz
