// The tray icon in today's trays: a session whose tray is a
// StatusNotifierItem host (Xfce's panel, as KDE Plasma and GNOME's
// AppIndicator extension are), reached over D-Bus. The icon shows in the
// panel, its tooltip counts, it blinks, and the host's menu has the same
// entries, enabling and commands as the menu of the XEmbed tray.
#include "Recorders.h"
#include "SniHost.h"
#include "TempAppDir.h"
#include "TestDb.h"
#include "Watcher.h"
#include "app/MainWindow.h"
#include "app/SettingsWindow.h"
#include "app/TrayIcon.h"
#include "ui/TrayMenu.h"
#include "watch/AlertWindow.h"
#include "watch/PollCycle.h"

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QtTest>
#include <memory>

using namespace oz;
using namespace oz::test;

namespace {

bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

QStringList texts(const QMenu& menu)
{
    QStringList t;
    for (const QAction* a : menu.actions())
        t << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return t;
}

// The top-level windows of the display that are mapped, by id.
QStringList mappedWindows()
{
    QProcess tree;
    tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
    tree.waitForFinished();
    QStringList ids;
    for (const QByteArray& line : tree.readAllStandardOutput().split('\n')) {
        const QByteArray t = line.trimmed();
        if (!t.startsWith("0x"))
            continue;
        const QByteArray id = t.left(t.indexOf(' '));
        QProcess info;
        info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::fromLatin1(id)});
        info.waitForFinished();
        if (info.readAllStandardOutput().contains("Map State: IsViewable"))
            ids << QString::fromLatin1(id);
    }
    return ids;
}

} // namespace

class TestTraySni : public QObject, StandIns
{
    Q_OBJECT

    std::unique_ptr<TestDb> db;
    std::unique_ptr<TempAppDir> app;
    std::unique_ptr<MainWindow> w;
    SniHost host;
    SniHost::Item item;

    // The panel along the bottom edge, left part, where its tray sits.
    QRect panelArea() const
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        return QRect(0, screen.bottom() - 40, 300, 41);
    }
    static QImage screen() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }
    bool panelShowsPicture() { return SniHost::showsPicture(screen(), panelArea()); }
    // Where the icon is in the panel: the first of its green pixels.
    QPoint iconInPanel()
    {
        const QImage shot = screen();
        const QRect r = panelArea();
        for (int x = r.left(); x <= r.right(); ++x)
            for (int y = r.top(); y <= r.bottom(); ++y)
                if (SniHost::showsPicture(shot, QRect(x, y, 1, 1)))
                    return QPoint(x - 4, y + 4);
        return {};
    }

    void announce(int count)
    {
        addNotices(*db, count);
        w->poll().Timer1Timer();
        QVERIFY(w->alert().isShowing());
    }

private slots:
    void initTestCase()
    {
        // The tray is chosen once per process, at the first icon: the
        // session's tray host must be up before.
        QVERIFY(host.watcherRunning());
        QVERIFY(host.hostRegistered());
        db = std::make_unique<TestDb>(QStringLiteral("traysni"));
    }

    void init()
    {
        db->exec(QStringLiteral("DELETE FROM oznamky"));
        app = std::make_unique<TempAppDir>();
        QVERIFY(QDir::setCurrent(app->root()));
        TempAppDir::writeCp1250(app->settingsFile(), db->logOnSection());
        TempAppDir::writeCp1250(app->programIni(),
                                QStringLiteral("[TForm1]\r\nsuiSpinEdit3_Text=12\r\n"));
        box.shown.clear();
        w = makeWatcher(*app);
        startDriven(*w);
        QVERIFY(box.shown.isEmpty());
        QCursor::setPos(600, 300);
        // registered with the watcher, over the bus, by this process
        QTRY_VERIFY(!(item = host.itemOfProcess(QCoreApplication::applicationPid())).isNull());
        QCOMPARE(host.itemCountOfProcess(QCoreApplication::applicationPid()), 1);
    }

    void cleanup()
    {
        w.reset();
        // the icon leaves the tray with the program's end
        QTRY_VERIFY(host.itemOfProcess(QCoreApplication::applicationPid()).isNull());
        QDir::setCurrent(QDir::tempPath());
    }

    void iconShowsInThePanel()
    {
        QCOMPARE(host.property(item, QStringLiteral("Status")).toString(),
                 QStringLiteral("Active"));
        QVERIFY(SniHost::showsPicture(host.iconPixmaps(item)));
        QTRY_VERIFY_WITH_TIMEOUT(panelShowsPicture(), 5000);
        Session::keepShot(screen().copy(panelArea()), QStringLiteral("sni-tray-icon"));
    }

    void tooltipCounts()
    {
        QCOMPARE(host.toolTip(item).title, QStringLiteral("Vorna05 - na vědomí"));
        announce(12);
        QTRY_COMPARE(host.toolTip(item).title, QStringLiteral("Vorna05 - na vědomí - dokladů: 12"));
        w->alert().closeAlert();
        w->poll().Timer1Timer(); // nothing new: back to the plain hint
        QTRY_COMPARE(host.toolTip(item).title, QStringLiteral("Vorna05 - na vědomí"));
    }

    void blinksUntilTheNextPoll()
    {
        announce(1);
        w->alert().closeAlert();
        QVERIFY(w->tray().blinking());
        // the host is given the picture and the empty icon in turn, and
        // shows them
        QTRY_VERIFY_WITH_TIMEOUT(!SniHost::anythingDrawn(host.iconPixmaps(item)), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!panelShowsPicture(), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(SniHost::showsPicture(host.iconPixmaps(item)), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(panelShowsPicture(), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!SniHost::anythingDrawn(host.iconPixmaps(item)), 3000);

        // the next poll finds nothing new: the picture is back and stays
        w->poll().Timer1Timer();
        QVERIFY(!w->tray().blinking());
        QTRY_VERIFY(SniHost::showsPicture(host.iconPixmaps(item)));
        QTRY_VERIFY(panelShowsPicture());
        // and nothing is left that would change it
        QCoreApplication::processEvents();
        QVERIFY(!w->tray().blinking());
        QVERIFY(SniHost::showsPicture(host.iconPixmaps(item)));
    }

    void menuHasTheTrayMenusEntries()
    {
        QVERIFY(host.aboutToShow(item));
        const SniHost::MenuNode root = host.menu(item);
        const TrayMenu& m = w->trayMenu();
        // the very menu the XEmbed tray opens, entry for entry
        QCOMPARE(root.texts(), texts(m));
        QCOMPARE(root.texts(), QStringList({"Poslední na vědomí", "Přehled nových", "Přehled všech",
                                            "-", "Nastavení sledování", "-", "Konec sledování"}));
        QCOMPARE(root.child(QStringLiteral("Přehled nových")).texts(), texts(*m.newMenu()));
        QCOMPARE(root.child(QStringLiteral("Přehled nových")).texts(),
                 QStringList({"za poslední den", "za poslední 3 dny", "za poslední týden"}));
        QCOMPARE(root.child(QStringLiteral("Přehled všech")).texts(), texts(*m.allMenu()));
        QCOMPARE(root.child(QStringLiteral("Přehled všech")).texts(),
                 QStringList({"za poslední týden", "za poslední měsíc", "všechny"}));
    }

    void menuEnabling_data()
    {
        QTest::addColumn<bool>("announced");
        QTest::addColumn<bool>("overview");
        QTest::newRow("before the first announcement") << false << false;
        QTest::newRow("after an announcement") << true << false;
        QTest::newRow("overview open") << true << true;
    }
    void menuEnabling()
    {
        QFETCH(bool, announced);
        QFETCH(bool, overview);
        if (announced) {
            announce(1);
            w->alert().closeAlert();
        }
        w->overviewVisible = [overview] { return overview; };
        // the host asks before it shows the menu; the answer is decided then
        QVERIFY(host.aboutToShow(item));
        const SniHost::MenuNode root = host.menu(item);
        QCOMPARE(root.child(QStringLiteral("Poslední na vědomí")).enabled(), announced);
        QCOMPARE(root.child(QStringLiteral("Přehled nových")).enabled(), !overview);
        QCOMPARE(root.child(QStringLiteral("Přehled všech")).enabled(), !overview);
        QVERIFY(root.child(QStringLiteral("Nastavení sledování")).enabled());
        QVERIFY(root.child(QStringLiteral("Konec sledování")).enabled());
    }

    void commandsFromTheHostsMenu()
    {
        announce(3);
        w->alert().closeAlert();
        QVERIFY(host.aboutToShow(item));
        const SniHost::MenuNode root = host.menu(item);

        host.click(item, root.child(QStringLiteral("Poslední na vědomí")).id);
        QTRY_VERIFY(w->alert().isShowing());
        QCOMPARE(w->alert().headerText(), QStringLiteral("Příkaz: 1071990001 (+2!)"));
        w->alert().closeAlert();

        host.click(item, root.child(QStringLiteral("Nastavení sledování")).id);
        QTRY_VERIFY(w->settings().isVisible());
        w->settings().hide();

        // "Konec sledování" closes the main window, which writes back the
        // settings opened during the run
        QVERIFY(!TempAppDir::readBytes(app->programIni()).contains("FormVersion"));
        host.click(item, root.child(QStringLiteral("Konec sledování")).id);
        QTRY_VERIFY(TempAppDir::readBytes(app->programIni()).contains("FormVersion=0"));
        QVERIFY(!w->poll().scheduled());
    }

    void panelOpensTheMenuOnARightClick()
    {
        int asked = 0;
        w->overviewVisible = [&asked] {
            ++asked;
            return false;
        };
        QPoint icon;
        QTRY_VERIFY(!(icon = iconInPanel()).isNull());
        const QStringList before = mappedWindows();
        const QRect menuArea(0, panelArea().bottom() - 300, 400, 301);
        const QImage withoutMenu = screen().copy(menuArea);
        // The panel takes up a new item in steps (its properties, then its
        // menu), and a busy machine may show the picture before the panel
        // listens to clicks on it: a click that went unheard is made again,
        // as a user would.
        for (int attempt = 0; attempt < 3 && asked == 0; ++attempt) {
            QVERIFY(
                xdotool({QStringLiteral("mousemove"), QString::number(icon.x()),
                         QString::number(icon.y()), QStringLiteral("click"), QStringLiteral("3")}));
            if (!QTest::qWaitFor([&] { return asked > 0; }, 3000))
                QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        }
        // the panel asked the program and opened its own menu window
        QVERIFY(asked > 0);
        QStringList menus;
        QTRY_VERIFY((menus = mappedWindows()).size() > before.size());
        // drawn, and so ready for the keys
        QImage withMenu;
        QTRY_VERIFY((withMenu = screen().copy(menuArea)) != withoutMenu);
        Session::keepShot(withMenu, QStringLiteral("sni-tray-menu"));
        // chosen with the keyboard as a user may: the first entry that can
        // be chosen is "Přehled nových", the third "Nastavení sledování"
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150"),
                         QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                         QStringLiteral("Return")}));
        QTRY_VERIFY_WITH_TIMEOUT(w->settings().isVisible(), 5000);
        w->settings().hide();
        QTRY_COMPARE(mappedWindows().size(), before.size());
    }
};

QTEST_MAIN(TestTraySni)
#include "tst_traysni.moc"
