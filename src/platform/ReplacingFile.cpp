#include "platform/ReplacingFile.h"

#include "platform/RenameOver.h"

#include <QFileInfo>
#include <QRandomGenerator>

namespace oz {

ReplacingFile::ReplacingFile(const QString& path) : m_path(QFileInfo(path).absoluteFilePath()) {}

ReplacingFile::~ReplacingFile()
{
    if (m_made) {
        m_file.close();
        m_file.remove();
    }
}

bool ReplacingFile::open()
{
    m_error.clear();
    const QFileInfo at(m_path);
    if (at.isDir() && !at.isSymLink()) {
        m_error = QStringLiteral("A directory has the name");
        return false;
    }
    // A fresh name beside the final one, made only if nothing stands there
    // (a link planted at it is not followed). Not QTemporaryFile: its
    // close() keeps the file open, and Windows renames no open file.
    const QFileInfo info(m_path);
    const QString stem = info.absolutePath() + QStringLiteral("/.") + info.fileName() + u'.';
    for (int attempt = 0; attempt < 100 && !m_made; ++attempt) {
        m_file.setFileName(stem + QString::number(QRandomGenerator::global()->generate64(), 36));
        m_made = m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    }
    if (!m_made) {
        m_error = m_file.errorString();
        return false;
    }
    // A fresh temporary file is the owner's alone; the file it becomes is
    // read by others like any file the program writes.
    m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                          QFileDevice::ReadGroup | QFileDevice::ReadOther);
    return true;
}

bool ReplacingFile::write(QByteArrayView bytes)
{
    if (!m_file.isOpen()) {
        m_error = QStringLiteral("The file is not open");
        return false;
    }
    if (m_file.write(bytes.data(), bytes.size()) != bytes.size()) {
        m_error = m_file.errorString();
        return false;
    }
    return true;
}

QString ReplacingFile::replace(const QString& from, const QString& to)
{
    // A rename replaces a link at the name, where opening the name would
    // follow it.
    return renameOver(from, to);
}

bool ReplacingFile::commit()
{
    if (!m_file.isOpen())
        return false;
    // close() forgets a write that failed earlier: look before closing.
    if (m_file.error() != QFileDevice::NoError || !m_file.flush()) {
        m_error = m_file.errorString();
        m_file.close();
        return false;
    }
    const QString fresh = m_file.fileName();
    m_file.close();
    m_error = replace(fresh, m_path);
    if (!m_error.isEmpty())
        return false;
    m_made = false;
    return true;
}

} // namespace oz
