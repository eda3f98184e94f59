/*
 * Wraps ReplacingFile so that each failure throws Error with cannotCreate's text. The constructor
 * opens the fresh file, commit() renames it into place, and write() does both for a whole byte
 * array.
 */
#include "platform/SafeFile.h"

#include "platform/Error.h"

#include <QDir>

namespace oz {

QString SafeFile::cannotCreate(const QString& path, const QString& reason)
{
    // On Windows the path "/tmp/a.txt" appears as "\tmp\a.txt".
    return QStringLiteral("Cannot create file \"%1\". %2")
        .arg(QDir::toNativeSeparators(path), reason);
}

SafeFile::SafeFile(const QString& path) : m_path(path), m_file(path)
{
    if (!m_file.open())
        throw Error(cannotCreate(m_path, m_file.errorString()));
}

void SafeFile::commit()
{
    if (!m_file.commit())
        throw Error(cannotCreate(m_path, m_file.errorString()));
}

void SafeFile::write(const QString& path, const QByteArray& bytes)
{
    SafeFile file(path);
    // Throwing here leaves the file uncommitted, so ReplacingFile's destructor removes it and the
    // name keeps its old contents.
    if (!file.m_file.write(bytes))
        throw Error(cannotCreate(path, file.m_file.errorString()));
    file.commit();
}

void SafeFile::replace(const QString& from, const QString& to)
{
    const QString reason = ReplacingFile::replace(from, to);
    if (!reason.isEmpty())
        throw Error(cannotCreate(to, reason));
}

} // namespace oz
