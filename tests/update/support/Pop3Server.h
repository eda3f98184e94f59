#pragma once

#include <QByteArrayList>
#include <QString>
#include <QTemporaryDir>

namespace oz::test {

// A private Dovecot POP3 server (scripts/pop3-server.sh) with one mailbox:
// user "oz", password "ozheslo".
class Pop3Server
{
public:
    Pop3Server() = default;
    Pop3Server(const Pop3Server&) = delete;
    Pop3Server& operator=(const Pop3Server&) = delete;
    ~Pop3Server() { stop(); }

    bool start();
    void stop();
    quint16 port() const { return m_port; }
    QString error() const { return m_error; }
    static QString user() { return QStringLiteral("oz"); }
    static QString password() { return QStringLiteral("ozheslo"); }

    // Delivers a message; messages keep the order they were delivered in.
    void deliver(const QByteArray& message);
    // Empties the mailbox.
    void clear();
    // The messages in the mailbox, in delivery order.
    QByteArrayList mailbox() const;

private:
    QString maildir() const { return m_dir.path() + QStringLiteral("/server/mail/oz/"); }

    QTemporaryDir m_dir;
    quint16 m_port = 0;
    int m_delivered = 0;
    QString m_error;
    bool m_running = false;
};

} // namespace oz::test
