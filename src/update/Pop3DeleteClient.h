#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

namespace oz {

class LineConnection;

// The session that deletes messages of a mailbox by number. Failures are
// raised as Error with the server's reply or "Authentication failed".
class Pop3DeleteClient
{
public:
    Pop3DeleteClient();
    ~Pop3DeleteClient();

    void setHost(const QString& host) { m_host = host; }
    void setPort(int port) { m_port = port; }
    void setUserName(const QString& v) { m_userName = v; }
    void setPassWord(const QString& v) { m_passWord = v; }
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    // Connects, logs in and reads the message count of this session.
    void connectAndLogin();
    int messageCount() const { return m_count; }
    // The UIDL of message n; empty when the server gives none.
    QByteArray uidOf(int n);
    void deleteMessage(int n);
    void quit();

private:
    QByteArray exchange(const QByteArray& line);

    QString m_host;
    int m_port = 110;
    QString m_userName;
    QString m_passWord;
    int m_timeoutMs = 60000;
    std::unique_ptr<LineConnection> m_connection;
    int m_count = 0;
};

} // namespace oz
