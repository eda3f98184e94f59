#include "TempAppDir.h"

#include "platform/Cp1250.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <stdexcept>

namespace oz::test {

TempAppDir::TempAppDir()
{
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
    // Qt without ICU (the Windows build) knows no single-byte code page; the
    // program's own table stands in there.
    QStringEncoder enc("windows-1250");
    f.write(enc.isValid() ? enc(text) : Cp1250::encode(text));
}

QByteArray TempAppDir::readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace oz::test
