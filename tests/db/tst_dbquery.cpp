// The data-access layer against a real MariaDB server.
#include "TestDb.h"
#include "db/DbConnection.h"
#include "db/DbError.h"
#include "db/DbQuery.h"
#include "db/SqlText.h"
#include "platform/Cp1250.h"
#include "platform/DateText.h"

#include <QBuffer>
#include <QCollator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <atomic>
#include <future>
#include <optional>
#include <thread>

using namespace oz;
using oz::test::TestDb;

namespace {

// Runs f and returns the text of the Error it throws, or the marker "<no error>" when nothing is
// thrown. The tests compare that result with exact messages, so a call that unexpectedly succeeds
// shows up as a visible mismatch. Exceptions not derived from Error are not caught here and fail
// the test directly.
QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.text();
    }
    return QStringLiteral("<no error>");
}

} // namespace

// The slots run in declaration order and share one database and the connection conn. Tests that
// change the shared tables (sortFollowsRowsReadAnew, openTwiceAndExecute) put them back, because
// later tests count and order the same rows.
class TestDbQuery : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDb> db;
    // Configured once in initTestCase and shared by most tests. Tests connect and disconnect it
    // freely, because a query opened on a disconnected connection connects it again.
    DbConnection conn;

    // Closes the query first because Open on an already open query does not run the statement
    // again. Clears the SQL because add appends a line. Without these two steps the old result, or
    // a two-line statement, would be returned.
    QString connectionId(DbQuery& q)
    {
        q.Close();
        q.SQL().clear();
        q.SQL().add(QStringLiteral("select connection_id()"));
        q.Open();
        return q.field(0).AsString();
    }

private slots:
    void initTestCase()
    {
        // These process-wide date and time formats are what AsString produces in cellRules, for
        // example "05.03.2024 07:08:09".
        FormatSettings::process() = {QStringLiteral("dd.mm.yyyy"), QStringLiteral("hh:nn:ss")};
        // The sort tests expect Czech collation. For example 'čáp' comes after 'Cibule' and before
        // 'dům', because č sorts as its own letter after c.
        QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia));
        db = std::make_unique<TestDb>(QStringLiteral("dbquery"));
        db->configure(conn);
        // Left without rows: fieldKinds needs only the column metadata, and it checks that the
        // result is empty.
        db->exec(QStringLiteral(
            "CREATE TABLE kinds (ti TINYINT, si SMALLINT, mi MEDIUMINT, i INT, y YEAR, "
            "d10 DECIMAL(9,0), bi BIGINT, ui INT UNSIGNED, umi MEDIUMINT UNSIGNED, "
            "d18 DECIMAL(18,0), ubi BIGINT UNSIGNED, f FLOAT, dbl DOUBLE, dec2 DECIMAL(8,2), "
            "dt DATE, tm TIME, dtt DATETIME, ts TIMESTAMP NULL, tb TINYBLOB, b BLOB, "
            "mb MEDIUMBLOB, lb LONGBLOB, tt TINYTEXT, t TEXT, mt MEDIUMTEXT, lt LONGTEXT, "
            "c CHAR(3), vc VARCHAR(10), e ENUM('a','b'), st SET('x','y'))"));
        // Five rows in cp1250; row 2 is NULL in every column but id. The sorting tests derive
        // their expected id lists from these values.
        db->exec(QStringLiteral("CREATE TABLE sorted (id INT PRIMARY KEY, name VARCHAR(20) NULL, "
                                "amount INT NULL, at DATETIME NULL) DEFAULT CHARSET=cp1250"));
        db->exec(QStringLiteral(
            "INSERT INTO sorted VALUES (1,'čáp',30,'2024-01-03 10:00:00'),"
            "(2,NULL,10,NULL),(3,'auto',NULL,'2023-12-31 23:59:59'),"
            "(4,'Cibule',20,'2024-01-01 00:00:00'),(5,'dům',20,'2024-01-02 00:00:00')"));
        // Enough rows for every way through the sort: long alike beginnings,
        // repeats, NULLs, case, "ch" and the Czech letters.
        db->exec(QStringLiteral("CREATE TABLE many (id INT PRIMARY KEY, t VARCHAR(80) NULL, "
                                "n INT NULL) DEFAULT CHARSET=cp1250"));
        // Uses the MariaDB sequence table to make 30000 rows. t is NULL when seq is divisible by
        // 97; otherwise it is the prefix picked by seq % 10 followed by seq % 1000. For example
        // seq 1234 gives elt(5) = 'Cheb ' and 'Cheb 234', and seq 9 picks the empty prefix and
        // gives '9'. n is NULL when seq is divisible by 89; otherwise it is seq % 300, which is 34
        // for seq 1234.
        db->exec(QStringLiteral(
            "INSERT INTO many SELECT seq, if(seq % 97 = 0, NULL, concat(elt(1 + seq % 10, "
            "'Chrudim ', 'Hradec ', 'hradec ', 'Čáslav ', 'Cheb ', 'Ústí ', 'Ústí nad Labem ', "
            "'Ivančice ', 'Společnost s ručením omezeným Dvořák a synové ', ''), seq % 1000)), "
            "if(seq % 89 = 0, NULL, seq % 300) FROM seq_1_to_30000"));
    }

    void cleanupTestCase()
    {
        // The shared connection is closed before the TestDb is released.
        conn.Disconnect();
        db.reset();
    }

    void connectTwiceKeepsTheSession()
    {
        // A second Connect on a connected connection must keep the same server session, which the
        // unchanged connection_id() shows. A second Disconnect must be a harmless no-op.
        DbQuery q;
        q.setConnection(&conn);
        conn.Connect();
        const QString first = connectionId(q);
        conn.Connect();
        QCOMPARE(connectionId(q), first);
        conn.Disconnect();
        QVERIFY(!conn.Connected());
        conn.Disconnect(); // nothing to do, no error
        QVERIFY(!conn.Connected());
        // A query on a disconnected connection reconnects it.
        QVERIFY(connectionId(q) != first);
        QVERIFY(conn.Connected());
    }

    void connectFailures_data()
    {
        // start is the expected beginning of the message and code is the expected error number.
        // 1045 is the server refusing the login; 2002 is the client finding no server at the
        // address.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("noServer");
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("code");
        QTest::newRow("refused login")
            << "oz"
            << "wrong" << false << "SQL Error: Access denied for user 'oz'" << 1045;
        QTest::newRow("nothing listening")
            << "oz"
            << "ozheslo" << true << "SQL Error: Can't connect to server on" << 2002;
    }
    void connectFailures()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, noServer);
        QFETCH(QString, start);
        QFETCH(int, code);
        DbConnection c;
        db->configure(c);
        c.setUser(user);
        c.setPassword(password);
        if (noServer)
            c.setPort(1); // nothing listens on port 1
        try {
            c.Connect();
            QFAIL("connect should fail");
        } catch (const DbError& e) {
            QVERIFY2(e.text().startsWith(start), qPrintable(e.text()));
            QCOMPARE(e.code(), code);
        }
        QVERIFY(!c.Connected());
    }

    void portZeroMeans3306_data()
    {
        // Only the port setting is checked, so no connection is made: 0 is reported as 3306 and
        // any other value is reported as it is.
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("serverPort");
        QTest::newRow("zero") << 0 << 3306;
        QTest::newRow("3306") << 3306 << 3306;
        QTest::newRow("another") << 3307 << 3307;
    }

    void portZeroMeans3306()
    {
        QFETCH(int, port);
        QFETCH(int, serverPort);
        DbConnection c;
        c.setPort(port);
        QCOMPARE(c.serverPort(), serverPort);
    }

    void connectsToTheServerPort()
    {
        // A listener on a port the system picks, hanging up at once: the
        // attempt must reach it.
        std::promise<quint16> listening;
        std::atomic<bool> accepted{false};
        // The listener runs on its own thread and blocks in waitForNewConnection, so it can accept
        // while the main thread is inside Connect. The promise hands over the chosen port, or 0
        // when listen failed, before the connection attempt starts.
        std::thread peer([&] {
            QTcpServer listener;
            const bool ok = listener.listen(QHostAddress::LocalHost, 0);
            listening.set_value(ok ? listener.serverPort() : 0);
            if (ok && listener.waitForNewConnection(30000)) {
                accepted = true;
                // Deleting the accepted socket hangs up before any greeting is sent, so Connect
                // must fail with an SQL Error. accepted proves the attempt reached this port and
                // not another.
                delete listener.nextPendingConnection();
            }
        });
        const quint16 port = listening.get_future().get();
        if (port == 0) {
            peer.join();
            QFAIL("no listener on a free port");
        }
        DbConnection c;
        db->configure(c);
        c.setPort(port);
        // The three-second timeout keeps the attempt short if the hang-up is missed.
        c.setProperties({QStringLiteral("timeout=3")});
        const QString error = errorOf([&] { c.Connect(); });
        // Joined before the checks, so accepted has its final value when it is read.
        peer.join();
        QVERIFY2(error.startsWith(QStringLiteral("SQL Error: ")), qPrintable(error));
        QVERIFY(accepted);
    }

    void compressOption()
    {
        DbConnection c;
        db->configure(c);
        // Both the property names and their values are matched without regard to case, as
        // "COMPRESS=Yes" and later "Compress=no" show. FieldByName is also case-insensitive
        // ("Value" and "value").
        c.setProperties({QStringLiteral("Codepage=cp1250"), QStringLiteral("COMPRESS=Yes")});
        DbQuery q;
        q.setConnection(&c);
        q.SQL().add(QStringLiteral("SHOW SESSION STATUS LIKE 'Compression'"));
        q.Open();
        QCOMPARE(q.FieldByName(QStringLiteral("Value")).AsString(), QStringLiteral("ON"));
        // Disconnect closes q too. The next Open therefore reconnects with the new properties and
        // runs the statement again, and the server reports OFF.
        c.Disconnect();
        c.setProperties({QStringLiteral("Codepage=cp1250"), QStringLiteral("Compress=no")});
        q.Open();
        QCOMPARE(q.FieldByName(QStringLiteral("value")).AsString(), QStringLiteral("OFF"));
    }

    void statementChecks_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("error");
        // An empty error column means the statement must open. Text made only of blanks, line
        // breaks and a semicolon counts as empty. A semicolon inside single or double quotes, or
        // after an escaped quote, does not split the statement, and one trailing semicolon is
        // allowed. A statement that returns no rows is rejected by Open.
        QTest::newRow("empty") << ""
                               << "SQL Query is empty";
        QTest::newRow("blank lines") << "  \r\n ;"
                                     << "SQL Query is empty";
        QTest::newRow("two statements") << "select 1; select 2"
                                        << "Cannot execute more then one query";
        QTest::newRow("semicolon in double quotes") << "select \"a;b\""
                                                    << "";
        QTest::newRow("semicolon in single quotes") << "select 'a;b'"
                                                    << "";
        QTest::newRow("escaped quote then semicolon") << "select \"a\\\";b\""
                                                      << "";
        QTest::newRow("trailing semicolon") << "select 1;"
                                            << "";
        QTest::newRow("no rows") << "set @x = 1"
                                 << "Can not open a Resultset";
        QTest::newRow("server rejects")
            << "select * from missing_table"
            << QString("SQL Error: Table 't_dbquery.missing_table' doesn't exist");
    }
    void statementChecks()
    {
        QFETCH(QString, sql);
        QFETCH(QString, error);
        DbQuery q;
        q.setConnection(&conn);
        q.SQL().setText(sql);
        QCOMPARE(errorOf([&] { q.Open(); }), error.isEmpty() ? "<no error>" : error);
        // The query is active only when Open succeeded.
        QCOMPARE(q.Active(), error.isEmpty());
    }

    void noConnection()
    {
        DbQuery q;
        q.SQL().add(QStringLiteral("select 1"));
        // Both Open and Execute refuse to run before any statement reaches a server when no
        // connection is assigned.
        QCOMPARE(errorOf([&] { q.Open(); }),
                 QStringLiteral("Database connection component is not assigned"));
        QCOMPARE(errorOf([&] { q.Execute(); }),
                 QStringLiteral("Database connection component is not assigned"));
    }

    void serverErrorKeepsTheSession()
    {
        DbQuery q;
        q.setConnection(&conn);
        const QString id = connectionId(q);
        q.SQL().setText(QStringLiteral("update nothing set x = 1"));
        // The server rejects the statement, but the connection stays up and keeps the same session
        // id.
        QVERIFY(errorOf([&] { q.Execute(); }).startsWith(QStringLiteral("SQL Error: ")));
        QVERIFY(conn.Connected());
        QCOMPARE(connectionId(q), id);
    }

    void fieldKinds()
    {
        DbQuery q;
        q.setConnection(&conn);
        q.SQL().add(QStringLiteral("select * from kinds"));
        q.Open();
        // The kind follows the column type's range. DECIMAL(9,0) counts as Integer and
        // DECIMAL(18,0) as LargeInt. Unsigned INT and MEDIUMINT move up to LargeInt, and BIGINT
        // UNSIGNED moves to Decimal. A DECIMAL with a scale counts as Float, and ENUM and SET
        // count as Text.
        const QList<QPair<QString, FieldKind>> expected = {
            {"ti", FieldKind::Integer},   {"si", FieldKind::Integer},
            {"mi", FieldKind::Integer},   {"i", FieldKind::Integer},
            {"y", FieldKind::Integer},    {"d10", FieldKind::Integer},
            {"bi", FieldKind::LargeInt},  {"ui", FieldKind::LargeInt},
            {"umi", FieldKind::LargeInt}, {"d18", FieldKind::LargeInt},
            {"ubi", FieldKind::Decimal},  {"f", FieldKind::Float},
            {"dbl", FieldKind::Float},    {"dec2", FieldKind::Float},
            {"dt", FieldKind::Date},      {"tm", FieldKind::Time},
            {"dtt", FieldKind::DateTime}, {"ts", FieldKind::DateTime},
            {"tb", FieldKind::Blob},      {"b", FieldKind::Blob},
            {"mb", FieldKind::Blob},      {"lb", FieldKind::Blob},
            {"tt", FieldKind::TextBlob},  {"t", FieldKind::TextBlob},
            {"mt", FieldKind::TextBlob},  {"lt", FieldKind::TextBlob},
            {"c", FieldKind::Text},       {"vc", FieldKind::Text},
            {"e", FieldKind::Text},       {"st", FieldKind::Text},
        };
        // All 30 columns of the table, with none dropped or added.
        QCOMPARE(q.fieldCount(), int(expected.size()));
        for (const auto& [name, kind] : expected)
            QVERIFY2(q.FieldByName(name).kind() == kind, qPrintable(name));
        QVERIFY(q.IsEmpty());
        QCOMPARE(q.RecordCount(), 0);
    }

    void fieldNotFound()
    {
        DbQuery q;
        q.setConnection(&conn);
        q.SQL().add(QStringLiteral("select 1 as a"));
        q.Open();
        // The message gains the query's object name as a prefix once it has one. The lookup itself
        // ignores case, so "A" finds the column "a".
        QCOMPARE(errorOf([&] { q.FieldByName(QStringLiteral("b")); }),
                 QStringLiteral("Field 'b' not found"));
        q.setObjectName(QStringLiteral("ZMysqlQuery1"));
        QCOMPARE(errorOf([&] { q.FieldByName(QStringLiteral("b")); }),
                 QStringLiteral("ZMysqlQuery1: Field 'b' not found"));
        QCOMPARE(q.FieldByName(QStringLiteral("A")).AsInteger(), 1);
    }

    void cellRules_data()
    {
        QTest::addColumn<QString>("expr");
        QTest::addColumn<bool>("isNull");
        QTest::addColumn<QString>("asString");
        QTest::addColumn<QString>("displayText");
        // Zero dates are read as NULL. AsString leaves out the time when it is exactly midnight,
        // while DisplayText always follows the display format set on the field, so a plain date
        // shows " 00:00" appended.
        QTest::newRow("zero datetime") << "cast('0000-00-00 00:00:00' as datetime)" << true << ""
                                       << "";
        QTest::newRow("zero date") << "cast('0000-00-00' as date)" << true << ""
                                   << "";
        QTest::newRow("midnight") << "cast('2024-03-05 00:00:00' as datetime)" << false
                                  << "05.03.2024"
                                  << "05.03.2024 00:00";
        QTest::newRow("with time")
            << "cast('2024-03-05 07:08:09' as datetime)" << false << "05.03.2024 07:08:09"
            << "05.03.2024 07:08";
        QTest::newRow("date") << "cast('2024-12-31' as date)" << false << "31.12.2024"
                              << "31.12.2024 00:00";
        QTest::newRow("null") << "null" << true << ""
                              << "";
        QTest::newRow("integer") << "cast(-42 as signed)" << false << "-42"
                                 << "-42";
        QTest::newRow("czech text") << "'Žluťoučký kůň'" << false << "Žluťoučký kůň"
                                    << "Žluťoučký kůň";
    }
    void cellRules()
    {
        QFETCH(QString, expr);
        QFETCH(bool, isNull);
        QFETCH(QString, asString);
        QFETCH(QString, displayText);
        DbQuery q;
        q.setConnection(&conn);
        // Both queries share conn's session, so the emptied sql_mode set by mode applies to q's
        // select. The casts are then evaluated with no mode rules of the server.
        conn.Connect();
        DbQuery mode;
        mode.setConnection(&conn);
        mode.SQL().add(QStringLiteral("set sql_mode=\"\""));
        mode.Execute();
        q.SQL().add(QStringLiteral("select %1 as v").arg(expr));
        q.Open();
        DbField& f = q.FieldByName(QStringLiteral("v"));
        f.setDisplayFormat(QStringLiteral("dd.mm.yyyy hh:nn"));
        QCOMPARE(f.IsNull(), isNull);
        QCOMPARE(f.AsString(), asString);
        QCOMPARE(f.DisplayText(), displayText);
        // A NULL cell, including a zero date, reads as 0 and as zeroDateTime().
        if (isNull) {
            QCOMPARE(f.AsInteger(), 0);
            QCOMPARE(f.AsDateTime(), zeroDateTime());
        }
    }

    void sortingAndBookmarks()
    {
        DbQuery q;
        q.setConnection(&conn);
        q.SQL().add(QStringLiteral("select * from sorted order by id"));
        q.Open();
        const auto ids = [&] {
            QStringList out;
            for (q.First(); !q.Eof(); q.Next())
                out << q.FieldByName(QStringLiteral("id")).AsString();
            return out.join(u',');
        };
        // RecNo counts from 1, so under ORDER BY id record 3 is id 3, and its bookmark is 3 as
        // well.
        q.setRecNo(3); // id 3
        const BookmarkId b3 = q.Bookmark();
        QCOMPARE(b3, 3);

        QSignalSpy rows(&q, &DbQuery::rowsReordered);
        q.setRecNo(3);
        // Sorting keeps the current row and emits rowsReordered once. A NULL name sorts first
        // ascending; then come 'auto', 'Cibule', 'čáp' and 'dům' in Czech order.
        q.setSortedFields(QStringLiteral("name"));
        QCOMPARE(rows.count(), 1);
        QCOMPARE(q.FieldByName(QStringLiteral("id")).AsInteger(), 3); // row stays current
        QCOMPARE(ids(), QStringLiteral("2,3,4,1,5"));                 // NULL first, locale order
        q.setSortedFields(QStringLiteral("name DESC"));
        QCOMPARE(ids(), QStringLiteral("5,1,4,3,2"));
        // "0" names the first column, id. Amount sorts NULL (id 3) first and then 10 (id 2). The
        // two rows with 20 are ordered by id descending, which gives 5 before 4, and then 30 (id
        // 1).
        q.setSortedFields(QStringLiteral("amount; 0 desc"));
        QCOMPARE(ids(), QStringLiteral("3,2,5,4,1"));
        q.setSortedFields(QStringLiteral("at"));
        QCOMPARE(ids(), QStringLiteral("2,3,4,5,1"));
        q.GotoBookmark(b3);
        QCOMPARE(q.FieldByName(QStringLiteral("id")).AsInteger(), 3);
        // The bookmark finds id 3 by identity. Its record number is its position in the current
        // order by at: NULL (id 2) first, then id 3 with the earliest date.
        QCOMPARE(q.RecNo(), 2);
        // An empty sort string restores the order the rows were delivered in.
        q.setSortedFields(QString());
        QCOMPARE(ids(), QStringLiteral("1,2,3,4,5"));
        // There is no sixth row, and both an unknown field and an unknown direction word are
        // rejected with exact messages.
        QCOMPARE(errorOf([&] { q.GotoBookmark(6); }), QStringLiteral("Bookmark was not found"));
        QCOMPARE(errorOf([&] { q.setSortedFields(QStringLiteral("nope")); }),
                 QStringLiteral("Field 'nope' not found"));
        QCOMPARE(errorOf([&] { q.setSortedFields(QStringLiteral("name up")); }),
                 QStringLiteral("Incorrect symbol in field list \"up\"."));
    }

    void sortAppliesAtOpenAndRefresh()
    {
        DbQuery q;
        q.setConnection(&conn);
        // A sort set before the statement runs is applied when it opens, and it still holds after
        // Refresh re-reads the rows.
        q.setSortedFields(QStringLiteral("id desc"));
        q.SQL().add(QStringLiteral("select id from sorted"));
        q.Open();
        QCOMPARE(q.FieldByName(QStringLiteral("id")).AsInteger(), 5);
        q.Refresh();
        QCOMPARE(q.FieldByName(QStringLiteral("id")).AsInteger(), 5);
    }

    // The order of a sort against QCollator comparing the rows pair by pair
    // in a stable sort: NULL first ascending, equal rows in delivery order.
    void sortOrdersAsTheCollator_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QStringList>("keys"); // column, "-" before it for descending
        QTest::addColumn<QString>("locale");
        QTest::newRow("text") << "t" << QStringList{"t"} << "cs_CZ";
        QTest::newRow("text descending") << "t DESC" << QStringList{"-t"} << "cs_CZ";
        QTest::newRow("text, number descending")
            << "t, n desc" << QStringList{"t", "-n"} << "cs_CZ";
        QTest::newRow("number, text descending")
            << "n; t desc" << QStringList{"n", "-t"} << "cs_CZ";
        QTest::newRow("text in the C locale") << "t" << QStringList{"t"} << "C";
    }

    void sortOrdersAsTheCollator()
    {
        QFETCH(QString, fields);
        QFETCH(QStringList, keys);
        QFETCH(QString, locale);
        // The default locale decides the order. The scope guard puts Czech back even when QFAIL
        // returns early from this slot.
        QLocale::setDefault(QLocale(locale));
        const auto czech =
            qScopeGuard([] { QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia)); });
        DbQuery q;
        q.setConnection(&conn);
        q.SQL().add(QStringLiteral("select id, t, n from many"));
        q.Open();
        struct Row
        {
            int id;
            std::optional<QString> t;
            std::optional<int> n;
        };
        std::vector<Row> rows;
        for (q.First(); !q.Eof(); q.Next()) {
            const DbField& t = q.FieldByName(QStringLiteral("t"));
            const DbField& n = q.FieldByName(QStringLiteral("n"));
            rows.push_back({q.FieldByName(QStringLiteral("id")).AsInteger(),
                            t.IsNull() ? std::nullopt : std::optional(t.AsString()),
                            n.IsNull() ? std::nullopt : std::optional(n.AsInteger())});
        }
        QCOMPARE(rows.size(), size_t(30000));
        QCollator collator{QLocale()};
        // Case-sensitive, so 'Hradec' and 'hradec' are not treated as equal and must land in the
        // collator's order.
        collator.setCaseSensitivity(Qt::CaseSensitive);
        const auto compare = [&](const Row& a, const Row& b, const QString& key) {
            // Returns -1 when only a is NULL, so NULL comes first ascending. A "-" key inverts the
            // result, so NULLs come last descending. A key ending in 't' compares t, and every
            // other key compares n.
            const auto nulls = [](bool x, bool y) { return x == y ? 0 : (x ? -1 : 1); };
            if (key.endsWith(u't'))
                return a.t && b.t ? collator.compare(*a.t, *b.t) : nulls(!a.t, !b.t);
            return a.n && b.n ? (*a.n < *b.n ? -1 : (*b.n < *a.n ? 1 : 0)) : nulls(!a.n, !b.n);
        };
        std::vector<Row> expected = rows;
        // A stable sort keeps rows that compare equal on every key in delivery order, which is the
        // order the layer must also keep.
        std::stable_sort(expected.begin(), expected.end(), [&](const Row& a, const Row& b) {
            for (const QString& key : keys) {
                const int c = compare(a, b, key);
                if (c != 0)
                    return key.startsWith(u'-') ? c > 0 : c < 0;
            }
            return false;
        });

        q.setSortedFields(fields);
        int pos = 0;
        for (q.First(); !q.Eof(); q.Next(), ++pos) {
            const int id = q.FieldByName(QStringLiteral("id")).AsInteger();
            // Stops at the first position that differs and reports the ids and the expected row's
            // text.
            if (id != expected[size_t(pos)].id)
                QFAIL(qPrintable(QStringLiteral("at %1: id %2, expected %3 (%4)")
                                     .arg(pos)
                                     .arg(id)
                                     .arg(expected[size_t(pos)].id)
                                     .arg(expected[size_t(pos)].t.value_or("NULL"))));
        }
        QCOMPARE(pos, 30000);
    }

    // A sort is worked out once per result: rows read anew are sorted anew.
    void sortFollowsRowsReadAnew()
    {
        DbQuery q;
        q.setConnection(&conn);
        q.SQL().add(QStringLiteral("select * from sorted order by id"));
        q.Open();
        const auto ids = [&] {
            QStringList out;
            for (q.First(); !q.Eof(); q.Next())
                out << q.FieldByName(QStringLiteral("id")).AsString();
            return out.join(u',');
        };
        q.setSortedFields(QStringLiteral("name"));
        QCOMPARE(ids(), QStringLiteral("2,3,4,1,5"));
        // Puts id 5 back to 'dům' even if a check fails, because later tests rely on the original
        // name.
        const auto restore = qScopeGuard(
            [&] { db->exec(QStringLiteral("UPDATE sorted SET name = 'dům' WHERE id = 5")); });
        db->exec(QStringLiteral("UPDATE sorted SET name = 'ábel' WHERE id = 5"));
        q.Refresh();
        // Refresh sorts the new values again: 'ábel' now comes right after the NULL row and before
        // 'auto', since á differs from a only by its accent and b precedes u.
        QCOMPARE(ids(), QStringLiteral("2,5,3,4,1"));
        q.setSortedFields(QStringLiteral("name desc"));
        QCOMPARE(ids(), QStringLiteral("1,4,3,5,2"));
        db->exec(QStringLiteral("UPDATE sorted SET name = 'žába' WHERE id = 5"));
        q.Close();
        q.Open();
        // Close and Open keep the sort "name desc", and the new 'žába' sorts last in Czech, so it
        // leads descending.
        QCOMPARE(ids(), QStringLiteral("5,1,4,3,2"));
    }

    void refreshKeepsTheRow()
    {
        db->exec(QStringLiteral("CREATE TABLE r (id INT PRIMARY KEY, v VARCHAR(10), b BLOB)"));
        db->exec(QStringLiteral("INSERT INTO r VALUES (1,'a','x'),(2,'b','y'),(3,'c','z')"));
        DbQuery q;
        q.setConnection(&conn);
        q.SQL().add(QStringLiteral("select * from r order by id"));
        q.Open();
        q.setRecNo(2);
        // The display format set here is checked after Refresh, to show that the field's settings
        // survive it.
        q.FieldByName(QStringLiteral("id")).setDisplayFormat(QStringLiteral("keep"));
        // A new first row and a changed blob: the row is found by its other values.
        db->exec(QStringLiteral("INSERT INTO r VALUES (0,'first','w')"));
        db->exec(QStringLiteral("UPDATE r SET b = 'changed' WHERE id = 2"));
        q.Refresh();
        QCOMPARE(q.FieldByName(QStringLiteral("id")).AsInteger(), 2);
        // The new id 0 takes record 1, so the row found again, id 2, moves from record 2 to record
        // 3.
        QCOMPARE(q.RecNo(), 3);
        QCOMPARE(q.FieldByName(QStringLiteral("id")).DisplayFormat(), QStringLiteral("keep"));
        // The row changed: the first row becomes current.
        db->exec(QStringLiteral("UPDATE r SET v = 'B' WHERE id = 2"));
        q.Refresh();
        QCOMPARE(q.RecNo(), 1);
        QCOMPARE(q.FieldByName(QStringLiteral("id")).AsInteger(), 0);
    }

    void openTwiceAndExecute()
    {
        DbQuery q;
        q.setConnection(&conn);
        q.SQL().add(QStringLiteral("select count(*) from sorted"));
        q.Open();
        db->exec(QStringLiteral("INSERT INTO sorted VALUES (6,'x',1,NULL)"));
        q.Open(); // already open: not run again
        QCOMPARE(q.field(0).AsInteger(), 5);
        q.Execute(); // closes first, runs, stays closed
        QVERIFY(!q.Active());
        q.Open();
        QCOMPARE(q.field(0).AsInteger(), 6);
        // Puts sorted back to its five rows.
        db->exec(QStringLiteral("DELETE FROM sorted WHERE id = 6"));
    }

    void disconnectClosesBoundQueries()
    {
        DbQuery a, b;
        a.setConnection(&conn);
        b.setConnection(&conn);
        a.SQL().add(QStringLiteral("select 1"));
        b.SQL().add(QStringLiteral("select 2"));
        a.Open();
        b.Open();
        QSignalSpy spy(&b, &DbQuery::rowsChanged);
        // Disconnect closes every query bound to the connection. b reports it once through
        // rowsChanged.
        conn.Disconnect();
        QVERIFY(!a.Active());
        QVERIFY(!b.Active());
        QCOMPARE(spy.count(), 1);
    }

    void blobs()
    {
        db->exec(QStringLiteral("CREATE TABLE blobs (id INT, obsah LONGBLOB)"));
        // The bytes include 00 and FF, so the stream must carry the whole value and not stop at a
        // zero byte. The NULL row must write nothing.
        db->exec(QStringLiteral("INSERT INTO blobs VALUES (1, X'25504446000102FF00'), (2, NULL)"));
        DbQuery q;
        q.setConnection(&conn);
        q.SQL().add(QStringLiteral("select obsah from blobs order by id"));
        q.Open();
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        q.FieldByName(QStringLiteral("obsah")).SaveToStream(out);
        QCOMPARE(out.data(), QByteArray::fromHex("25504446000102FF00"));
        q.Next();
        QBuffer empty;
        empty.open(QIODevice::WriteOnly);
        q.FieldByName(QStringLiteral("obsah")).SaveToStream(empty);
        QVERIFY(empty.data().isEmpty());
        QVERIFY(q.FieldByName(QStringLiteral("obsah")).IsNull());
    }

    void cp1250RoundTripAndEscaping()
    {
        const QString czech = QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy ŠŤŽ");
        // Double quote, backslash, single quote and semicolon: SqlText::quoted must escape them so
        // that the insert runs as one statement and reads back unchanged.
        const QString nasty = QStringLiteral("a\"b\\c'd;e");
        db->exec(
            QStringLiteral("CREATE TABLE texts (id INT, v VARCHAR(80)) DEFAULT CHARSET=cp1250"));
        DbQuery q;
        q.setConnection(&conn);
        q.SQL().add(QStringLiteral("insert into texts values (1, %1), (2, %2)")
                        .arg(SqlText::quoted(czech), SqlText::quoted(nasty)));
        q.Execute();
        q.SQL().setText(QStringLiteral("select v, hex(v) as h from texts order by id"));
        q.Open();
        QCOMPARE(q.FieldByName(QStringLiteral("v")).AsString(), czech);
        const QByteArray expected = Cp1250::encode(czech);
        // hex(v) shows the bytes the server stored. They must equal the Windows-1250 encoding of
        // the text, not just read back equal.
        QCOMPARE(q.FieldByName(QStringLiteral("h")).AsString().toLatin1(),
                 expected.toHex().toUpper());
        q.Next();
        QCOMPARE(q.FieldByName(QStringLiteral("v")).AsString(), nasty);
        // quoted wraps its text in double quotes.
        QCOMPARE(SqlText::quoted(QStringLiteral("1071990001")), QStringLiteral("\"1071990001\""));
    }

    void showColumnsCountsColumns()
    {
        DbQuery q;
        q.setConnection(&conn);
        q.SQL().add(QStringLiteral("SHOW COLUMNS FROM historiem"));
        q.Open();
        // SHOW COLUMNS returns one row per column, so RecordCount equals the table's column count,
        // 10 for historiem.
        QCOMPARE(q.RecordCount(), 10);
    }

    void saveToFile()
    {
        QTemporaryDir dir;
        DbQuery q;
        q.SQL().add(QStringLiteral("select * from oznamky where avizovano is null"));
        q.SQL().add(QStringLiteral("and"));
        q.SQL().add(QStringLiteral("((propc in (\"12\")))"));
        // No connection is needed. Each line, including the last, is written followed by CR LF.
        q.SQL().SaveToFile(dir.filePath(QStringLiteral("dotaz.txt")));
        QFile f(dir.filePath(QStringLiteral("dotaz.txt")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("select * from oznamky where avizovano is null\r\nand\r\n"
                                         "((propc in (\"12\")))\r\n"));
    }
};

// Builds main with a QCoreApplication and no GUI, then runs every private slot of TestDbQuery in
// order.
QTEST_GUILESS_MAIN(TestDbQuery)
#include "tst_dbquery.moc"
