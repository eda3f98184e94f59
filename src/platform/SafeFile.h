#pragma once

#include "platform/ReplacingFile.h"

#include <QByteArray>
#include <QString>

namespace oz {

// A whole file written under a fresh name and renamed into place (see
// ReplacingFile), for writers that let errors travel: every failure raises
// Error with the text "Cannot create file ...".
class SafeFile
{
public:
    // Creates the fresh file. Raises Error when the folder refuses it.
    explicit SafeFile(const QString& path);
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    QIODevice& device() { return *m_file.device(); }
    // Puts the fresh file in place. Raises Error.
    void commit();

    static void write(const QString& path, const QByteArray& bytes);
    // Moves the file at `from` onto `to`, in the same folder, in one step:
    // what lies at `to` is replaced, a link there is not followed. Raises
    // Error.
    static void replace(const QString& from, const QString& to);

    // The text every failure of these writes raises.
    static QString cannotCreate(const QString& path, const QString& reason);

private:
    QString m_path;
    ReplacingFile m_file;
};

} // namespace oz
