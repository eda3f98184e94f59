/*
 * Runs host machine programs to their end and returns their exit code and standard output. Outside
 * Wine this is a plain QProcess, started by hostTool's name. Under Wine, runUnderWine starts a
 * detached sh that writes the output and then the exit code into a temporary folder, and polls
 * until the code file appears or time runs out.
 */
#include "HostTools.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace oz::test {

namespace {

int runUnderWine(const QString& name, const QStringList& arguments, QByteArray* out, int timeoutMs)
{
    // The folder and both files are removed when this returns, whatever the outcome.
    QTemporaryDir dir;
    if (!dir.isValid())
        return -1;
    const QString output = dir.filePath(QStringLiteral("out"));
    const QString code = dir.filePath(QStringLiteral("code"));
    // The code is written under another name and then renamed: once "code"
    // is there, both files are complete.
    const QString script =
        QStringLiteral("\"$0\" \"$@\" >'%1'; echo $? >'%2.part'; mv '%2.part' '%2'")
            .arg(hostPath(output), hostPath(code));
    // The tool's full path becomes $0, so "$0" "$@" runs it with the given arguments; only
    // standard output goes to the file.
    if (!QProcess::startDetached(
            hostTool(QStringLiteral("sh")),
            QStringList{QStringLiteral("-c"), script, QStringLiteral("/usr/bin/") + name} +
                arguments))
        return -1;
    const QDeadlineTimer deadline(timeoutMs);
    // Polls about every 5 ms and keeps the event loop running, so a test's windows stay responsive
    // while the tool runs.
    while (!QFile::exists(code)) {
        if (deadline.hasExpired())
            return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    QFile codeFile(code), outputFile(output);
    if (!codeFile.open(QIODevice::ReadOnly) || !outputFile.open(QIODevice::ReadOnly))
        return -1;
    if (out)
        *out = outputFile.readAll();
    bool ok = false;
    // A code file that does not hold a number gives -1, as does a timeout.
    const int exitCode = codeFile.readAll().trimmed().toInt(&ok);
    return ok ? exitCode : -1;
}

} // namespace

int runHostTool(const QString& name, const QStringList& arguments, QByteArray* out, int timeoutMs)
{
    if (underWine())
        return runUnderWine(name, arguments, out, timeoutMs);
    QProcess p;
    // Standard error goes straight to the test's own stderr; only standard output is captured.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(hostTool(name), arguments);
    // A crash counts as failure just like a timeout: -1.
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitCode();
}

} // namespace oz::test
