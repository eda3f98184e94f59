/*
 * Builds a suite folder in a temporary directory and runs the built program from it as a separate
 * process. The constructor lays out the folder: a symbolic link to the program, the shared
 * settings file pointing at the test database, and the program's INI file. start() runs the
 * program through that link, and stop() ends it.
 */
#include "SuiteFolder.h"

#include "TempAppDir.h"
#include "TestDb.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

namespace oz::test {

SuiteFolder::SuiteFolder(const TestDb& db, const QString& program)
{
    QDir().mkpath(appDir());
    // The program is started through this link, so it finds its folder and INI files where the
    // launcher puts them.
    QFile::link(program, link());
    TempAppDir::writeCp1250(root() + QStringLiteral("vorna05.ini"),
                            db.logOnSection(QStringLiteral("CisloPC=12\r\n")));
    TempAppDir::writeCp1250(
        appDir() + QStringLiteral("oznamky.INI"),
        QStringLiteral("[TForm1]\r\nsuiSpinEdit3_Text=12\r\n"
                       "suiSpinEdit4_Text=1\r\nsuicheckbox1_checked=False\r\n"));
}

SuiteFolder::~SuiteFolder() = default;

std::unique_ptr<QProcess> SuiteFolder::start() const
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The program then chooses its display platform from the session, not from whatever the test
    // process was told to use.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p->setProcessEnvironment(env);
    p->setWorkingDirectory(appDir());
    // The program's output goes straight to the test's own output.
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->start(link(), {});
    p->waitForStarted();
    return p;
}

void SuiteFolder::stop(QProcess& program)
{
    if (program.state() == QProcess::NotRunning)
        return;
    // A polite end first; after 5 s without exit it is killed, and that wait is also bounded.
    program.terminate();
    if (!program.waitForFinished(5000)) {
        program.kill();
        program.waitForFinished(5000);
    }
}

} // namespace oz::test
