/*
 * Starts a server program and takes its port from the first line it prints, which must read "PORT
 * <n>". finish waits for a program that ends by itself and stop ends it at once. python and script
 * build paths from roots fixed at build time.
 */
#include "ServerProcess.h"

#include <QDeadlineTimer>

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
    if (!m_process.start(program, arguments)) {
        m_error = m_process.errorString();
        return false;
    }
    QDeadlineTimer deadline(30000);
    QByteArray out;
    // Output arrives in pieces, so it is gathered until a whole line is there; a program that
    // exits first or stays silent for 30 seconds is stopped, and what it printed goes into the
    // error.
    while (!out.contains('\n')) {
        if (deadline.hasExpired() || !m_process.isRunning()) {
            out += m_process.readOutput();
            m_error = program + QStringLiteral(" did not report its port: ") +
                      QString::fromLocal8Bit(out + m_process.readStandardError());
            stop();
            return false;
        }
        m_process.waitForOutput(100);
        out += m_process.readOutput();
    }
    const QByteArray line = out.left(out.indexOf('\n')).trimmed();
    if (!line.startsWith("PORT ")) {
        m_error = QStringLiteral("unexpected first line: ") + QString::fromLocal8Bit(line);
        stop();
        return false;
    }
    // "PORT 2121" gives 2121.
    m_port = quint16(line.mid(5).toUInt());
    return true;
}

bool ServerProcess::finish(int timeoutMs, int& exitCode, QString& stderrText)
{
    const bool ended = m_process.waitForFinished(timeoutMs);
    stderrText = QString::fromLocal8Bit(m_process.readStandardError());
    // -1 stands for a program that did not end in time; it is then stopped, so none is left
    // running.
    exitCode = ended ? m_process.exitCode() : -1;
    if (!ended)
        stop();
    return ended;
}

void ServerProcess::stop()
{
    m_process.stop();
}

} // namespace oz::test
