/*
 * Runs a program of the host machine and lets the caller poll it, wait for it, kill it and read
 * its exit code and merged output. Outside Wine a QProcess does all of this. Under Wine, start
 * launches a detached bash running kWrapper, which leaves the output, the process number and
 * finally the exit code as files in a fresh temporary folder. running, waitForFinished, kill and
 * exitCode then work by watching those files. start must come first; exitCode is meaningful only
 * once running() is false.
 */
#include "HostProcess.h"

#include "HostTools.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace oz::test {

namespace {

// Runs "$@" with its output in $1 and its process number in $2.pid, then
// writes its exit code to $2 at once whole (renamed into place).
const char kWrapper[] = "out=$1 status=$2; shift 2\n"
                        "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin:$PATH\n"
                        "\"$@\" >\"$out\" 2>&1 </dev/null &\n"
                        "pid=$!; echo $pid >\"$status.pid\"\n"
                        "wait $pid; code=$?\n"
                        "echo $code >\"$status.tmp\" && mv \"$status.tmp\" \"$status\"\n";

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Kills anything still running, so a test that gives up early leaves no host process behind.
HostProcess::~HostProcess()
{
    if (running())
        kill();
}

QString HostProcess::file(const char* name) const
{
    return m_wine->filePath(QString::fromLatin1(name));
}

bool HostProcess::start(const QString& program, const QStringList& arguments)
{
    // Every argument goes through hostPath, so Wine drive paths reach the host program as Unix
    // paths; elsewhere they pass unchanged.
    QStringList hostArguments;
    for (const QString& a : arguments)
        hostArguments << hostPath(a);
    // Reset first, so a failed restart reports not running.
    m_started = false;
    if (!underWine()) {
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->start(program, hostArguments);
        m_started = m_process->waitForStarted(30000);
        return m_started;
    }
    // A fresh folder for each start, so a status file left from an earlier run cannot look like
    // this run's end.
    m_wine = std::make_unique<QTemporaryDir>();
    if (!m_wine->isValid())
        return false;
    // A bare name is left for bash to find on the wrapper's PATH; only a real path is mapped.
    const QString unixProgram =
        program.contains(u'/') || program.contains(u'\\') ? hostPath(program) : program;
    // bash -c gets the wrapper, then "oz-host-process" as $0, the output file as $1 and the status
    // file as $2; after "shift 2" the program and its arguments are "$@".
    m_started = QProcess::startDetached(
        hostTool(QStringLiteral("bash")),
        QStringList{QStringLiteral("-c"), QString::fromLatin1(kWrapper),
                    QStringLiteral("oz-host-process"), hostPath(file("output")),
                    hostPath(file("status")), unixProgram} +
            hostArguments);
    return m_started;
}

bool HostProcess::running() const
{
    if (!m_started)
        return false;
    if (m_process)
        return m_process->state() != QProcess::NotRunning;
    // The status file appears only once the wrapper has renamed it into place after wait, so its
    // presence means finished.
    return !QFile::exists(file("status"));
}

bool HostProcess::waitForFinished(int timeoutMs)
{
    // QProcess::waitForFinished is false for a program that had already ended before the call, so
    // running() decides then.
    if (m_process)
        return m_process->waitForFinished(timeoutMs) || !running();
    const QDeadlineTimer deadline(timeoutMs);
    while (running()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

void HostProcess::kill()
{
    if (m_process) {
        m_process->kill();
        m_process->waitForFinished(5000);
        return;
    }
    if (!running())
        return;
    // The wrapper may not have written the number yet.
    QByteArray pid;
    const QDeadlineTimer deadline(5000);
    // Polls up to 5 s, because right after start the pid file may not exist yet or may be empty.
    while ((pid = readFile(file("status.pid")).trimmed()).isEmpty() && !deadline.hasExpired())
        QThread::msleep(20);
    if (!pid.isEmpty())
        QProcess::startDetached(hostTool(QStringLiteral("kill")),
                                {QStringLiteral("-KILL"), QString::fromLatin1(pid)});
    // Once killed, the wrapper's wait returns and writes the status file, which ends this wait.
    waitForFinished(5000);
}

int HostProcess::exitCode() const
{
    if (!m_started || running())
        return -1;
    if (m_process)
        return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
    bool ok = false;
    // A program killed with -KILL (signal 9) leaves 137 here, which becomes -1.
    const int code = readFile(file("status")).trimmed().toInt(&ok);
    // a shell reports a program ended by a signal as 128 and its number
    return ok && code < 128 ? code : -1;
}

QByteArray HostProcess::output() const
{
    // readAll consumes what it returns, so a second call only gets output produced since the
    // first.
    if (m_process)
        return m_process->readAll();
    // Under Wine the output file can be read again any number of times; empty when start never got
    // as far as creating the folder.
    return m_wine ? readFile(file("output")) : QByteArray();
}

int HostProcess::run(const QString& program, const QStringList& arguments, int timeoutMs,
                     QByteArray* output)
{
    HostProcess p;
    if (!p.start(program, arguments))
        return -1;
    // A timed-out program is killed, so exitCode below gives -1 for it.
    if (!p.waitForFinished(timeoutMs))
        p.kill();
    if (output)
        *output = p.output();
    return p.exitCode();
}

} // namespace oz::test
