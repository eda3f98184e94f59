// What a connection gives away and what its statements mean: the server's
// SQL mode cannot change them, the password never goes out in clear, and
// TLS is checked against the administrator's certificate authority.
#include "HostProcess.h"
#include "HostTools.h"
#include "TestDb.h"
#include "db/DbConnection.h"
#include "db/DbError.h"
#include "db/DbQuery.h"
#include "db/SqlText.h"
#include "platform/Error.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace oz;
using oz::test::hostTool;
using oz::test::runHostProgram;
using oz::test::TestDb;

namespace {

QString scalarOn(DbConnection& c, const QString& sql)
{
    DbQuery q;
    q.setConnection(&c);
    q.SQL().add(sql);
    q.Open();
    return q.IsEmpty() ? QString() : q.field(0).AsString();
}

QByteArray packet(quint8 sequence, const QByteArray& payload)
{
    QByteArray p;
    p.append(char(payload.size() & 0xFF));
    p.append(char((payload.size() >> 8) & 0xFF));
    p.append(char((payload.size() >> 16) & 0xFF));
    p.append(char(sequence));
    return p + payload;
}

// A server greeting as a MariaDB server sends it, naming its
// authentication plugin, offering TLS when asked to.
QByteArray greeting(const QByteArray& plugin, bool tls = false)
{
    QByteArray g;
    g.append(char(10));
    g.append("5.5.5-10.11.0-MariaDB");
    g.append('\0');
    g.append(QByteArray("\x07\0\0\0", 4)); // connection id
    g.append("abcdefgh");                  // scramble, first part
    g.append('\0');
    // long password, with db, 4.1, secure (and TLS)
    g.append(QByteArray(tls ? "\x09\x8A" : "\x09\x82", 2));
    g.append(char(0x21));              // utf8
    g.append(QByteArray("\x02\0", 2)); // status
    g.append(QByteArray("\x08\0", 2)); // plugin auth
    g.append(char(21));
    g.append(QByteArray(10, '\0'));
    g.append("ijklmnopqrst"); // scramble, second part
    g.append('\0');
    g.append(plugin);
    g.append('\0');
    return packet(0, g);
}

} // namespace

class TestConnectionTrust : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDb> db;

    QString caFile() const
    {
        return qEnvironmentVariable("OZ_TEST_DB_DIR") + QStringLiteral("/tls/ca.pem");
    }

    // A peer that greets, offers TLS and then says nothing; c is set to
    // shake hands with it.
    bool silentTlsPeer(QTcpServer& fake, DbConnection& c)
    {
        if (!fake.listen(QHostAddress::LocalHost))
            return false;
        connect(&fake, &QTcpServer::newConnection, this, [&fake] {
            fake.nextPendingConnection()->write(greeting("mysql_native_password", true));
        });
        c.setHostName(QStringLiteral("127.0.0.1"));
        c.setPort(fake.serverPort());
        c.setUser(QStringLiteral("oz"));
        c.setPassword(QStringLiteral("tajneheslo123"));
        // no time-out given: the library would have none of its own
        c.setProperties({QStringLiteral("ssl=True"), QStringLiteral("sslca=") + caFile()});
        c.setSQLHourGlass(false);
        return true;
    }

private slots:
    void initTestCase() { db = std::make_unique<TestDb>(QStringLiteral("trust")); }

    // Double quotes as string quotes and backslash escapes are what every
    // statement of the program is built on; a server configured otherwise
    // must not change what they mean.
    void statementsIgnoreTheServersMode()
    {
        db->addDocument(23, QStringLiteral("A1"), nullptr);
        QByteArray pdf("%PDF-other");
        db->addDocument(5, QStringLiteral("B2"), &pdf);
        DbConnection admin;
        db->configure(admin);
        const QString before = scalarOn(admin, QStringLiteral("select @@global.sql_mode"));
        admin.Connect();
        DbQuery set;
        set.setConnection(&admin);
        set.SQL().add(QStringLiteral("set global sql_mode = "
                                     "'ANSI_QUOTES,NO_BACKSLASH_ESCAPES,STRICT_TRANS_TABLES'"));
        set.Execute();
        const auto restore = qScopeGuard([&] {
            set.SQL().clear();
            set.SQL().add(QStringLiteral("set global sql_mode = '%1'").arg(before));
            set.Execute();
        });

        DbConnection c;
        db->configure(c);
        QCOMPARE(scalarOn(c, QStringLiteral("select @@session.sql_mode")),
                 QStringLiteral("STRICT_TRANS_TABLES"));
        // a document number that would end its literal early under those modes
        const QString crafted = QStringLiteral("\" or typ=5 -- ");
        QCOMPARE(scalarOn(c, QStringLiteral("select cislodokladu from doklady where typ = 23 "
                                            "and cislodokladu = ") +
                                 SqlText::quoted(crafted)),
                 QString());
        QCOMPARE(scalarOn(c, QStringLiteral("select count(*) from doklady where cislodokladu = "
                                            "\"A1\"")),
                 QStringLiteral("1"));
    }

    // Whatever answers at the server's address may ask for the password in
    // clear, at once or after the greeting: it never gets it.
    void passwordNeverInClear_data()
    {
        QTest::addColumn<bool>("switchAfterGreeting");
        QTest::newRow("clear-text plugin in the greeting") << false;
        QTest::newRow("switch to clear text") << true;
    }
    void passwordNeverInClear()
    {
        QFETCH(bool, switchAfterGreeting);
        QTcpServer fake;
        QVERIFY(fake.listen(QHostAddress::LocalHost));
        QByteArray received;
        connect(&fake, &QTcpServer::newConnection, this, [&] {
            QTcpSocket* s = fake.nextPendingConnection();
            s->write(
                greeting(switchAfterGreeting ? "mysql_native_password" : "mysql_clear_password"));
            connect(s, &QTcpSocket::readyRead, s, [&, s] {
                const bool first = received.isEmpty();
                received += s->readAll();
                if (first && switchAfterGreeting) {
                    QByteArray sw("\xFE", 1);
                    sw += "mysql_clear_password";
                    sw += '\0';
                    s->write(packet(2, sw));
                }
            });
        });
        DbConnection c;
        c.setHostName(QStringLiteral("127.0.0.1"));
        c.setPort(fake.serverPort());
        c.setUser(QStringLiteral("oz"));
        c.setPassword(QStringLiteral("tajneheslo123"));
        c.setProperties({QStringLiteral("timeout=3"), QStringLiteral("replytimeout=3")});
        c.setSQLHourGlass(false);
        QString refusal;
        try {
            c.Connect();
        } catch (const DbError& e) {
            refusal = e.serverUnreachable() ? QString() : e.text();
        }
        QVERIFY(!received.contains("tajneheslo123"));
        // refused at once, as a login the server would refuse
        QVERIFY(!refusal.isEmpty());
    }

    // A server that goes silent in the middle of the TLS handshake: the
    // connect gives up after its time-out instead of waiting for ever.
    void silentTlsHandshakeGivesUp()
    {
        QTcpServer fake;
        DbConnection c;
        QVERIFY(silentTlsPeer(fake, c));
        // the program answers while the handshake waits
        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this,
                [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
        QElapsedTimer took;
        took.start();
        sinceTick.start();
        tick.start(50);
        QString error;
        try {
            c.Connect();
        } catch (const DbError& e) {
            error = e.text();
        }
        tick.stop();
        longestGap = std::max(longestGap, sinceTick.elapsed());
        QVERIFY(!error.isEmpty());
        QVERIFY(!c.Connected());
        QVERIFY2(took.elapsed() < 2 * DbConnection::defaultConnectTimeoutMs + 15000,
                 qPrintable(QString::number(took.elapsed())));
        QVERIFY2(took.elapsed() > DbConnection::defaultConnectTimeoutMs / 2,
                 "the handshake was not waited for");
        QVERIFY2(longestGap < 2000, qPrintable(QString::number(longestGap)));
    }

    void tlsWithTheServersAuthority_data()
    {
        QTest::addColumn<QString>("ca");
        QTest::addColumn<bool>("connects");
        QTest::newRow("its authority") << "server" << true;
        QTest::newRow("no authority given") << "" << false;
        QTest::newRow("another authority") << "other" << false;
    }
    void tlsWithTheServersAuthority()
    {
        QFETCH(QString, ca);
        QFETCH(bool, connects);
        QTemporaryDir tmp;
        QString caPath;
        if (ca == u"server") {
            caPath = caFile();
        } else if (ca == u"other") {
            caPath = tmp.filePath(QStringLiteral("other.pem"));
            const QString failed = runHostProgram(
                hostTool(QStringLiteral("openssl")),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                 QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-subj"),
                 QStringLiteral("/CN=other"), QStringLiteral("-keyout"),
                 tmp.filePath(QStringLiteral("k.pem")), QStringLiteral("-out"), caPath},
                nullptr, 60000);
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
        }
        DbConnection c;
        db->configure(c);
        QStringList props = c.Properties();
        props << QStringLiteral("ssl=True");
        if (!caPath.isEmpty())
            props << QStringLiteral("sslca=") + caPath;
        c.setProperties(props);
        try {
            c.Connect();
        } catch (const DbError& e) {
            QVERIFY2(!connects, qPrintable(e.text()));
            QVERIFY(!c.Connected());
            return;
        }
        QVERIFY(connects);
        QVERIFY(!scalarOn(c, QStringLiteral("select variable_value from "
                                            "information_schema.session_status where "
                                            "variable_name = 'Ssl_cipher'"))
                     .isEmpty());
    }

    // Must stay the last test: once the application has been asked to end,
    // every later event loop of this process returns at once.
    void endingApplicationEndsTheHandshake()
    {
        QTcpServer fake;
        DbConnection c;
        QVERIFY(silentTlsPeer(fake, c));
        QTimer::singleShot(300, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
        QElapsedTimer took;
        took.start();
        bool abandoned = false;
        QEventLoop outer; // stands in for the application's own loop
        QTimer::singleShot(0, &outer, [&] {
            try {
                c.Connect();
            } catch (const Abandoned&) {
                abandoned = true;
            } catch (const DbError&) {
            }
            outer.quit();
        });
        outer.exec();
        QVERIFY(abandoned);
        QVERIFY(!c.Connected());
        QVERIFY2(took.elapsed() < DbConnection::defaultConnectTimeoutMs / 2,
                 qPrintable(QString::number(took.elapsed())));
    }
};

QTEST_GUILESS_MAIN(TestConnectionTrust)
#include "tst_connectiontrust.moc"
