#pragma once

#include <QByteArrayView>
#include <QString>
#include <QTemporaryFile>

namespace oz {

// A downloaded file: written under a fresh name in the folder of its final
// name and renamed over that name at the end. Whatever was planted at the
// name, a symbolic link included, is replaced and never written through.
class ReplacingFile
{
public:
    explicit ReplacingFile(const QString& path);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // Without commit() the fresh file goes and the name stays as it was.
    ~ReplacingFile();

    QString fileName() const { return m_path; }
    // Creates the fresh file; false when it cannot be made or a directory
    // stands at the name.
    bool open();
    bool isOpen() const { return m_file.isOpen(); }
    bool write(QByteArrayView bytes);
    // The fresh file, for writers that want a device.
    QIODevice* device() { return &m_file; }
    // Closes the fresh file and renames it over the name, with whatever has
    // been written; false when that fails (the fresh file then goes).
    bool commit();
    QString errorString() const { return m_error; }

private:
    QString m_path;
    QTemporaryFile m_file;
    QString m_error;
};

} // namespace oz
