// The program itself, started the way an installed watcher is: through a
// link in the user's own suite folder, in a desktop session with a
// StatusNotifierItem tray. It takes that folder for its own, announces, and
// a second start while it runs leaves it the only one.
#include "SniHost.h"
#include "SuiteFolder.h"
#include "TestDb.h"
#include "platform/MachineInfo.h"

#include <QFile>
#include <QtTest>

using namespace oz::test;

class TestProgramRun : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDb> db;
    SniHost host;

    QString audit() const
    {
        return db->scalar(QStringLiteral("select group_concat(concat(modul, '/', pc, '/', "
                                         "computeruser) separator ' ') from historiem"));
    }
    int announced() const
    {
        return db
            ->scalar(QStringLiteral("select count(*) from oznamky where avizovano is not null"))
            .toInt();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(host.watcherRunning());
        db = std::make_unique<TestDb>(QStringLiteral("programrun"));
    }

    void init()
    {
        db->exec(QStringLiteral("DELETE FROM historiem"));
        db->exec(QStringLiteral("DELETE FROM oznamky"));
    }

    void runsFromTheLinksFolder()
    {
        SuiteFolder suite(*db, QStringLiteral(OZ_WATCHER_PROGRAM));
        const auto program = suite.start();
        // the settings one level above the link: the database is found
        QTRY_COMPARE_WITH_TIMEOUT(
            audit(), "Oznamky/12/" + oz::MachineInfo::userName().value_or(QString()), 15000);
        SniHost::Item item;
        QTRY_VERIFY(!(item = host.itemOfProcess(program->processId())).isNull());
        QCOMPARE(host.toolTip(item).title, QStringLiteral("Vorna05 - na vědomí"));
        // the watch settings beside the link: workstation 12, every second
        TestDb::Notice n;
        n.propc = QStringLiteral("12");
        db->addNotice(n);
        QTRY_COMPARE_WITH_TIMEOUT(announced(), 1, 10000);
        QTRY_COMPARE(host.toolTip(item).title, QStringLiteral("Vorna05 - na vědomí - dokladů: 1"));
        // its files land in that folder
        QVERIFY(QFile::exists(suite.appDir() + QStringLiteral("dotaz.txt")));
        SuiteFolder::stop(*program);
    }

    void secondStartLeavesOneWatcher()
    {
        SuiteFolder suite(*db, QStringLiteral(OZ_WATCHER_PROGRAM));
        const auto first = suite.start();
        QTRY_VERIFY_WITH_TIMEOUT(!host.itemOfProcess(first->processId()).isNull(), 15000);

        const auto second = suite.start();
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        // one watcher: one start recorded, one icon in the tray
        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(audit().count(QStringLiteral("Oznamky/")), 1);
        QCOMPARE(host.itemCountOfProcess(first->processId()), 1);

        // the first one dies without cleaning up: its lock does not keep
        // the next start away
        first->kill();
        first->waitForFinished();
        QTRY_VERIFY(host.itemOfProcess(first->processId()).isNull());
        const auto third = suite.start();
        QTRY_VERIFY_WITH_TIMEOUT(!host.itemOfProcess(third->processId()).isNull(), 15000);
        QCOMPARE(third->state(), QProcess::Running);
        QTRY_COMPARE(audit().count(QStringLiteral("Oznamky/")), 2);
        SuiteFolder::stop(*third);
    }

    void anotherSuiteFolderRunsBeside()
    {
        SuiteFolder one(*db, QStringLiteral(OZ_WATCHER_PROGRAM));
        SuiteFolder other(*db, QStringLiteral(OZ_WATCHER_PROGRAM));
        const auto a = one.start();
        const auto b = other.start();
        QTRY_VERIFY_WITH_TIMEOUT(!host.itemOfProcess(a->processId()).isNull(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!host.itemOfProcess(b->processId()).isNull(), 15000);
        QCOMPARE(a->state(), QProcess::Running);
        QCOMPARE(b->state(), QProcess::Running);
        SuiteFolder::stop(*a);
        SuiteFolder::stop(*b);
    }
};

QTEST_GUILESS_MAIN(TestProgramRun)
#include "tst_programrun.moc"
