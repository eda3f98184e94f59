// Fetching the announced document into data/dok.pdf and handing it to the
// viewer, from the alert's message click.
#include "PeakMemory.h"
#include "PlantedLink.h"
#include "Recorders.h"
#include "TempAppDir.h"
#include "TestDb.h"
#include "db/DbConnection.h"
#include "db/DbQuery.h"
#include "watch/DocumentDisplay.h"

#include <QtTest>

using namespace oz;
using namespace oz::test;

namespace {

// Three times the limit below, so the refusal text in the data rows reads "12 MiB" against "4
// MiB".
constexpr qint64 bigDocument = 12 * 1024 * 1024;
// The LIMIT document is exactly this size and must still be written, so only a document larger
// than the limit is refused.
constexpr qint64 limit = 4 * 1024 * 1024;

} // namespace

// The display with everything around it: a fresh Application directory,
// the recording box and shell, and a session on the test database.
struct Fixture
{
    explicit Fixture(const TestDb& db)
    {
        db.configure(c);
        q.setConnection(&c);
    }
    TempAppDir app;
    RecordingMessageBox box;
    RecordingShell shell;
    DbConnection c;
    DbQuery q;
    // Declared last so that the connection, query, directory, box and shell it refers to are built
    // before it. The constructor body configures the connection and binds the query only after the
    // display exists.
    DocumentDisplay display{c, q, app.appDir(), box, shell};
};

class TestDocumentDisplay : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDb> db;

private slots:
    void initTestCase()
    {
        db = std::make_unique<TestDb>(QStringLiteral("document"));
        // The explicit length keeps the embedded NUL and the bytes after it. A count of 25 also
        // includes the literal's terminating NUL, and show's "found" row builds the same 25 bytes
        // to compare against.
        const QByteArray pdf("%PDF-1.4\n\0binary\xff\n%%EOF\n", 25);
        db->addDocument(23, QStringLiteral("1071990001"), &pdf);
        // Stored without content; show's "no content" row expects an empty file that is still
        // written and opened.
        db->addDocument(23, QStringLiteral("EMPTY"), nullptr);
        const QByteArray second("second");
        db->addDocument(23, QStringLiteral("1071990001"), &second); // a duplicate: first wins
        // A number containing a double quote must still be found, as the "quote in the number" row
        // and the link test check.
        db->addDocument(5, QStringLiteral("a\"b"), &second);
        // Made by the server, so that the test itself never holds them.
        for (const auto& [number, bytes] : {std::pair{"BIG", bigDocument}, {"LIMIT", limit}})
            db->exec(QStringLiteral("INSERT INTO doklady (typ, cislodokladu, obsah) VALUES "
                                    "(23, \"%1\", repeat(\"x\", %2))")
                         .arg(QLatin1String(number))
                         .arg(bytes));
    }

    // First, while the process is small: the peak of its size is the witness.
    void documentOverTheLimitIsRefusedUnread_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("error"); // empty: written
        QTest::newRow("over the limit") << "BIG"
                                        << "Doklad BIG je příliš velký: 12 MiB, nejvýše 4 MiB";
        QTest::newRow("at the limit") << "LIMIT"
                                      << "";
    }
    // Runs in two passes. BIG is expected to throw an Error with the exact text, and LIMIT is
    // expected to go through and be opened.
    void documentOverTheLimitIsRefusedUnread()
    {
        QFETCH(QString, number);
        QFETCH(QString, error);
        Fixture f(*db);
        // The bindings follow Fixture's member order, so the six names must stay in that order.
        auto& [app, box, shell, c, q, display] = f;
        display.setDocumentLimit(limit);
        const qint64 peakBefore = peakKiB();
        try {
            display.show(QStringLiteral("23"), number);
            QVERIFY2(error.isEmpty(), "no error");
        } catch (const Error& e) {
            QCOMPARE(e.text(), error);
        }
        if (error.isEmpty()) {
            QCOMPARE(QFileInfo(display.documentFile()).size(), limit);
            QCOMPARE(shell.opened, QStringList{display.documentFile()});
            return;
        }
        // The client library would hold the row twice while reading it.
        QVERIFY2(peakKiB() - peakBefore < bigDocument / 1024 / 2,
                 qPrintable(QStringLiteral("grew by %1 KiB").arg(peakKiB() - peakBefore)));
        // A refused document leaves no file, no viewer call and no box; the error reaches the
        // caller only as the exception.
        QVERIFY(!QFile::exists(display.documentFile()));
        QVERIFY(shell.opened.isEmpty());
        QVERIFY(box.shown.isEmpty());
    }

    void show_data()
    {
        QTest::addColumn<QString>("typ");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QByteArray>("file"); // expected content; null: no file written
        QTest::addColumn<QString>("message"); // expected message; empty: none
        QTest::newRow("found") << "23"
                               << "1071990001" << QByteArray("%PDF-1.4\n\0binary\xff\n%%EOF\n", 25)
                               << "";
        // A non-null empty array, unlike the null QByteArray() of other rows, so an empty file is
        // expected on disk.
        QTest::newRow("no content") << "23"
                                    << "EMPTY" << QByteArray("") << "";
        // The same number as "found" under type 5 is not found, so the lookup matches on type as
        // well as number.
        QTest::newRow("other type")
            << "5"
            << "1071990001" << QByteArray() << "Doklad 1071990001 nenalezen!";
        QTest::newRow("quote in the number") << "5"
                                             << "a\"b" << QByteArray("second") << "";
        // The message carries the number as it is; the box shows it as plain text.
        QTest::newRow("markup in the number") << "5"
                                              << "<img src=\"/dev/zero\">" << QByteArray()
                                              << "Doklad <img src=\"/dev/zero\"> nenalezen!";
    }
    void show()
    {
        QFETCH(QString, typ);
        QFETCH(QString, number);
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        Fixture f(*db);
        auto& [app, box, shell, c, q, display] = f;
        display.show(typ, number);
        // The path is built here rather than taken from documentFile(), so the test also fixes
        // where the file lands.
        const QString path = app.appDir() + QStringLiteral("data/dok.pdf");
        if (file.isNull()) {
            QVERIFY(!QFile::exists(path));
            QVERIFY(shell.opened.isEmpty());
        } else {
            QCOMPARE(TempAppDir::readBytes(path), file);
            QCOMPARE(shell.opened, QStringList{path});
        }
        QCOMPARE(box.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        if (!message.isEmpty())
            QCOMPARE(box.shown[0].caption, QStringLiteral("Vorna05"));
        if (!file.isNull())
            QVERIFY(!c.Connected()); // a fetch ends the session
        QVERIFY(!q.Active());
    }

    void secondFetchOverwrites()
    {
        Fixture f(*db);
        auto& [app, box, shell, c, q, display] = f;
        QDir().mkpath(app.appDir() + QStringLiteral("data"));
        // A 500-byte file that is already there must be truncated by fetching the empty document.
        // The second show must open the viewer again, so the shell records both calls.
        TempAppDir::writeCp1250(display.documentFile(), QString(500, u'x'));
        display.show(QStringLiteral("23"), QStringLiteral("EMPTY"));
        QCOMPARE(TempAppDir::readBytes(display.documentFile()), QByteArray(""));
        display.show(QStringLiteral("23"), QStringLiteral("EMPTY"));
        QCOMPARE(shell.opened.size(), 2);
    }

    void linkAtTheDocumentFileIsReplaced()
    {
        Fixture f(*db);
        auto& [app, box, shell, c, q, display] = f;
        QDir().mkpath(app.appDir() + QStringLiteral("data"));
        // A link planted at dok.pdf must be replaced itself and not written through. Afterwards
        // the data folder holds only dok.pdf, with no hidden leftover file.
        PlantedLink link(display.documentFile());
        display.show(QStringLiteral("5"), QStringLiteral("a\"b"));
        QCOMPARE(TempAppDir::readBytes(display.documentFile()), QByteArray("second"));
        QVERIFY(link.replaced());
        QVERIFY(link.targetUntouched());
        QCOMPARE(QDir(app.appDir() + QStringLiteral("data")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("dok.pdf")});
    }

    void unreachableServer()
    {
        Fixture f(*db);
        auto& [app, box, shell, c, q, display] = f;
        // Port 1 makes the connection fail. That failure is reported in a box, unlike a failed
        // file write, which throws.
        c.setPort(1);
        display.show("23", "1071990001");
        QCOMPARE(box.texts(), QStringList{QStringLiteral("Chyba připojení k SQL!")});
        QVERIFY(shell.opened.isEmpty());
    }

    void fileCannotBeWritten()
    {
        Fixture f(*db);
        auto& [app, box, shell, c, q, display] = f;
        // A directory at the document's path makes file creation fail, and the viewer is never
        // called.
        QDir().mkpath(display.documentFile()); // a folder where the file should go
        try {
            display.show("23", "1071990001");
            QFAIL("no error");
        } catch (const Error& e) {
            QVERIFY2(e.text().startsWith(QStringLiteral("Cannot create file")),
                     qPrintable(e.text()));
        }
        QVERIFY(shell.opened.isEmpty());
    }
};

// Runs without widgets, because the box and shell are recording objects.
QTEST_GUILESS_MAIN(TestDocumentDisplay)
#include "tst_documentdisplay.moc"
