#include "Pop3Server.h"

#include "HostProcess.h"
#include "HostTools.h"
#include "ServerProcess.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace oz::test {

namespace {

// Dovecot's Maildir names start with the delivery time; the delivery
// number stands in for it so that the order is the delivery order.
QString messageKey(const QString& fileName)
{
    return fileName.section(u'.', 0, 0).rightJustified(12, u'0');
}

} // namespace

bool Pop3Server::start()
{
    // Run as root, the server reads the mailbox as another user, who must
    // be able to reach it.
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                            QFile::ExeOther);
    // Windows' call sets no Unix modes: under Wine, the machine's chmod does.
    if (underWine()) {
        const QString failed = runHostProgram(hostTool(QStringLiteral("chmod")),
                                              {QStringLiteral("0755"), m_dir.path()});
        if (!failed.isEmpty()) {
            m_error = failed;
            return false;
        }
    }
    return m_server.start(script(QStringLiteral("pop3-server.sh")),
                          {QStringLiteral("run"), m_dir.path() + QStringLiteral("/server")});
}

void Pop3Server::deliver(const QByteArray& message)
{
    ++m_delivered;
    const QString name = QStringLiteral("%1.M%1P1.oztest").arg(1000000000 + m_delivered);
    const QString tmp = maildir() + QStringLiteral("tmp/") + name;
    QFile f(tmp);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(message);
        f.close();
    }
    // Dovecot reads the mailbox as another user when the tests run as root.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther |
                     QFile::ReadGroup | QFile::WriteGroup);
    QFile::rename(tmp, maildir() + QStringLiteral("new/") + name);
}

void Pop3Server::clear()
{
    for (const char* sub : {"new", "cur"}) {
        QDir d(maildir() + QLatin1String(sub));
        for (const QString& f : d.entryList(QDir::Files))
            d.remove(f);
    }
}

QByteArrayList Pop3Server::mailbox() const
{
    QStringList files;
    for (const char* sub : {"new/", "cur/"}) {
        QDir d(maildir() + QLatin1String(sub));
        for (const QString& f : d.entryList(QDir::Files))
            files << QLatin1String(sub) + f;
    }
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
        return messageKey(a.section(u'/', 1)) < messageKey(b.section(u'/', 1));
    });
    QByteArrayList out;
    for (const QString& f : files) {
        QFile file(maildir() + f);
        if (file.open(QIODevice::ReadOnly))
            out << file.readAll();
    }
    return out;
}

} // namespace oz::test
