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
    // The program as it was started. Started through a link (a user's own
    // suite folder linking the installed program in), it lives where the
    // link is, which is where its INI files and data belong. The name it
    // was started by counts only when it leads to the running file; a bare
    // name found on the PATH gives the running file's own directory.
    static AppPaths forInvocation(const QString& startedAs, const QString& runningFile)
    {
        if (QDir::fromNativeSeparators(startedAs).contains(u'/')) {
            const QFileInfo link(startedAs);
            const QString target = link.canonicalFilePath();
            if (!target.isEmpty() && target == QFileInfo(runningFile).canonicalFilePath())
                return forProgram(QDir::cleanPath(link.absoluteFilePath()));
        }
        return forProgram(runningFile);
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
