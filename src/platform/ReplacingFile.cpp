#include "platform/ReplacingFile.h"

#include <QFileInfo>
#include <filesystem>
#include <system_error>

namespace oz {

ReplacingFile::ReplacingFile(const QString& path) : m_path(QFileInfo(path).absoluteFilePath())
{
    const QFileInfo info(m_path);
    m_file.setFileTemplate(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                           QStringLiteral(".XXXXXX"));
}

ReplacingFile::~ReplacingFile() = default;

bool ReplacingFile::open()
{
    m_error.clear();
    const QFileInfo at(m_path);
    if (at.isDir() && !at.isSymLink()) {
        m_error = QStringLiteral("A directory has the name");
        return false;
    }
    m_file.setAutoRemove(true);
    if (!m_file.open()) {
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
    // rename() replaces a link at the name, where opening the name would
    // follow it.
    std::error_code error;
    std::filesystem::rename(QFile(from).filesystemFileName(), QFile(to).filesystemFileName(),
                            error);
    return error ? QString::fromLocal8Bit(error.message()) : QString();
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
    m_file.setAutoRemove(false);
    return true;
}

} // namespace oz
