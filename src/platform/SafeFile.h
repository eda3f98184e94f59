#pragma once

#include <QFile>
#include <QString>

namespace oz {

// A whole file written under a fresh name in its folder and renamed onto its
// own name at the end. Whatever lay at the name before, a symbolic link
// included, is replaced in one step and never written through; a write that
// fails leaves the earlier file as it was and no fresh file behind.
class SafeFile
{
public:
    // Creates the fresh file. Raises Error when the folder refuses it.
    explicit SafeFile(QString path);
    // Removes the fresh file when commit() has not run.
    ~SafeFile();
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    QIODevice& device() { return m_file; }
    // Closes the fresh file and puts it in place. Raises Error.
    void commit();

    static void write(const QString& path, const QByteArray& bytes);

    // Moves the file at `from` onto `to`, in the same folder, in one step:
    // what lies at `to` is replaced, a link there is not followed. Raises
    // Error. (rename on POSIX; MoveFileEx with MOVEFILE_REPLACE_EXISTING is
    // the Windows counterpart.)
    static void replace(const QString& from, const QString& to);

    // The text every failure of these writes raises.
    static QString cannotCreate(const QString& path, const QString& reason);

private:
    QString m_path;
    QFile m_file;
    bool m_committed = false;
};

} // namespace oz
