#include "platform/SafeFile.h"

#include "platform/Error.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

namespace oz {

namespace {

QString randomTag()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString tag;
    for (int i = 0; i < 8; ++i)
        tag += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
    return tag;
}

bool taken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QString SafeFile::cannotCreate(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot create file \"%1\". %2")
        .arg(QDir::toNativeSeparators(path), reason);
}

SafeFile::SafeFile(QString path) : m_path(std::move(path))
{
    const QFileInfo target(m_path);
    // A hidden name beside the target: the rename stays within one file
    // system, and nothing that lists the folder's files by pattern sees it.
    for (int attempt = 0; attempt < 16; ++attempt) {
        m_file.setFileName(
            QStringLiteral("%1/.%2.%3").arg(target.absolutePath(), target.fileName(), randomTag()));
        // Created only where nothing lies, not even a dangling link.
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return;
        if (!taken(m_file.fileName()))
            break;
    }
    throw Error(cannotCreate(m_path, m_file.errorString()));
}

SafeFile::~SafeFile()
{
    if (m_committed)
        return;
    m_file.close();
    QFile::remove(m_file.fileName());
}

void SafeFile::commit()
{
    // close() forgets a write that failed earlier: look before closing.
    const bool written = m_file.error() == QFileDevice::NoError && m_file.flush();
    const QString reason = m_file.errorString();
    m_file.close();
    if (!written || m_file.error() != QFileDevice::NoError)
        throw Error(cannotCreate(m_path, written ? m_file.errorString() : reason));
    replace(m_file.fileName(), m_path);
    m_committed = true;
}

void SafeFile::write(const QString& path, const QByteArray& bytes)
{
    SafeFile file(path);
    if (file.device().write(bytes) != bytes.size())
        throw Error(cannotCreate(path, file.device().errorString()));
    file.commit();
}

} // namespace oz
