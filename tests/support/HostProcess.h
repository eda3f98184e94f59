#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace oz::test {

// A program of this machine a test runs (a server, openssl, a script of the
// source tree): its standard output as it comes, its standard error, its exit
// status, and a way to end it. Arguments that name files on Wine's drives
// are handed over as Unix paths (hostPath()).
// Under Wine, the machine's programs start beside Wine without a process
// handle and without the standard error; scripts/wine-host-run.sh then runs
// the program and keeps its output, standard error and exit status in files
// that this class reads.
class HostProcess
{
public:
    HostProcess() = default;
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;
    ~HostProcess() { stop(); }

    // program: a full path (hostTool(), script()). False with errorString()
    // telling why when it did not start.
    bool start(const QString& program, const QStringList& arguments);
    QString errorString() const { return m_error; }
    bool isRunning();
    // Waits up to timeoutMs for more standard output; false when none came.
    bool waitForOutput(int timeoutMs);
    // The standard output that came since the last call.
    QByteArray readOutput();
    // Bytes to the program's standard input.
    void write(const QByteArray& bytes);
    // Waits up to timeoutMs for the program to end by itself.
    bool waitForFinished(int timeoutMs);
    // The exit status of a program that ended normally, else -1.
    int exitCode();
    QByteArray readStandardError();
    // Ends the program (terminate, then kill) and waits for it.
    void stop();

private:
    bool finishedUnderWine();
    void signalUnderWine(const char* signal, const QByteArray& pid);
    QByteArray readFile(const QString& name) const;

    QString m_error;
    bool m_wine = false;
    // Natively: the program itself.
    std::unique_ptr<QProcess> m_process;
    // Under Wine: the folder of wine-host-run.sh's files.
    std::unique_ptr<QTemporaryDir> m_dir;
    qint64 m_outputRead = 0;
    bool m_started = false;
};

// Runs a program to its end within timeoutMs; empty when it ended with
// status 0, else the program, why it failed and what it said on standard
// error. Its standard output goes to out when given.
QString runHostProgram(const QString& program, const QStringList& arguments,
                       QByteArray* out = nullptr, int timeoutMs = 30000);

} // namespace oz::test
