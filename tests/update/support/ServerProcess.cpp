#include "ServerProcess.h"

#include "HostTools.h"

#include <QDeadlineTimer>
#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace oz::test {

QString python()
{
    return QStringLiteral(OZ_HOST_ROOT "/usr/bin/python3");
}

QString script(const QString& name)
{
    return QStringLiteral(OZ_SOURCE_DIR "/scripts/") + name;
}

bool ServerProcess::start(const QString& program, const QStringList& arguments)
{
    m_process.setProgram(program);
    QStringList hostArguments;
    for (const QString& a : arguments)
        hostArguments << hostPath(a);
    m_process.setArguments(hostArguments);
#ifdef Q_OS_LINUX
    // A test that crashes takes its servers with it.
    m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        m_error = program + QStringLiteral(" did not start: ") + m_process.errorString();
        return false;
    }
    QDeadlineTimer deadline(30000);
    QByteArray out;
    while (!out.contains('\n')) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
            m_error = program + QStringLiteral(" did not report its port: ") +
                      QString::fromLocal8Bit(out + m_process.readAllStandardError());
            stop();
            return false;
        }
        m_process.waitForReadyRead(100);
        out += m_process.readAllStandardOutput();
    }
    const QByteArray line = out.left(out.indexOf('\n')).trimmed();
    if (!line.startsWith("PORT ")) {
        m_error = QStringLiteral("unexpected first line: ") + QString::fromLocal8Bit(line);
        stop();
        return false;
    }
    m_port = quint16(line.mid(5).toUInt());
    return true;
}

bool ServerProcess::finish(int timeoutMs, int& exitCode, QString& stderrText)
{
    const bool ended =
        m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
    stderrText = QString::fromLocal8Bit(m_process.readAllStandardError());
    exitCode = ended ? m_process.exitCode() : -1;
    if (!ended)
        stop();
    return ended;
}

void ServerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

} // namespace oz::test
