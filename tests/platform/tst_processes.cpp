// Starting other programs for real: waited for and hidden, or left running.
#include "platform/Processes.h"

#include <QtTest>

using namespace oz;

class TestProcesses : public QObject
{
    Q_OBJECT
private slots:
#ifdef Q_OS_WIN
    void runAndWait()
    {
        QTemporaryDir dir;
        QDir::setCurrent(dir.path());
        SystemProcesses p;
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

    void startDetachedByBareName()
    {
        // The first directory that holds the name wins.
        QTemporaryDir first, second;
        QVERIFY(QFile::copy(QStringLiteral(OZ_PROCESS_PROBE), second.filePath("setupozk.exe")));
        SystemProcesses p;
        QVERIFY(!p.startDetached(QStringLiteral("nothing.exe"), {first.path(), second.path()}));
        QVERIFY(p.startDetached(QStringLiteral("setupozk.exe"), {first.path(), second.path()}));
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(second.filePath("started")); }, 10000));
    }
#else
    void runAndWait()
    {
        QTemporaryDir dir;
        QDir::setCurrent(dir.path());
        SystemProcesses p;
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

    void startDetachedByBareName()
    {
        // The first directory that holds the name wins; a program that came
        // by file transfer (no execute permission) still starts.
        QTemporaryDir first, second;
        const QString marker = first.filePath(QStringLiteral("started"));
        QFile installer(second.filePath(QStringLiteral("setupozk.exe")));
        QVERIFY(installer.open(QIODevice::WriteOnly));
        installer.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toLocal8Bit());
        installer.close();
        installer.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        SystemProcesses p;
        QVERIFY(!p.startDetached(QStringLiteral("nothing.exe"), {first.path(), second.path()}));
        QVERIFY(p.startDetached(QStringLiteral("setupozk.exe"), {first.path(), second.path()}));
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(marker); }, 10000));
    }
#endif
};

QTEST_GUILESS_MAIN(TestProcesses)
#include "tst_processes.moc"
