#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace oz::test {

// A program of this machine (a bare name as for hostTool, or a path), its
// path arguments mapped by hostPath, standard output and error kept
// together. Under Wine a Windows program gets no handle of a Unix process
// it starts, so there the machine's bash runs the program and leaves its
// exit code in a file, which is waited for; elsewhere it is a QProcess.
class HostProcess
{
public:
    HostProcess() = default;
    ~HostProcess(); // kills a program still running
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    bool start(const QString& program, const QStringList& arguments);
    bool running() const;
    // Blocks, as QProcess does; false when the program still runs then.
    bool waitForFinished(int timeoutMs);
    void kill();
    // After the end: the exit code, -1 for a program killed or never started.
    int exitCode() const;
    QByteArray output() const;

    // Runs a program to its end: its exit code, or -1 (not started, killed,
    // or still running after timeoutMs and killed then).
    static int run(const QString& program, const QStringList& arguments, int timeoutMs,
                   QByteArray* output = nullptr);

private:
    QString file(const char* name) const;

    std::unique_ptr<QProcess> m_process;   // not under Wine
    std::unique_ptr<QTemporaryDir> m_wine; // under Wine: output, pid and exit code
    bool m_started = false;
};

} // namespace oz::test
