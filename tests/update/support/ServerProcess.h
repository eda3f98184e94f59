#pragma once

#include "HostProcess.h"

#include <QString>
#include <QStringList>

namespace oz::test {

// A server the test starts: a program that prints "PORT <n>" once it
// listens and runs until it is stopped.
class ServerProcess
{
public:
    ServerProcess() = default;
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    ~ServerProcess() { stop(); }

    // False with error() telling why when it did not come up.
    bool start(const QString& program, const QStringList& arguments);
    quint16 port() const { return m_port; }
    QString error() const { return m_error; }
    // Waits for the program to end by itself; its exit status and stderr.
    bool finish(int timeoutMs, int& exitCode, QString& stderrText);
    // A line to the program's standard input.
    void tell(const QByteArray& line) { m_process.write(line + '\n'); }
    void stop();

private:
    HostProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};

// The Python the Debian packages are installed for.
QString python();
// A file of the source tree's scripts folder.
QString script(const QString& name);

} // namespace oz::test
