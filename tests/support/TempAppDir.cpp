/*
 * Sets up and reads files in the temporary installation folder. The constructor creates the app
 * folder and a small program file in it; writeCp1250() writes settings text through the program's
 * own Windows-1250 table; readBytes() reads a file back raw.
 */
#include "TempAppDir.h"

#include "platform/Cp1250.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

namespace oz::test {

TempAppDir::TempAppDir()
{
    // Failure throws, so a test never runs against a half-made folder.
    if (!m_dir.isValid() || !QDir().mkpath(appDir()))
        throw std::runtime_error("cannot create a temporary directory");
    QFile program(programFile());
    program.open(QIODevice::WriteOnly);
    program.write("#!/bin/sh\n");
}

void TempAppDir::writeCp1250(const QString& path, const QString& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(("cannot write " + path).toStdString());
    // The program's own table: Qt's codecs know no Windows-1250 on Windows.
    f.write(Cp1250::encode(text));
}

QByteArray TempAppDir::readBytes(const QString& path)
{
    QFile f(path);
    // An unreadable or missing file reads as empty, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace oz::test
