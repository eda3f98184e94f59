// The overview against the real server: the six selections and their
// stamps, the grid's colours, sorting and selection, marking, the note
// popup, and opening or merging documents (with the real pdftk).
#include "HostTools.h"
#include "PeakMemory.h"
#include "PlantedLink.h"
#include "Recorders.h"
#include "TcpProxy.h"
#include "TempAppDir.h"
#include "TestDb.h"
#include "db/DbError.h"
#include "overview/DocumentOpener.h"
#include "overview/NotePopup.h"
#include "overview/NoticeGrid.h"
#include "overview/NoticeModel.h"
#include "overview/OverviewCommands.h"
#include "overview/OverviewWindow.h"
#include "platform/ErrorReporter.h"
#include "report/NoticeReport.h"
#include "ui/WindowPlacementStorage.h"
#include "watch/WatchSettings.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QSlider>
#include <QtTest>

using namespace oz;
using namespace oz::test;

namespace {

// Fixed answers for WatchSettings. pcs is a field so noAddressNoCommand can set it to 0 and put it
// back; the object lives through every test.
struct Settings : WatchSettings
{
    QString dealers = QStringLiteral("0"), branch = QStringLiteral("0"), pcs = QStringLiteral("12");
    QString dealerText() const override { return dealers; }
    QString branchText() const override { return branch; }
    QString pcText() const override { return pcs; }
    bool soundOn() const override { return true; }
    QString intervalText() const override { return QStringLiteral("60"); }
};

// A PDF of `pages` pages, each saying "<name> page <n>".
QByteArray pdf(const QString& name, int pages)
{
    // The temporary file supplies a name that QPdfWriter writes to. The inner scope destroys the
    // painter, then the writer, which finishes the PDF before it is read back from the start of
    // the open handle.
    QTemporaryFile f;
    f.open();
    {
        QPdfWriter w(f.fileName());
        QPainter p(&w);
        for (int i = 1; i <= pages; ++i) {
            if (i > 1)
                w.newPage();
            p.setFont(QFont(QStringLiteral("Tahoma"), 24));
            p.drawText(QPointF(500, 1000), QStringLiteral("%1 page %2").arg(name).arg(i));
        }
    }
    f.seek(0);
    return f.readAll();
}

// Whether a label looks exactly as a label that takes its text as plain
// text would, in the same place.
bool drawnAsPlainText(QLabel& label)
{
    // The plain twin has the same parent, and so the same palette and style. Any difference in the
    // grabbed images means the original label rendered its text as markup.
    QLabel plain(label.parentWidget());
    plain.setGeometry(label.geometry());
    plain.setFont(label.font());
    plain.setStyleSheet(label.styleSheet());
    plain.setWordWrap(label.wordWrap());
    plain.setAlignment(label.alignment());
    plain.setTextFormat(Qt::PlainText);
    plain.setText(label.text());
    return label.grab().toImage() == plain.grab().toImage();
}

QString run(const QString& program, const QStringList& args)
{
    // Each argument is passed through hostPath before the tool runs. The run is allowed 60
    // seconds, and its standard output comes back as trimmed UTF-8.
    QStringList hostArgs;
    for (const QString& a : args)
        hostArgs << oz::test::hostPath(a);
    QByteArray out;
    oz::test::runHostTool(program, hostArgs, &out, 60000);
    return QString::fromUtf8(out).trimmed();
}

} // namespace

class TestOverview : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDb> db;
    // The main connection is shared by the window. init configures it again each time because
    // markingToldWhenTheServerStaysAway points it at a proxy port.
    DbConnection main;
    Settings settings;
    RecordingMessageBox box;
    RecordingShell shell;
    SystemProcesses realProcesses;
    RecordingProcesses fakeProcesses;
    // The real processes are the default; mergeProgramFails switches to the recording fake, and
    // init switches back.
    Processes* processes = &realProcesses;
    qint64 documentLimit = 0; // 0: the build's
    // Every stamp the tests expect, 2024-03-05 10:00:00, comes from this clock.
    MockClock clock{QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0))};
    std::unique_ptr<TempAppDir> app;
    std::unique_ptr<WindowPlacementStorage> storage;
    std::unique_ptr<ErrorReporter> errors;
    std::unique_ptr<NotePopup> popup;
    std::unique_ptr<OverviewWindow> w;
    // Each print adds its rows here, so printed.size() counts the prints.
    QList<QVector<NoticeRow>> printed;
    QMap<QString, int> ids;

    NoticeGrid& grid() { return w->grid(); }
    NoticeModel& model() { return grid().noticeModel(); }

    void open(Selection s)
    {
        // open fails the test if prepareOverview refuses. Processing events lets the grid lay
        // itself out before visualRect and simulated clicks use its geometry.
        QVERIFY(prepareOverview(s, *w, settings, main, clock));
        w->show();
        QCoreApplication::processEvents();
        QVERIFY(w->list().Active());
    }
    QStringList listed()
    {
        QStringList out;
        for (int r = 0; r < model().rowCount(); ++r)
            out << model().index(r, 2).data().toString();
        return out;
    }
    int rowOf(const QString& doklad) { return listed().indexOf(doklad); }
    QString value(const QString& column, const QString& doklad)
    {
        // ifnull turns NULL into the text NULL, so a cleared stamp is told apart from an empty
        // string.
        return db->scalar(
            QStringLiteral("select ifnull(%1, 'NULL') from oznamky where doklad = '%2'")
                .arg(column, doklad));
    }
    void clickRow(int row, Qt::KeyboardModifiers mods = {})
    {
        // Clicks go to the centre of the doklad cell in the viewport, where mouse events are
        // delivered.
        const QRect r = grid().visualRect(model().index(row, 2));
        QTest::mouseClick(grid().viewport(), Qt::LeftButton, mods, r.center());
    }
    QStringList selectedDoklady()
    {
        QStringList out;
        for (BookmarkId b : grid().selectedRows())
            out << model().index(w->list().positionOf(b), 2).data().toString();
        return out;
    }

private slots:
    void initTestCase()
    {
        // The Czech locale drives both the sorting by the Czech alphabet in sortingToggles and the
        // dd.MM.yyyy HH:mm texts.
        QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia));
        db = std::make_unique<TestDb>(QStringLiteral("overview"));
        db->configure(main);
    }

    void init()
    {
        db->configure(main);
        // Both tables are emptied and refilled for each test, so every test starts from the same
        // six notices.
        db->exec(QStringLiteral("DELETE FROM oznamky"));
        db->exec(QStringLiteral("DELETE FROM doklady"));
        const auto add = [&](const char* doklad, int typ, const char* sent, const char* announced,
                             const char* seen, const char* note, const char* firma,
                             const char* pc = "12") {
            TestDb::Notice n;
            n.doklad = QString::fromLatin1(doklad);
            n.typ = typ;
            n.odeslano = QString::fromLatin1(sent);
            n.avizovano = QString::fromLatin1(announced);
            n.vzatooznamky = QString::fromLatin1(seen);
            n.poznamka = QString::fromUtf8(note);
            n.firma = QString::fromUtf8(firma);
            n.propc = QString::fromLatin1(pc);
            ids[n.doklad] = db->addNotice(n);
        };
        // Against the clock at 2024-03-05 10:00, A was sent two hours ago and unseen. B was seen
        // with a note, C is of another type, and D has no document. E belongs to PC 99, and F is a
        // month old and was already announced.
        add("A", 23, "2024-03-05 08:00:00", "", "", "", "Žďár");
        add("B", 23, "2024-03-03 09:00:00", "2024-03-03 09:05:00", "2024-03-04 10:00:00",
            "Poznámka B", "Auto");
        add("C", 5, "2024-02-20 12:00:00", "", "", "", "Čáp");
        add("D", 23, "2024-03-04 12:00:00", "", "", "", "Bez dokladu");
        add("E", 23, "2024-03-05 07:00:00", "", "", "", "Cizí", "99");
        add("F", 23, "2024-02-05 00:00:00", "2024-02-05 01:00:00", "", "", "Kovo");
        const QByteArray a = pdf("A", 1), b = pdf("B", 2), c = pdf("C", 1), order = pdf("OA", 1);
        db->addDocument(23, "A", &a, "OA");
        db->addDocument(23, "B", &b, "OB");
        db->addDocument(5, "C", &c);
        // C's second document row is why C is listed twice in the expectations.
        db->addDocument(5, "C", &c); // listed twice
        db->addDocument(23, "E", &a);
        // F has a document row without content; opening it writes an empty file, and merging skips
        // it.
        db->addDocument(23, "F", nullptr);
        // OA, stored as type 2, is A's order document; B names OB, which is never stored.
        db->addDocument(2, "OA", &order);

        app = std::make_unique<TempAppDir>();
        // The application folder becomes the working directory; mergeDocuments checks it is still
        // so after a merge.
        QDir::setCurrent(app->appDir());
        storage = std::make_unique<WindowPlacementStorage>(app->programIni(), "TForm1");
        errors = std::make_unique<ErrorReporter>(box, QStringLiteral("oznamky"));
        popup = std::make_unique<NotePopup>(*storage, *errors);
        box.shown.clear();
        shell.opened.clear();
        printed.clear();
        processes = &realProcesses;
        documentLimit = 0;
        w = std::make_unique<OverviewWindow>(OverviewWindow::Env{
            main, *errors, clock, *popup,
            [this](OverviewWindow& o) {
                // The factory reads processes and documentLimit when it runs, so a test that sets
                // them before the documents are opened gets that process runner and that limit.
                auto opener = std::make_unique<DocumentOpener>(
                    DocumentOpener::Env{o.ownConnection(), o.list(), o.grid(), *popup,
                                        app->appDir(), box, shell, *processes, clock});
                if (documentLimit)
                    opener->setDocumentLimit(documentLimit);
                return opener;
            },
            [this](const QVector<NoticeRow>& rows) { printed << rows; }});
    }

    void cleanup()
    {
        // The window holds a reference to the popup, so it is destroyed first; disconnecting
        // leaves init to start from a closed connection.
        w.reset();
        popup.reset();
        main.Disconnect();
    }

    // The controls carry their form's names, as people who know the
    // program's forms look for them.
    void controlNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("storno") << "suiButton1"
                                << "storno";
        QTest::newRow("notice document") << "suiButton2"
                                         << "zobrazit:\ndoklad na vědomí";
        QTest::newRow("order document") << "suiButton3"
                                        << "zobrazit: příkaz/externí\nobjednávka/výkupní list";
        QTest::newRow("whole cells") << "suiCheckBox1"
                                     << " zobrazovat kompletní obsah sloupce v okně";
        QTest::newRow("mark seen") << "Oznaitjakoshldnutou1"
                                   << "Označit jako shlédnutou";
        QTest::newRow("mark unseen") << "Oznaitjakoneshldnutou1"
                                     << "Označit jako neshlédnutou";
        QTest::newRow("print") << "iskvybranchzznam1"
                               << "Tisk vybraných záznamů";
    }
    void controlNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        // The window must carry the form name TForm2.
        QCOMPARE(w->objectName(), QStringLiteral("TForm2"));
        const QObject* control = w->findChild<QObject*>(name);
        QVERIFY(control);
        QCOMPARE(control->property("text").toString(), text);
    }

    void selections_data()
    {
        QTest::addColumn<int>("selection");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("stamped");
        const QStringList none;
        // rows are the listed numbers, sorted; stamped names which of A, C and D get avizovano set
        // to the clock's time when the selection opens.
        QTest::newRow("new, last day") << int(Selection::NewLastDay) << QStringList{"A", "C", "C"}
                                       << QStringList{"A", "C", "D"};
        QTest::newRow("new, 3 days")
            << int(Selection::NewLast3Days) << QStringList{"A"} << QStringList{"A", "D"};
        QTest::newRow("new, week")
            << int(Selection::NewLastWeek) << QStringList{"A"} << QStringList{"A", "D"};
        QTest::newRow("all, week")
            << int(Selection::AllLastWeek) << QStringList{"A", "B"} << QStringList{"A", "D"};
        QTest::newRow("all, month")
            << int(Selection::AllLastMonth) << QStringList{"A", "B", "C", "C", "F"}
            << QStringList{"A", "C", "D"};
        QTest::newRow("all") << int(Selection::All) << QStringList{"A", "B", "C", "C", "F"}
                             << QStringList{"A", "C", "D"};
    }
    void selections()
    {
        QFETCH(int, selection);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, stamped);
        open(Selection(selection));
        QStringList got = listed();
        got.sort();
        QCOMPARE(got, rows);
        // Each of A, C and D is stamped exactly when the row says so; otherwise its avizovano
        // stays NULL.
        for (const char* d : {"A", "C", "D"}) {
            const QString v = value("avizovano", QString::fromLatin1(d));
            QCOMPARE(v == u"2024-03-05 10:00:00", stamped.contains(QString::fromLatin1(d)));
            if (!stamped.contains(QString::fromLatin1(d)))
                QCOMPARE(v, QStringLiteral("NULL"));
        }
        QCOMPARE(value("avizovano", "E"), QStringLiteral("NULL")); // not ours
        // B keeps its earlier stamp; opening a selection never overwrites one.
        QCOMPARE(value("avizovano", "B"), QStringLiteral("2024-03-03 09:05:00"));
        // the window opens on the last row, with nothing selected
        QCOMPARE(w->list().RecNo(), rows.size());
        QVERIFY(grid().selectedRows().empty());
        QVERIFY(box.shown.isEmpty());
    }

    void noAddressNoCommand()
    {
        // With the PC setting 0, prepareOverview refuses and stamps nothing. pcs is restored at
        // once so later tests see 12.
        settings.pcs = "0";
        QVERIFY(!prepareOverview(Selection::All, *w, settings, main, clock));
        settings.pcs = "12";
        QCOMPARE(value("avizovano", "A"), QStringLiteral("NULL"));
    }

    void colours()
    {
        open(Selection::All);
        w->RxDBGrid1TitleClick(2); // by number: A B C C F
        QCOMPARE(listed(), (QStringList{"A", "B", "C", "C", "F"}));
        const auto bg = [&](int row, int col) {
            return model().index(row, col).data(Qt::BackgroundRole).value<QColor>();
        };
        // A unseen has the unseen colour. B is record 2 and takes the even colour, while its note
        // cell has its own ground and text colour. A's empty note cell keeps the row's colour.
        QCOMPARE(bg(0, 0), NoticeModel::unseenRow);  // A unseen
        QCOMPARE(bg(1, 0), NoticeModel::evenRow);    // B seen, record 2
        QCOMPARE(bg(1, 8), NoticeModel::noteGround); // B's note
        QCOMPARE(model().index(1, 8).data(Qt::ForegroundRole).value<QColor>(),
                 NoticeModel::noteText);
        QCOMPARE(bg(0, 8), NoticeModel::unseenRow); // no note: the row's colour
        // Once every notice is seen, rows alternate by record number: record 1 is odd and record 2
        // even.
        db->exec("UPDATE oznamky SET vzatooznamky = '2024-03-05 09:00:00'");
        w->list().Refresh();
        QCOMPARE(bg(0, 0), NoticeModel::oddRow);
        QCOMPARE(bg(1, 0), NoticeModel::evenRow);
        QCOMPARE(model().index(0, 0).data().toString(), QStringLiteral("05.03.2024 08:00"));
        // Row 4 is F; column 6 shows its announcement time in the locale's short format.
        QCOMPARE(model().index(4, 6).data().toString(), QStringLiteral("05.02.2024 01:00"));

        // The rendered grid: a selected row keeps the note cell red.
        grid().selectRow(1, false);
        QCoreApplication::processEvents();
        const QImage shot = grid().viewport()->grab().toImage();
        const QRect note = grid().visualRect(model().index(1, 8));
        // The pixel is sampled near the right edge so the note's text, drawn from the left, does
        // not hit it.
        QCOMPARE(QColor(shot.pixel(note.right() - 2, note.center().y())), NoticeModel::noteGround);
        const QRect plain = grid().visualRect(model().index(3, 1));
        // Row 3 is record 4, not selected, so it shows the even colour.
        QCOMPARE(QColor(shot.pixel(plain.left() + 2, plain.center().y())), NoticeModel::evenRow);
    }

    void sortingToggles()
    {
        open(Selection::All);
        QCOMPARE(model().headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("firma"));
        // The note column's title is a single space.
        QCOMPARE(model().headerData(8, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral(" "));
        const QStringList server = listed();
        // The cursor is put on B; after the sort it must still be on B, wherever B moved.
        w->list().setRecNo(rowOf("B") + 1);
        w->RxDBGrid1TitleClick(4); // firma, by the Czech alphabet: Auto, Čáp, Čáp, Kovo, Žďár
        QCOMPARE(listed(), (QStringList{"B", "C", "C", "F", "A"}));
        // The sorted column's title gets a bullet. Sorting another column moves the bullet, and a
        // second click on the sorted column drops the sort and restores the server's order.
        QCOMPARE(model().title(4), QStringLiteral("firma •"));
        QCOMPARE(w->list().FieldByName("doklad").AsString(), QStringLiteral("B"));
        w->RxDBGrid1TitleClick(2);
        QCOMPARE(model().title(4), QStringLiteral("firma"));
        QCOMPARE(model().title(2), QStringLiteral("č.dokladu •"));
        w->RxDBGrid1TitleClick(2);
        QCOMPARE(model().title(2), QStringLiteral("č.dokladu"));
        QCOMPARE(listed(), server);
        // closed while sorted: the next showing starts unsorted, without markers
        w->RxDBGrid1TitleClick(0);
        // suiButton1Click is the storno button, which closes the window while it is still sorted.
        w->suiButton1Click();
        open(Selection::All);
        QCOMPARE(model().title(0), QStringLiteral("odesláno"));
        QCOMPARE(w->list().SortedFields(), QString());
    }

    void selectionRules()
    {
        open(Selection::All);
        w->RxDBGrid1TitleClick(2); // A B C C F
        grid().setFocus();
        clickRow(1);
        QCOMPARE(selectedDoklady(), QStringList{"B"});
        // Ctrl-clicks toggle rows one by one: F and A join B, and a second Ctrl-click on F drops
        // it again.
        clickRow(4, Qt::ControlModifier);
        clickRow(0, Qt::ControlModifier);
        QCOMPARE(selectedDoklady(), (QStringList{"A", "B", "F"}));
        clickRow(4, Qt::ControlModifier);
        QCOMPARE(selectedDoklady(), (QStringList{"A", "B"}));
        // the right button opens the menu for these rows; it selects nothing
        QTest::mouseClick(grid().viewport(), Qt::RightButton, {},
                          grid().visualRect(model().index(2, 2)).center());
        QCOMPARE(selectedDoklady(), (QStringList{"A", "B"}));
        // The right button does not move the cursor either: it stays on F, the last row
        // Ctrl-clicked.
        QCOMPARE(w->list().FieldByName("doklad").AsString(), QStringLiteral("F"));
        clickRow(2);
        // Shift+Down extends the selection from the clicked C to the next row, the second C.
        QTest::keyClick(&grid(), Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(selectedDoklady(), (QStringList{"C", "C"}));
        // A plain Down clears the selection and moves the cursor to row 4, which is record 5.
        QTest::keyClick(&grid(), Qt::Key_Down);
        QVERIFY(grid().selectedRows().empty());
        QCOMPARE(w->list().RecNo(), 5);
        // the report gets every row in the grid's order, the selected marked
        clickRow(3);
        clickRow(0, Qt::ControlModifier);
        w->iskvybranchzznam1Click();
        QCOMPARE(printed.size(), 1);
        // All five rows are passed, with rows 0 and 3 marked selected; the sending time arrives as
        // a QDateTime.
        QCOMPARE(printed[0].size(), 5);
        QCOMPARE(printed[0][0].doklad, QStringLiteral("A"));
        QVERIFY(printed[0][0].selected && !printed[0][1].selected && printed[0][3].selected);
        QCOMPARE(printed[0][0].odeslano, QDateTime(QDate(2024, 3, 5), QTime(8, 0)));
    }

    void marking()
    {
        open(Selection::NewLastDay); // A C C, all unseen
        w->RxDBGrid1TitleClick(2);
        clickRow(0);
        clickRow(1, Qt::ControlModifier); // C, and the cursor stays on C
        w->Oznaitjakoshldnutou1Click();
        QCOMPARE(value("vzatooznamky", "A"), QStringLiteral("2024-03-05 10:00:00"));
        QCOMPARE(value("vzatooznamky", "C"), QStringLiteral("2024-03-05 10:00:00"));
        // Column 7 is the seen time, now showing the clock's stamp.
        QCOMPARE(model().index(0, 7).data().toString(), QStringLiteral("05.03.2024 10:00"));
        QCOMPARE(w->list().FieldByName("doklad").AsString(), QStringLiteral("C"));
        QVERIFY(model().index(0, 0).data(Qt::BackgroundRole).value<QColor>() !=
                NoticeModel::unseenRow);

        clickRow(0);
        // The clock is moved forward and back so it reads 10:00 again for the stamp checked later
        // in this test. Clearing writes NULL, whatever the time.
        clock.advance(5);
        w->Oznaitjakoneshldnutou1Click();
        QCOMPARE(value("vzatooznamky", "A"), QStringLiteral("NULL"));
        QCOMPARE(model().index(rowOf("A"), 0).data(Qt::BackgroundRole).value<QColor>(),
                 NoticeModel::unseenRow);
        clock.advance(-5);

        // In a list of unseen notices a notice marked seen leaves the list.
        w->suiButton1Click();
        open(Selection::NewLast3Days);
        QCOMPARE(listed(), QStringList{"A"});
        clickRow(0);
        w->Oznaitjakoshldnutou1Click();
        // After the mark, the single unseen notice disappears from the three-day list, leaving it
        // empty.
        QVERIFY(listed().isEmpty());
    }

    // The session is cut while the marking goes out (a cluster node that
    // died, a server restarted): the same statement goes once more on a new
    // session, and the list comes back as it was, formats and cursor.
    void markingOutlivesALostSession()
    {
        open(Selection::NewLastDay); // A C C, all unseen
        clickRow(rowOf("C"));
        clickRow(rowOf("A"), Qt::ControlModifier); // the cursor on A
        // The kill runs on the test's own connection against the session id of the one the window
        // uses.
        const unsigned long cut = main.sessionId();
        db->exec(QStringLiteral("KILL CONNECTION %1").arg(cut));
        w->Oznaitjakoshldnutou1Click();
        QVERIFY(box.shown.isEmpty());
        QVERIFY(main.Connected());
        // A new session id shows the retry ran on a fresh connection, not the killed one.
        QVERIFY(main.sessionId() != cut);
        QCOMPARE(value("vzatooznamky", "A"), QStringLiteral("2024-03-05 10:00:00"));
        QCOMPARE(value("vzatooznamky", "C"), QStringLiteral("2024-03-05 10:00:00"));
        QVERIFY(w->list().Active());
        QCOMPARE(w->list().FieldByName("doklad").AsString(), QStringLiteral("A"));
        QCOMPARE(model().index(rowOf("A"), 7).data().toString(),
                 QStringLiteral("05.03.2024 10:00"));
        QCOMPARE(model().index(rowOf("A"), 0).data().toString(),
                 QStringLiteral("05.03.2024 08:00"));
    }

    // Once more, and the server is still away: the second try's error is
    // told, and nothing is marked.
    void markingToldWhenTheServerStaysAway()
    {
        // The proxy forwards to the server. Stopping it after the list opens cuts the live session
        // and also refuses every new connection.
        TcpProxy proxy(quint16(TestDb::port()));
        QVERIFY(proxy.start());
        main.setPort(proxy.port());
        open(Selection::NewLastDay);
        clickRow(rowOf("A"));
        proxy.stop();
        // code stays 0 if nothing is thrown, so the check below also fails when no error reaches
        // the caller.
        int code = 0;
        try {
            w->Oznaitjakoshldnutou1Click();
        } catch (const DbError& e) {
            code = e.code();
        }
        // the second try could not connect at all: the first lost its session
        QVERIFY2(code == 2002 || code == 2003, qPrintable(QString::number(code)));
        QCOMPARE(value("vzatooznamky", "A"), QStringLiteral("NULL"));
    }

    void notePopup()
    {
        open(Selection::All);
        w->RxDBGrid1TitleClick(2);
        const QRect noteCell = grid().visualRect(model().index(1, 8));
        // The click point is mapped from viewport to grid coordinates. The popup is expected at
        // that point plus the window frame's top-left plus 10; if its width would pass the
        // screen's right edge, it moves left by popupWidth.
        const QPoint inGrid = grid().viewport()->mapTo(&grid(), noteCell.center());
        QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, noteCell.center());
        QVERIFY(popup->isShowing());
        QCOMPARE(popup->textLabel().text(), QStringLiteral("Poznámka B"));
        int x = inGrid.x() + w->frameGeometry().left() + 10;
        if (popup->screen()->geometry().width() < x + NotePopup::popupWidth)
            x -= NotePopup::popupWidth;
        QCOMPARE(popup->pos(), QPoint(x, inGrid.y() + w->frameGeometry().top() + 10));
        QVERIFY(popup->closeTimerRunning());
        QCOMPARE(popup->closeTimer().interval(), 5000);
        popup->opacitySlider().setValue(155);
        // The slider's 0 to 255 range maps to opacity, so 155 gives about 0.61.
        QCOMPARE(popup->windowOpacity(), 155 / 255.0);
        // The five seconds are up: the timer's tick, without waiting for it.
        QVERIFY(QMetaObject::invokeMethod(const_cast<QTimer*>(&popup->closeTimer()), "timeout"));
        QVERIFY(!popup->isShowing());
        QVERIFY(!popup->closeTimerRunning());
        // The slider position is saved in the program's ini under the TForm3 section, with CRLF
        // line endings.
        QVERIFY(TempAppDir::readBytes(app->programIni())
                    .contains("[TForm3]\r\nsuiTrackBar1_Position=155\r\n"));

        // another column while the box is unchecked: nothing
        const QRect firma = grid().visualRect(model().index(1, 4));
        QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, firma.center());
        QVERIFY(!popup->isShowing());
        // checked: any column, with the stored opacity
        popup->opacitySlider().setValue(230);
        w->wholeCellsBox().setChecked(true);
        QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, firma.center());
        QVERIFY(popup->isShowing());
        QCOMPARE(popup->textLabel().text(), QStringLiteral("Auto"));
        QCOMPARE(popup->opacitySlider().value(), 155);
        // unchecking closes it
        w->wholeCellsBox().setChecked(false);
        QVERIFY(!popup->isShowing());
        // near the right edge of the screen it opens to the left of the point
        popup->showText(QStringLiteral("x"), QPoint(popup->screen()->geometry().width() - 50, 100));
        QCOMPARE(popup->x(), popup->screen()->geometry().width() - 50 - NotePopup::popupWidth);
        popup->closePopup();
    }

    void markupShownAsText()
    {
        // A notice whose number, note and order number look like markup: the
        // grid, the note popup and the message about the missing order show
        // the text as it is, and the process stays small and alive.
        const QString number = QStringLiteral("<img src=/dev/zero>"); // fits doklad
        const QString note = QStringLiteral("<b>x</b><img src=\"/dev/zero\">");
        const QString order = QStringLiteral("<img src=/dev/null>");
        TestDb::Notice n;
        n.doklad = number;
        n.poznamka = note;
        n.firma = QStringLiteral("<b>firma</b>");
        n.propc = QStringLiteral("12");
        db->addNotice(n);
        const QByteArray document = pdf("M", 1);
        db->addDocument(n.typ, number, &document, order);
        // Peak memory is read before opening; markup that loaded anything large would push the
        // growth past the 100 MiB limit below.
        const qint64 peakBefore = peakKiB();
        open(Selection::All);
        const int row = rowOf(number);
        QVERIFY(row >= 0);
        QCOMPARE(model().index(row, 8).data().toString(), note);
        // Grabbing forces the grid to paint the cells that hold the markup text.
        grid().viewport()->grab();
        w->wholeCellsBox().setChecked(true);
        for (int column : {2, 8}) {
            const QRect cell = grid().visualRect(model().index(row, column));
            QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, cell.center());
            QVERIFY(popup->isShowing());
            const QString text = column == 2 ? number : note;
            QCOMPARE(popup->textLabel().text(), text);
            QVERIFY(drawnAsPlainText(popup->textLabel()));
        }
        popup->closePopup();
        w->suiButton3Click();
        // The message carries the order number as it is stored, markup included.
        QCOMPARE(box.texts(), QStringList{QStringLiteral("Příkaz <img src=/dev/null> nenalezen!")});
        QVERIFY2(peakKiB() - peakBefore < 100 * 1024,
                 qPrintable(QStringLiteral("grew by %1 KiB").arg(peakKiB() - peakBefore)));
    }

    void openOneDocument()
    {
        open(Selection::All);
        w->RxDBGrid1TitleClick(2);
        clickRow(0); // A, never announced before the command stamped it
        // A's stamp is cleared after open set it, so opening the document must stamp it again from
        // the clock.
        db->exec("UPDATE oznamky SET avizovano = NULL WHERE doklad = 'A'");
        const QString file = app->appDir() + QStringLiteral("data/dok.pdf");
        QDir().mkpath(app->appDir() + QStringLiteral("data"));
        // A link is planted where the document is written. The opener must replace the link and
        // leave the link's target untouched.
        const PlantedLink link(file);
        w->suiButton2Click();
        QVERIFY(box.shown.isEmpty());
        QVERIFY(link.replaced());
        QVERIFY(link.targetUntouched());
        QCOMPARE(shell.opened, QStringList{file});
        // The '-' argument makes pdftotext write the text to standard output.
        QCOMPARE(run("pdftotext", {file, "-"}), QStringLiteral("A page 1"));
        QCOMPARE(value("avizovano", "A"), QStringLiteral("2024-03-05 10:00:00"));
        // The grid shows the new stamp without reopening, and the cursor stays on A.
        QCOMPARE(model().index(0, 6).data().toString(), QStringLiteral("05.03.2024 10:00"));
        QCOMPARE(w->list().FieldByName("doklad").AsString(), QStringLiteral("A"));
        // an announced notice keeps its time; an empty document still opens
        clickRow(4); // F
        w->suiButton2Click();
        QCOMPARE(value("avizovano", "F"), QStringLiteral("2024-02-05 01:00:00"));
        // F's document row has no content, so the file is written but empty.
        QCOMPARE(TempAppDir::readBytes(file), QByteArray(""));
        // the order document of A
        clickRow(0);
        w->suiButton3Click();
        QCOMPARE(run("pdftotext", {file, "-"}), QStringLiteral("OA page 1"));
        clickRow(1); // B's order OB is not stored
        w->suiButton3Click();
        QCOMPARE(box.texts(), QStringList{QStringLiteral("Příkaz OB nenalezen!")});
    }

    void documentOverTheLimitIsRefused_data()
    {
        QTest::addColumn<QStringList>("rows"); // clicked in this order
        QTest::newRow("one row") << QStringList{"G"};
        QTest::newRow("merged") << QStringList{"A", "G"};
    }
    void documentOverTheLimitIsRefused()
    {
        QFETCH(QStringList, rows);
        TestDb::Notice n;
        n.doklad = QStringLiteral("G");
        n.propc = QStringLiteral("12");
        db->addNotice(n);
        // made by the server: the test never holds it
        db->exec(QStringLiteral("INSERT INTO doklady (typ, cislodokladu, obsah) VALUES "
                                "(23, \"G\", repeat(\"x\", %1))")
                     .arg(2 * 1024 * 1024));
        documentLimit = 1024 * 1024;
        open(Selection::All);
        w->RxDBGrid1TitleClick(2);
        for (int i = 0; i < rows.size(); ++i)
            clickRow(rowOf(rows[i]), i ? Qt::ControlModifier : Qt::NoModifier);
        try {
            w->suiButton2Click();
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.text(), QStringLiteral("Doklad G je příliš velký: 2 MiB, nejvýše 1 MiB"));
        }
        QVERIFY(shell.opened.isEmpty());
        // Neither the single document file nor the merged one is created when the size is refused.
        QVERIFY(!QFile::exists(app->appDir() + "data/dok.pdf"));
        QVERIFY(!QFile::exists(app->appDir() + "doklady/prehledd.pdf"));
    }

    void emptySelection_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("message");
        QTest::newRow("notice") << 2 << "Vyberte doklad pro zobrazení!";
        QTest::newRow("order") << 3 << "Vyberte řádek pro zobrazení!";
    }
    void emptySelection()
    {
        QFETCH(int, button);
        QFETCH(QString, message);
        open(Selection::All);
        // Button 2 opens notice documents and button 3 order documents; each has its own message
        // for an empty selection.
        button == 2 ? w->suiButton2Click() : w->suiButton3Click();
        QCOMPARE(box.texts(), QStringList{message});
        // The message box caption is Vorna05.
        QCOMPARE(box.shown[0].caption, QStringLiteral("Vorna05"));
        QVERIFY(shell.opened.isEmpty());
    }

    void mergeDocuments()
    {
        OZ_SKIP_UNDER_WINE("the merge runs the machine's pdftk, which Wine starts without a "
                           "process the program could wait for");
        open(Selection::All);
        w->RxDBGrid1TitleClick(2); // A B C C F
        // a stray PDF lying in the folder is not merged
        QDir().mkpath(app->appDir() + "doklady");
        const QByteArray stray = pdf("stray", 4);
        QFile s(app->appDir() + "doklady/cizi.pdf");
        s.open(QIODevice::WriteOnly);
        s.write(stray);
        s.close();
        // links planted at the names the merge writes are replaced, not followed
        const PlantedLink atPart(app->appDir() + "doklady/dok1.pdf");
        const PlantedLink atResult(app->appDir() + "doklady/prehledd.pdf");
        clickRow(1);                      // B, 2 pages
        clickRow(4, Qt::ControlModifier); // F, no content: skipped
        clickRow(0, Qt::ControlModifier); // A, 1 page
        w->suiButton2Click();
        QVERIFY2(box.shown.isEmpty(), qPrintable(box.texts().join('|')));
        QVERIFY(atPart.targetUntouched());
        QVERIFY(atResult.targetUntouched());
        // Hidden entries are listed too, so a leftover working folder would show. Only the stray
        // file and the result may remain, so both parts were removed.
        QCOMPARE(QDir(app->appDir() + "doklady")
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"cizi.pdf", "prehledd.pdf"}));
        const QString merged = app->appDir() + QStringLiteral("doklady/prehledd.pdf");
        QCOMPARE(shell.opened, QStringList{merged});
        // Three pages: B's two and A's one, with F skipped.
        QCOMPARE(run("qpdf", {"--show-npages", merged}), QStringLiteral("3"));
        // in the order of the selection list: as the rows stand in the grid
        const QString text = run("pdftotext", {merged, "-"});
        // A comes before B although B was clicked first.
        QVERIFY2(text.indexOf("A page 1") < text.indexOf("B page 1"), qPrintable(text));
        QVERIFY(!QFile::exists(app->appDir() + "doklady/dok1.pdf"));
        QVERIFY(!QFile::exists(app->appDir() + "doklady/dok2.pdf"));
        QVERIFY(QFile::exists(app->appDir() + "doklady/cizi.pdf"));
        // The merge leaves the working directory where init put it.
        QCOMPARE(QDir::currentPath() + u'/', app->appDir());
        // nothing is stamped by a merge
        QCOMPARE(value("avizovano", "B"), QStringLiteral("2024-03-03 09:05:00"));
    }

    void mergeWithNothingFound()
    {
        open(Selection::All);
        w->RxDBGrid1TitleClick(2);
        clickRow(1);
        clickRow(4, Qt::ControlModifier);
        w->suiButton3Click(); // neither OB nor F's order exists
        // Both missing orders are listed, separated by a comma, and F's part of the list is empty,
        // which leaves two spaces before the word nenalezen.
        QCOMPARE(box.texts(), QStringList{QStringLiteral("Příkaz OB,  nenalezen!")});
        QVERIFY(shell.opened.isEmpty());
        QVERIFY(w->isVisible()); // the program goes on
    }

    void mergeProgramFails_data()
    {
        QTest::addColumn<bool>("starts");
        QTest::addColumn<QString>("message");
        QTest::newRow("cannot start")
            << false
            << "Spojení dokladů se nezdařilo: program \"pdftk\" nelze spustit (nenalezen).";
        QTest::newRow("no result") << true
                                   << "Spojení dokladů se nezdařilo: program \"pdftk\" skončil s "
                                      "kódem 3 a nevytvořil soubor \"%1\".";
    }
    void mergeProgramFails()
    {
        QFETCH(bool, starts);
        QFETCH(QString, message);
        processes = &fakeProcesses;
        fakeProcesses.waited.clear();
        // Every run returns the row's result: started or not, exit code 3, and nenalezen as the
        // error text.
        fakeProcesses.onRun = [starts](const QString&, const QStringList&) {
            return Processes::Result{starts, 3, QStringLiteral("nenalezen")};
        };
        open(Selection::All);
        w->RxDBGrid1TitleClick(2);
        clickRow(0);
        clickRow(1, Qt::ControlModifier);
        try {
            w->suiButton2Click();
            QFAIL("no error");
        } catch (const Error& e) {
            // the file named as the system names it
            QCOMPARE(ErrorReporter::withFullStop(e.text()),
                     message.arg(QDir::toNativeSeparators(app->appDir() +
                                                          QStringLiteral("doklady/prehledd.pdf"))));
        }
        // The fake records each command it waited on; exactly one means the merge ran once.
        QCOMPARE(fakeProcesses.waited.size(), 1);
        // the output goes to a fresh folder only this process may enter
        QStringList command = fakeProcesses.waited[0];
        // The last argument is the output path relative to the doklady folder: a hidden folder
        // named .prehledd- plus six word characters, holding prehledd.pdf.
        const QString output = command.takeLast();
        QCOMPARE(command, (QStringList{"pdftk", "dok1.pdf", "dok2.pdf", "cat", "output"}));
        QVERIFY2(QRegularExpression(QStringLiteral("^\\.prehledd-\\w{6}/prehledd\\.pdf$"))
                     .match(output)
                     .hasMatch(),
                 qPrintable(output));
        // After the failure, the output folder and the part files are removed, and nothing is
        // opened.
        QVERIFY(!QFileInfo::exists(app->appDir() + "doklady/" + QFileInfo(output).path()));
        QVERIFY(!QFile::exists(app->appDir() + "doklady/dok1.pdf"));
        QVERIFY(shell.opened.isEmpty());
    }
};

// QTEST_MAIN creates a full GUI application object, which the window, the grid and the grabs need.
QTEST_MAIN(TestOverview)
#include "tst_overview.moc"
