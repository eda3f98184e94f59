// Opening the session: the open-port probe, both audit table layouts, the
// SQL mode, and values that must not break the statement.
#include "Recorders.h"
#include "TestDb.h"
#include "db/DbConnection.h"
#include "db/DbQuery.h"
#include "db/MachineIdentity.h"
#include "db/OpenSession.h"
#include "platform/DateText.h"
#include "platform/Error.h"

#include <QNetworkInterface>
#include <QTcpServer>
#include <QtTest>

using namespace oz;
using oz::test::MockClock;
using oz::test::TestDb;

// Registers SessionOpening with Qt's meta-type system, so failedOpenings_data can put it in a
// column and QFETCH can read it back.
Q_DECLARE_METATYPE(oz::SessionOpening)

class TestOpenSession : public QObject
{
    Q_OBJECT

    AuditIdentity identity()
    {
        // The fixed identity goes into the audit row, and namedLayout reads it back in the order
        // ipadr, computeruser, computername, mdatumcas, mverze, so a change here needs the same
        // change in the expected strings there.
        return {QStringLiteral("10.1.2.3"), QStringLiteral("novak"), QStringLiteral("PC-NOVAK"),
                QDateTime(QDate(2024, 2, 29), QTime(8, 30, 2)), QStringLiteral("1.0.0.0")};
    }
    // The mock clock supplies datumcas, so each test expects 2024-03-05 09:07:01 in the audit row
    // instead of the real time.
    MockClock clock{QDateTime(QDate(2024, 3, 5), QTime(9, 7, 1))};

private slots:
    void namedLayout()
    {
        TestDb db(QStringLiteral("open_named"));
        DbConnection c;
        db.configure(c);
        // The real port is kept as text and the connection is pointed at port 1. The test still
        // expects Opened and a live session, so OpenSession must connect on the port given as
        // text, not on the one already set.
        const QString port = QString::number(c.Port());
        c.setPort(1);
        QCOMPARE(OpenSession(c, port, QString(), QStringLiteral("12"), QStringLiteral("00"),
                             QStringLiteral("Oznamky"), db.name(), identity(), clock),
                 SessionOpening::Opened);
        QVERIFY(c.Connected());
        // concat_ws joins all nine columns with '|', so one string comparison checks every value:
        // datumcas comes from the clock and mdatumcas from the identity.
        QCOMPARE(db.scalar(QStringLiteral(
                     "select concat_ws('|', modul, pc, stredisko, datumcas, ipadr, computeruser, "
                     "computername, mdatumcas, mverze) from historiem")),
                 QStringLiteral("Oznamky|12|00|2024-03-05 09:07:01|10.1.2.3|novak|PC-NOVAK|"
                                "2024-02-29 08:30:02|1.0.0.0"));
        // Once the session is open, its sql_mode is expected to be empty; the query runs on the
        // session just opened.
        DbQuery q;
        q.setConnection(&c);
        q.SQL().add(QStringLiteral("select @@session.sql_mode"));
        q.Open();
        QCOMPARE(q.field(0).AsString(), QString());
    }

    // In the nine-column layout there is no mdatumcas or mverze, but there are id and poznamka.
    void nineColumnLayout()
    {
        TestDb db(QStringLiteral("open_nine"), TestDb::Audit::NineColumns);
        DbConnection c;
        db.configure(c);
        QCOMPARE(OpenSession(c, QString::number(c.Port()), QString(), QStringLiteral("07"),
                             QStringLiteral("00"), QStringLiteral("Oznamky"), db.name(), identity(),
                             clock),
                 SessionOpening::Opened);
        // concat_ws skips NULLs, so ifnull makes a NULL id show as the text NULL. concat returns
        // NULL if poznamka is NULL, so the visible [] proves poznamka was written as an empty
        // string.
        QCOMPARE(
            db.scalar(QStringLiteral(
                "select concat_ws('|', ifnull(id, 'NULL'), modul, pc, stredisko, "
                "concat('[', poznamka, ']'), datumcas, ipadr, computeruser, computername) "
                "from historiem")),
            QStringLiteral("NULL|Oznamky|07|00|[]|2024-03-05 09:07:01|10.1.2.3|novak|PC-NOVAK"));
    }

    void missingColumnRaises()
    {
        TestDb db(QStringLiteral("open_missing"));
        // With mverze dropped, the table matches neither layout. OpenSession is expected to throw
        // Error with the server's unknown-column text, and the connection stays open afterwards.
        db.exec(
            QStringLiteral("ALTER TABLE historiem DROP COLUMN mverze, ADD COLUMN extra INT NULL"));
        DbConnection c;
        db.configure(c);
        try {
            OpenSession(c, QString::number(c.Port()), QString(), "12", "00", "Oznamky", db.name(),
                        identity(), clock);
            QFAIL("no error");
        } catch (const Error& e) {
            QVERIFY2(e.text().startsWith(QStringLiteral("SQL Error: Unknown column 'mverze'")),
                     qPrintable(e.text()));
        }
        QVERIFY(c.Connected());
    }

    void valuesAreEscaped()
    {
        TestDb db(QStringLiteral("open_escape"));
        DbConnection c;
        db.configure(c);
        AuditIdentity id = identity();
        // The quote and backslash in the user name must reach the column unchanged.
        id.userName = QStringLiteral("o\"brien\\x");
        // This name is shorter than 64 characters, so left(64) returns all of it. The whole text
        // must come back, which shows the quote did not close the value and turn the rest into a
        // second assignment.
        id.computerName = QStringLiteral("pc\", computername = \"owned");
        QCOMPARE(OpenSession(c, QString::number(c.Port()), QString(), "12", "00", "Oznamky",
                             db.name(), id, clock),
                 SessionOpening::Opened);
        QCOMPARE(db.scalar(QStringLiteral("select computeruser from historiem")), id.userName);
        QCOMPARE(db.scalar(QStringLiteral("select computername from historiem")),
                 id.computerName.left(64));
    }

    void openPortProbe_data()
    {
        QTest::addColumn<bool>("serverOnOpenPort");
        QTest::addColumn<bool>("opened");
        // A server answering on the open port means the session is refused without an audit row;
        // nothing answering means it opens as usual.
        QTest::newRow("server answers on the open port") << true << false;
        QTest::newRow("nothing on the open port") << false << true;
    }
    void openPortProbe()
    {
        QFETCH(bool, serverOnOpenPort);
        QFETCH(bool, opened);
        TestDb db(QStringLiteral("open_probe"));
        DbConnection c;
        db.configure(c);
        const QString sqlPort = QString::number(c.Port());
        // Binding to an ephemeral local port and closing at once yields a port number with no
        // listener for the rest of the test.
        QTcpServer closed; // a port nobody answers on
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString unused = QString::number(closed.serverPort());
        closed.close();
        const QString openPort = serverOnOpenPort ? sqlPort : unused;
        QCOMPARE(
            OpenSession(c, sqlPort, openPort, "12", "00", "Oznamky", db.name(), identity(), clock),
            opened ? SessionOpening::Opened : SessionOpening::Refused);
        // Whether opened or refused, the connection ends up with the SQL port taken from the text.
        QCOMPARE(c.Port(), sqlPort.toInt());
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from historiem")),
                 opened ? QStringLiteral("1") : QStringLiteral("0"));
    }

    // A server away is worth waiting for; one that answers and refuses is not.
    void failedOpenings_data()
    {
        QTest::addColumn<QString>("why");
        QTest::addColumn<SessionOpening>("expected");
        // A port with no listener gives Unreachable; a server that answers and rejects the login
        // or database gives Refused.
        QTest::newRow("nothing on the sql port") << "port" << SessionOpening::Unreachable;
        QTest::newRow("wrong password") << "password" << SessionOpening::Refused;
        QTest::newRow("unknown database") << "database" << SessionOpening::Refused;
    }
    void failedOpenings()
    {
        QFETCH(QString, why);
        QFETCH(SessionOpening, expected);
        TestDb db(QStringLiteral("open_fail"));
        DbConnection c;
        db.configure(c);
        QString port = QString::number(c.Port());
        QString database = db.name();
        if (why == u"port") {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            port = QString::number(closed.serverPort());
            closed.close();
        } else if (why == u"password") {
            c.setPassword(QStringLiteral("spatne"));
        } else {
            database = QStringLiteral("no_such_db");
        }
        QCOMPARE(
            OpenSession(c, port, QString(), "12", "00", "Oznamky", database, identity(), clock),
            expected);
        // After every kind of failure the connection is left disconnected.
        QVERIFY(!c.Connected());
    }

    // The port text contains a letter, so OpenSession throws ConvertError with that exact message.
    // The connection is never configured, so this fails before any network attempt.
    void portTextMustBeANumber()
    {
        DbConnection c;
        try {
            OpenSession(c, QStringLiteral("33o6"), QString(), "12", "00", "Oznamky", "x",
                        identity(), clock);
            QFAIL("no error");
        } catch (const ConvertError& e) {
            QCOMPARE(e.text(), QStringLiteral("'33o6' is not a valid integer value"));
        }
    }

    void machineIdentityRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("room");
        QTest::addColumn<QString>("expected");
        // A name one character shorter than room is kept, and one as long as room becomes
        // (Unknown): 15 a's fit room 16, 16 do not. The user rows check the same rule against 63.
        QTest::newRow("computer 15") << QString(15, u'a') << 16 << QString(15, u'a');
        QTest::newRow("computer 16") << QString(16, u'a') << 16 << "(Unknown)";
        QTest::newRow("user 62") << QString(62, u'u') << 63 << QString(62, u'u');
        QTest::newRow("user 63") << QString(63, u'u') << 63 << "(Unknown)";
        QTest::newRow("empty") << QString() << 16 << "(Unknown)";
    }
    void machineIdentityRules()
    {
        QFETCH(QString, name);
        QFETCH(int, room);
        QFETCH(QString, expected);
        // A null QString is passed as std::nullopt, so the empty row tests an absent name, not an
        // empty string.
        QCOMPARE(MachineIdentity::fitName(
                     name.isNull() ? std::nullopt : std::optional<QString>(name), room),
                 expected);
    }

    void fileTimeHasTwoSecondSteps()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 10:00:01.500 is expected back as 10:00:00: the file time is cut down to the even second
        // below it.
        const QDateTime odd(QDate(2008, 5, 12), QTime(10, 0, 1, 500));
        QVERIFY(f.setFileTime(odd, QFileDevice::FileModificationTime));
        f.close();
        QCOMPARE(MachineIdentity::FileDateTime(path),
                 QDateTime(QDate(2008, 5, 12), QTime(10, 0, 0)));
        // A file that does not exist gives zeroDateTime() rather than an error.
        QCOMPARE(MachineIdentity::FileDateTime(dir.filePath(QStringLiteral("none"))),
                 zeroDateTime());
#ifdef Q_OS_WIN
        // A test program carries no version resource; oznamky.exe does.
        QCOMPARE(MachineIdentity::ProgramVersionText(), QStringLiteral("-1.0.0.0"));
#else
        QCOMPARE(MachineIdentity::ProgramVersionText(), QStringLiteral("1.0.0.0"));
#endif
        // LocalIpText must always be a dotted quad with four parts.
        const QStringList ip = MachineIdentity::LocalIpText().split(u'.');
        QCOMPARE(ip.size(), 4);
        // Only when the machine has a non-loopback IPv4 address is the text required to avoid
        // 127.; a machine with loopback only may report that.
        bool hasOtherAddress = false;
        for (const QHostAddress& a : QNetworkInterface::allAddresses())
            hasOtherAddress = hasOtherAddress ||
                              (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback());
        if (hasOtherAddress)
            QVERIFY(!MachineIdentity::LocalIpText().startsWith(QStringLiteral("127.")));
    }
};

// QTEST_GUILESS_MAIN runs these tests without a GUI application object, since none of them shows a
// widget.
QTEST_GUILESS_MAIN(TestOpenSession)
#include "tst_opensession.moc"
