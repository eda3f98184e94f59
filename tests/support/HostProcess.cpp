#include "HostProcess.h"

#include "HostTools.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace oz::test {

namespace {

// Under Wine, the files of wine-host-run.sh are polled this often.
constexpr int pollMs = 10;

// The test program's own process id on this machine: under Wine, the
// machine's /proc/self is the Unix process Wine runs the program in.
QString unixProcessId()
{
    QFile stat(QStringLiteral(OZ_HOST_ROOT "/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return QStringLiteral("-");
    const QByteArray pid = stat.read(64).split(' ').value(0);
    return pid.toUInt() > 0 ? QString::fromLatin1(pid) : QStringLiteral("-");
}

} // namespace

bool HostProcess::start(const QString& program, const QStringList& arguments)
{
    stop();
    m_error.clear();
    m_outputRead = 0;
    m_started = false;
    QStringList hostArguments;
    for (const QString& a : arguments)
        hostArguments << hostPath(a);
    m_wine = underWine();
    if (!m_wine) {
        m_process = std::make_unique<QProcess>();
        m_process->setProgram(program);
        m_process->setArguments(hostArguments);
#ifdef Q_OS_LINUX
        // A test that crashes takes the program with it.
        m_process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
        m_process->start();
        if (!m_process->waitForStarted(10000)) {
            m_error = program + QStringLiteral(" did not start: ") + m_process->errorString();
            m_process.reset();
            return false;
        }
        m_started = true;
        return true;
    }
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("no folder for ") + program + QStringLiteral(": ") +
                  m_dir->errorString();
        return false;
    }
    const QStringList wrapped =
        QStringList{hostPath(m_dir->path()), unixProcessId(), hostPath(program)} + hostArguments;
    if (!QProcess::startDetached(QStringLiteral(OZ_SOURCE_DIR "/scripts/wine-host-run.sh"),
                                 wrapped)) {
        m_error = program + QStringLiteral(" did not start");
        return false;
    }
    // The script writes its process id once the program runs.
    const QDeadlineTimer deadline(10000);
    while (!QFile::exists(m_dir->filePath(QStringLiteral("pid")))) {
        if (deadline.hasExpired()) {
            m_error = program + QStringLiteral(" did not start: ") +
                      QString::fromLocal8Bit(readFile(QStringLiteral("run-errors")));
            return false;
        }
        QThread::msleep(pollMs);
    }
    m_started = true;
    return true;
}

QByteArray HostProcess::readFile(const QString& name) const
{
    QFile f(m_dir->filePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool HostProcess::finishedUnderWine()
{
    return QFile::exists(m_dir->filePath(QStringLiteral("status")));
}

bool HostProcess::isRunning()
{
    if (!m_started)
        return false;
    if (!m_wine)
        return m_process->state() != QProcess::NotRunning;
    return !finishedUnderWine();
}

bool HostProcess::waitForOutput(int timeoutMs)
{
    if (!m_started)
        return false;
    if (!m_wine)
        return m_process->bytesAvailable() > 0 || m_process->waitForReadyRead(timeoutMs);
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        if (QFileInfo(m_dir->filePath(QStringLiteral("stdout"))).size() > m_outputRead)
            return true;
        if (deadline.hasExpired() || finishedUnderWine())
            return false;
        QThread::msleep(pollMs);
    }
}

QByteArray HostProcess::readOutput()
{
    if (!m_started)
        return QByteArray();
    if (!m_wine)
        return m_process->readAllStandardOutput();
    QFile f(m_dir->filePath(QStringLiteral("stdout")));
    if (!f.open(QIODevice::ReadOnly) || !f.seek(m_outputRead))
        return QByteArray();
    const QByteArray bytes = f.readAll();
    m_outputRead += bytes.size();
    return bytes;
}

void HostProcess::write(const QByteArray& bytes)
{
    if (!m_started)
        return;
    if (!m_wine) {
        m_process->write(bytes);
        return;
    }
    QFile f(m_dir->filePath(QStringLiteral("stdin")));
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(bytes);
}

bool HostProcess::waitForFinished(int timeoutMs)
{
    if (!m_started)
        return true;
    if (!m_wine)
        return m_process->state() == QProcess::NotRunning || m_process->waitForFinished(timeoutMs);
    const QDeadlineTimer deadline(timeoutMs);
    while (!finishedUnderWine()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(pollMs);
    }
    return true;
}

int HostProcess::exitCode()
{
    if (!m_started || isRunning())
        return -1;
    if (!m_wine) {
        return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
    }
    bool ok = false;
    const int code = readFile(QStringLiteral("status")).trimmed().toInt(&ok);
    // A shell gives 128 + the signal's number for a program a signal ended.
    return ok && code < 128 ? code : -1;
}

QByteArray HostProcess::readStandardError()
{
    if (!m_started)
        return QByteArray();
    if (!m_wine)
        return m_process->readAllStandardError();
    return readFile(QStringLiteral("stderr"));
}

void HostProcess::signalUnderWine(const char* signal, const QByteArray& pid)
{
    if (pid.trimmed().isEmpty())
        return;
    QProcess::startDetached(hostTool(QStringLiteral("kill")),
                            {QString::fromLatin1(signal), QString::fromLatin1(pid.trimmed())});
}

void HostProcess::stop()
{
    if (!isRunning())
        return;
    if (!m_wine) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
        return;
    }
    // The script passes the signal on to the program and notes its end.
    signalUnderWine("-TERM", readFile(QStringLiteral("pid")));
    if (!waitForFinished(5000)) {
        signalUnderWine("-KILL", readFile(QStringLiteral("child")));
        waitForFinished(5000);
    }
}

QString runHostProgram(const QString& program, const QStringList& arguments, QByteArray* out,
                       int timeoutMs)
{
    HostProcess p;
    if (!p.start(program, arguments))
        return p.errorString();
    if (!p.waitForFinished(timeoutMs)) {
        p.stop();
        return program + QStringLiteral(" did not end within %1 ms").arg(timeoutMs);
    }
    if (p.exitCode() != 0) {
        return program + QStringLiteral(" failed (exit status %1): ").arg(p.exitCode()) +
               QString::fromLocal8Bit(p.readStandardError());
    }
    if (out)
        *out = p.readOutput();
    return QString();
}

} // namespace oz::test
