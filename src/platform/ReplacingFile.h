#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>

namespace oz {

// A whole file written under a fresh name in the folder of its final name
// and renamed over that name at the end. Whatever lay at the name, a symbolic
// link included, is replaced in one step and never written through; without
// commit() the fresh file goes and the name stays as it was. Every file the
// program writes goes through here (SafeFile is the same with errors raised).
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
    // Renames `from` over `to` in one step (both in one folder); a link at
    // `to` is replaced, not followed. Empty when it worked, else the reason.
    static QString replace(const QString& from, const QString& to);
    QString errorString() const { return m_error; }

private:
    QString m_path;
    QFile m_file;        // the fresh file
    bool m_made = false; // it exists, and goes unless committed
    QString m_error;
};

} // namespace oz
