#pragma once

#include "ServerProcess.h"

#include <QByteArrayList>
#include <QString>
#include <QTemporaryDir>

namespace oz::test {

// A private Dovecot POP3 server (scripts/pop3-server.sh) with one mailbox:
// user "oz", password "ozheslo".
class Pop3Server
{
public:
    bool start();
    quint16 port() const { return m_server.port(); }
    QString error() const { return m_error.isEmpty() ? m_server.error() : m_error; }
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
    ServerProcess m_server; // after m_dir: stops before the directory goes
    int m_delivered = 0;
    QString m_error;
};

} // namespace oz::test
