#pragma once

#include <QString>
#include <QTemporaryDir>

namespace oz::test {

// A temporary place laid out like an installation: <root>/app/ is the
// Application directory holding the program INI file, and <root>/vorna05.ini
// is the suite's shared settings file.
class TempAppDir
{
public:
    TempAppDir();
    QString root() const { return m_dir.path() + u'/'; }
    QString appDir() const { return root() + QStringLiteral("app/"); }
    QString settingsFile() const { return root() + QStringLiteral("vorna05.ini"); }
    QString programIni() const { return appDir() + QStringLiteral("oznamky.INI"); }
    QString programFile() const { return appDir() + QStringLiteral("oznamky"); }

    // Writes text as Windows-1250 bytes, as the suite's programs do.
    static void writeCp1250(const QString& path, const QString& text);
    static QByteArray readBytes(const QString& path);

private:
    QTemporaryDir m_dir;
};

} // namespace oz::test
