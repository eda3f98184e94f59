// Starting other programs for real: waited for and hidden, or left running.
#include "platform/Processes.h"

#include <QtTest>

using namespace oz;

// Runs SystemProcesses against real programs, with one version of each test for Windows and one
// for other systems. runHiddenAndWait must run a program in the current directory, wait for it and
// give its exit code, or report started false with an error text when the program is missing.
// startDetached must start only a program named by a full path, and report false for a bare name
// or a missing file. On Windows, the program is the probe named by OZ_PROCESS_PROBE; elsewhere it
// is sh or small shell scripts written by the test.
class TestProcesses : public QObject
{
    Q_OBJECT
private slots:
#ifdef Q_OS_WIN
    void runAndWait()
    {
        QTemporaryDir dir;
        // The temporary folder becomes the current directory, so the probe's here.txt is looked
        // for there.
        QDir::setCurrent(dir.path());
        SystemProcesses p;
        // The test expects the probe to exit with the 3 it is given and to write its working
        // directory and "hidden" into here.txt.
        const auto r = p.runHiddenAndWait(QStringLiteral(OZ_PROCESS_PROBE), {"3"});
        QVERIFY(r.started);
        QCOMPARE(r.exitCode, 3);
        QFile here(dir.filePath("here.txt"));
        QVERIFY(here.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromLocal8Bit(here.readAll()).split(u'\n');
        QCOMPARE(lines.value(0).trimmed(), QDir::toNativeSeparators(QDir::currentPath()));
        QCOMPARE(lines.value(1).trimmed(), QStringLiteral("hidden"));
        const auto missing = p.runHiddenAndWait(QStringLiteral("C:/nonexistent/pdftk.exe"), {});
        QVERIFY(!missing.started);
        QVERIFY(!missing.error.isEmpty());
    }

    void startDetachedByFullPath()
    {
        // Only the file at the given path starts, never one of the same name
        // in the working directory.
        QTemporaryDir work, download;
        QVERIFY(QDir::setCurrent(work.path()));
        const QString probe = QStringLiteral(OZ_PROCESS_PROBE);
        QVERIFY(QFile::copy(probe, work.filePath(QStringLiteral("setupozk.exe"))));
        QVERIFY(QFile::copy(probe, download.filePath(QStringLiteral("setupozk.exe"))));
        SystemProcesses p;
        // A bare name fails even though a file of that name sits in the current directory.
        QVERIFY(!p.startDetached(QStringLiteral("setupozk.exe")));
        QVERIFY(!p.startDetached(download.filePath(QStringLiteral("nothing.exe"))));
        QVERIFY(p.startDetached(download.filePath(QStringLiteral("setupozk.exe"))));
        // The test waits up to 10 seconds for "started" to appear in the download folder.
        QVERIFY(QTest::qWaitFor(
            [&] { return QFile::exists(download.filePath(QStringLiteral("started"))); }, 10000));
        QVERIFY(!QFile::exists(work.filePath(QStringLiteral("started"))));
    }
#else
    void runAndWait()
    {
        QTemporaryDir dir;
        QDir::setCurrent(dir.path());
        SystemProcesses p;
        // sh writes its working directory into here.txt and exits with 3.
        const auto r = p.runHiddenAndWait(QStringLiteral("sh"), {"-c", "pwd > here.txt; exit 3"});
        QVERIFY(r.started);
        QCOMPARE(r.exitCode, 3);
        QFile here(dir.filePath("here.txt"));
        QVERIFY(here.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLocal8Bit(here.readAll()).trimmed(), QDir::currentPath());
        const auto missing = p.runHiddenAndWait(QStringLiteral("/nonexistent/pdftk"), {});
        QVERIFY(!missing.started);
        QVERIFY(!missing.error.isEmpty());
    }

    void startDetachedByFullPath()
    {
        // Only the file at the given path starts, never one of the same name
        // in the working directory; a program that came by file transfer
        // (no execute permission) still starts.
        QTemporaryDir work, download;
        QVERIFY(QDir::setCurrent(work.path()));
        // Each script only touches its own marker file, so the marker shows which copy ran.
        const auto writeProgram = [](const QString& path, const QString& marker) {
            QFile program(path);
            QVERIFY(program.open(QIODevice::WriteOnly));
            program.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toLocal8Bit());
            program.close();
            program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::ExeOwner);
        };
        const QString stale = work.filePath(QStringLiteral("stale-started"));
        const QString fresh = work.filePath(QStringLiteral("fresh-started"));
        writeProgram(work.filePath(QStringLiteral("setupozk.exe")), stale);
        writeProgram(download.filePath(QStringLiteral("setupozk.exe")), fresh);
        // The downloaded copy loses its execute permission; startDetached is still expected to run
        // it.
        QFile(download.filePath(QStringLiteral("setupozk.exe")))
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        SystemProcesses p;
        QVERIFY(!p.startDetached(QStringLiteral("setupozk.exe")));
        QVERIFY(!p.startDetached(download.filePath(QStringLiteral("nothing.exe"))));
        QVERIFY(p.startDetached(download.filePath(QStringLiteral("setupozk.exe"))));
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(fresh); }, 10000));
        // The copy in the working directory must not have run.
        QVERIFY(!QFile::exists(stale));
    }
#endif
};

QTEST_GUILESS_MAIN(TestProcesses)
#include "tst_processes.moc"
