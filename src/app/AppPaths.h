#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace oz {

// Where the program's files are: everything hangs off the Application
// directory, the directory of the running program file.
struct AppPaths
{
    QString appDir;      // always ends with '/'
    QString programFile; // full path of the running program

    static AppPaths forProgram(const QString& programFile)
    {
        const QFileInfo info(programFile);
        return {info.absolutePath() + u'/', info.absoluteFilePath()};
    }
    // The program file's name without its extension ("oznamky").
    QString programName() const { return QFileInfo(programFile).completeBaseName(); }
    // The program INI file: the program's name with the extension ".INI".
    QString programIni() const { return appDir + programName() + QStringLiteral(".INI"); }
    // The suite's shared settings file in the parent directory.
    QString settingsFile() const
    {
        return QDir::cleanPath(appDir + QStringLiteral("../vorna05.ini"));
    }
    QString file(const QString& relative) const { return QDir::cleanPath(appDir + relative); }
};

} // namespace oz
