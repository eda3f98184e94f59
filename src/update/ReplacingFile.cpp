#include "update/ReplacingFile.h"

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

bool ReplacingFile::commit()
{
    if (!m_file.isOpen())
        return false;
    const QString fresh = m_file.fileName();
    m_file.close();
    // rename() replaces a link at the name, where opening the name would
    // follow it.
    std::error_code error;
    std::filesystem::rename(QFile(fresh).filesystemFileName(), QFile(m_path).filesystemFileName(),
                            error);
    if (error) {
        m_error = QString::fromLocal8Bit(error.message());
        return false;
    }
    m_file.setAutoRemove(false);
    return true;
}

} // namespace oz
