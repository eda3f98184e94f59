#include "app/InstanceLock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

namespace oz {

InstanceLock::InstanceLock(const QString& appDir, const QString& lockDirectory)
{
    QString dir = lockDirectory;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        return;
    // The folder by its real path: the same folder reached through a link
    // is the same watcher.
    const QString canonical = QDir(appDir).canonicalPath();
    const QByteArray key = (canonical.isEmpty() ? appDir : canonical).toUtf8();
    m_fileName = QDir(dir).filePath(
        QStringLiteral("oznamky-") +
        QString::fromLatin1(
            QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16)) +
        QStringLiteral(".lock"));
    m_lock = std::make_unique<QLockFile>(m_fileName);
    // Held for the whole run, so never stale by age; a lock left by a
    // watcher that died is recognised by its process being gone.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0))
        m_anotherRuns = m_lock->error() == QLockFile::LockFailedError;
}

InstanceLock::~InstanceLock() = default;

} // namespace oz
