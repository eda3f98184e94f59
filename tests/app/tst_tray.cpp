// The tray icon and its menu on a real X display with a tray host: what the
// icon shows and says after a poll, the menu's order, enabling and look, and
// the commands "Poslední na vědomí" and "Konec sledování".
#include "HostTools.h"
#include "Recorders.h"
#include "TempAppDir.h"
#include "TestDb.h"
#include "TrayHost.h"
#include "Watcher.h"
#include "app/MainWindow.h"
#include "app/SettingsWindow.h"
#include "app/TrayIcon.h"
#include "ui/TrayMenu.h"
#include "watch/AlertLook.h"
#include "watch/AlertWindow.h"
#include "watch/PollCycle.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QToolTip>
#include <QtTest>
#include <memory>

using namespace oz;
using namespace oz::test;

namespace {

bool xdotool(const QStringList& arguments)
{
    return runHostTool(QStringLiteral("xdotool"), arguments) == 0;
}

// Counts the mouse releases the program is given, whichever window has them.
class ReleaseCounter : public QObject
{
public:
    ReleaseCounter() { QCoreApplication::instance()->installEventFilter(this); }
    int releases = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && watched->isWidgetType())
            ++releases;
        return false;
    }
};

bool clickAt(const QPoint& p, int button, int repeat = 1)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                    QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(repeat),
                    QString::number(button)});
}

QStringList texts(const QMenu& menu)
{
    QStringList t;
    for (const QAction* a : menu.actions())
        t << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return t;
}

// The actions' component names, as people who know the old program look
// for them.
QStringList names(const QMenu& menu)
{
    QStringList n;
    for (const QAction* a : menu.actions())
        if (!a->isSeparator() && !a->menu())
            n << a->objectName();
    return n;
}

} // namespace

class TestTray : public QObject, StandIns
{
    Q_OBJECT

    std::unique_ptr<TestDb> db;
    std::unique_ptr<TempAppDir> app;
    std::unique_ptr<MainWindow> w;

    QRect iconPlace() const { return trayIconPlace(w->tray().trayIcon()->geometry()); }

    void announce(int count)
    {
        addNotices(*db, count);
        w->poll().Timer1Timer();
        QVERIFY(w->alert().isShowing());
    }

    // Opens the tray menu with a real right click on the icon.
    void openTrayMenu()
    {
        // Pressed and released a moment apart, as a hand does: the menu
        // opens on the press (on Windows the shell opens it on the release).
        const QPoint p = iconPlace().center();
        QVERIFY(
            xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                     QStringLiteral("mousedown"), QStringLiteral("3")}));
#ifndef Q_OS_WIN
        QTRY_VERIFY(w->trayMenu().isVisible());
#endif
        QTest::qWait(100);
        QVERIFY(xdotool({QStringLiteral("mouseup"), QStringLiteral("3")}));
        QTRY_VERIFY(w->trayMenu().isVisible());
        QTest::qWait(100);
        QVERIFY(w->trayMenu().isVisible());
    }

    // Closes it with a left click beside it. (Xvfb gives events made with
    // XTest hardly advancing times, so two right presses seconds apart would
    // count as a double click, which opens no menu.)
    void closeTrayMenu()
    {
#ifdef Q_OS_WIN
        // Under Wine a click on the bare X root reaches no Windows window, so
        // nothing tells the menu the user went elsewhere; Escape does. A left
        // click on the icon, which does nothing, then parts the right presses.
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QTRY_VERIFY(!w->trayMenu().isVisible());
        QVERIFY(clickAt(iconPlace().center(), 1));
#else
        QVERIFY(clickAt(QPoint(10, 10), 1));
#endif
        QTRY_VERIFY(!w->trayMenu().isVisible());
    }

    void expectEnabled(const QMenu& menu, bool last, bool overviews)
    {
        const TrayMenu& m = w->trayMenu();
        QCOMPARE(&menu, static_cast<const QMenu*>(&m));
        QCOMPARE(m.lastAnnounced()->isEnabled(), last);
        QCOMPARE(m.newMenu()->menuAction()->isEnabled(), overviews);
        QCOMPARE(m.allMenu()->menuAction()->isEnabled(), overviews);
        QVERIFY(m.watchSettings()->isEnabled());
        QVERIFY(m.endWatching()->isEnabled());
    }

private slots:
    void initTestCase()
    {
        // the display's tray host may still be coming up
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
        db = std::make_unique<TestDb>(QStringLiteral("tray"));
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
        speaker.played.clear();
        w = makeWatcher(*app);
        startDriven(*w);
        QVERIFY(box.shown.isEmpty());
        QCursor::setPos(10, 10);
        // in the tray, not yet at the origin where it waits to be taken in
        QTRY_VERIFY(iconPlace().isValid() && iconPlace().topLeft() != QPoint(0, 0));
        QTRY_VERIFY(showsPicture(iconPlace()));
    }

    void cleanup()
    {
        w.reset();
        QDir::setCurrent(QDir::tempPath());
    }

    void iconAndTooltip()
    {
        QVERIFY(w->tray().isVisibleInTray());
        QCOMPARE(w->tray().toolTip(), QStringLiteral("Vorna05 - na vědomí"));
        announce(12);
        QCOMPARE(w->alert().headerText(), QStringLiteral("Příkaz: 1071990001 (+11!)"));
        QCOMPARE(w->tray().toolTip(), QStringLiteral("Vorna05 - na vědomí - dokladů: 12"));
        // the hint stays after the alert; the tray shows it under the pointer
        w->alert().closeAlert();
        QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(iconPlace().center().x()),
                         QString::number(iconPlace().center().y())}));
#ifdef Q_OS_WIN
        // The shell draws the hint from the text it was given.
        QCOMPARE(w->tray().trayIcon()->toolTip(),
                 QStringLiteral("Vorna05 - na vědomí - dokladů: 12"));
#else
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 5000);
        QCOMPARE(QToolTip::text(), QStringLiteral("Vorna05 - na vědomí - dokladů: 12"));
#endif
        QCursor::setPos(10, 10);
    }

    void blinksUntilTheNextPoll()
    {
        announce(1);
        QVERIFY(w->tray().blinking());
        // the picture and the empty icon take turns
        QTRY_VERIFY_WITH_TIMEOUT(!w->tray().showingIcon(), 3000);
        QTRY_VERIFY(!showsPicture(iconPlace()));
        QTRY_VERIFY_WITH_TIMEOUT(w->tray().showingIcon(), 3000);
        QTRY_VERIFY(showsPicture(iconPlace()));
        QTRY_VERIFY_WITH_TIMEOUT(!w->tray().showingIcon(), 3000);
        QTRY_VERIFY(!showsPicture(iconPlace()));
        w->alert().closeAlert();
        QVERIFY(w->tray().blinking()); // still, until the next poll

        // the next poll finds nothing new: the picture is back at once
        w->poll().Timer1Timer();
        QVERIFY(!w->tray().blinking());
        QVERIFY(w->tray().showingIcon());
        QCOMPARE(w->tray().toolTip(), QStringLiteral("Vorna05 - na vědomí"));
        QTRY_VERIFY(showsPicture(iconPlace()));
    }

    void menuOrder()
    {
        const TrayMenu& m = w->trayMenu();
        QCOMPARE(texts(m), QStringList({"Poslední na vědomí", "Přehled nových", "Přehled všech",
                                        "-", "Nastavení sledování", "-", "Konec sledování"}));
        QCOMPARE(texts(*m.newMenu()),
                 QStringList({"za poslední den", "za poslední 3 dny", "za poslední týden"}));
        QCOMPARE(texts(*m.allMenu()),
                 QStringList({"za poslední týden", "za poslední měsíc", "všechny"}));
        QCOMPARE(m.objectName(), QStringLiteral("suiPopupMenu1"));
        QCOMPARE(names(m), QStringList({"Poslednnavdom1", "Nastavenprogramu1", "Konecsledovn1"}));
        QCOMPARE(names(*m.newMenu()),
                 QStringList({"poslednden1", "posledntidny1", "posledntden1"}));
        QCOMPARE(names(*m.allMenu()), QStringList({"posledntden2", "poslednmsc1", "vechny1"}));
        QCOMPARE(w->tray().trayIcon()->contextMenu(), static_cast<QMenu*>(&w->trayMenu()));
        QCOMPARE(w->alert().dropDownMenu(), static_cast<QMenu*>(&w->trayMenu()));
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
        openTrayMenu();
        expectEnabled(w->trayMenu(), announced, !overview);
        closeTrayMenu();
    }

    void alertMenuEnabling()
    {
        announce(1);
        w->overviewVisible = [] { return true; };
        bool checked = false;
        // looked at as soon as the menu is open
        QTimer look;
        look.setInterval(10);
        connect(&look, &QTimer::timeout, this, [&] {
            if (!w->trayMenu().isVisible())
                return;
            look.stop();
            expectEnabled(w->trayMenu(), true, false);
            checked = true;
            w->trayMenu().close();
        });
        look.start();
        QTest::mouseClick(&w->alert(), Qt::LeftButton, {},
                          AlertLook::dropDownButtonRect().center());
        QVERIFY(checked);
        QVERIFY(w->alert().isShowing());
        w->alert().closeAlert();
    }

    void lastAlertAgain()
    {
        announce(3);
        const QString header = w->alert().headerText(), message = w->alert().messageText();
        QSignalSpy shown(&w->alert(), &AlertWindow::shown);
        QSignalSpy closed(&w->alert(), &AlertWindow::closed);
        // while the alert still shows, nothing happens
        w->trayMenu().lastAnnounced()->trigger();
        QCOMPARE(closed.count(), 0);
        QCOMPARE(shown.count(), 0);
        w->alert().closeAlert();
        QVERIFY(w->poll().scheduled());
        db->exec(QStringLiteral("DELETE FROM oznamky"));
        w->tray().setBlinking(false);

        const QString dotaz =
            QString::fromLatin1(TempAppDir::readBytes(QStringLiteral("dotaz.txt")));
        const QStringList sql = w->mainQuery().SQL().lines();
        w->trayMenu().lastAnnounced()->trigger();
        QVERIFY(w->alert().isShowing());
        QCOMPARE(shown.count(), 1);
        QCOMPARE(w->alert().headerText(), header);
        QCOMPARE(w->alert().messageText(), message);
        QVERIFY(!w->poll().scheduled()); // no poll while it shows
        // nothing else: no sound, no blinking, the same hint, no statement
        QCOMPARE(speaker.played.size(), 1);
        QVERIFY(!w->tray().blinking());
        QCOMPARE(w->tray().toolTip(), QStringLiteral("Vorna05 - na vědomí - dokladů: 3"));
        QVERIFY(!w->mainConnection().Connected());
        QCOMPARE(w->mainQuery().SQL().lines(), sql);
        QCOMPARE(QString::fromLatin1(TempAppDir::readBytes(QStringLiteral("dotaz.txt"))), dotaz);
        w->alert().closeAlert();
        QVERIFY(w->poll().scheduled());
    }

    void doubleClickOpensNothing()
    {
        QList<QWidget*> before;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible())
                before << t;
        ReleaseCounter counter;
        QSignalSpy activated(w->tray().trayIcon(), &QSystemTrayIcon::activated);
        QVERIFY(clickAt(iconPlace().center(), 1, 2));
        // both clicks have reached the program, and what they started has run
#ifdef Q_OS_WIN
        // The shell has the clicks and tells the program of the double click.
        QTRY_VERIFY(!activated.isEmpty() &&
                    activated.last().at(0).value<QSystemTrayIcon::ActivationReason>() ==
                        QSystemTrayIcon::DoubleClick);
#else
        QTRY_COMPARE(counter.releases, 2);
#endif
        QCoreApplication::processEvents();
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible() && !before.contains(t) && !t->inherits("QTipLabel"))
                QFAIL(
                    qPrintable(QStringLiteral("a window opened: ") + t->metaObject()->className()));
        QCursor::setPos(10, 10);
    }

    void konecWithoutSettingsWritesNothing()
    {
        const QByteArray ini = TempAppDir::readBytes(app->programIni());
        w->trayMenu().endWatching()->trigger();
        w.reset();
        QCOMPARE(TempAppDir::readBytes(app->programIni()), ini);
    }

    void menuLook()
    {
        TrayMenu& m = w->trayMenu();
        m.popup(QPoint(400, 300));
        QTRY_VERIFY(m.isVisible());
        m.setActiveAction(m.watchSettings());
        const QImage shot = m.grab().toImage();
        m.close();
        const auto colour = [&](int x, int y) { return shot.pixelColor(x, y).name(); };
        const QRect item = m.actionGeometry(m.endWatching());
        const QRect chosen = m.actionGeometry(m.watchSettings());
        QRect separator;
        for (QAction* a : m.actions())
            if (a->isSeparator())
                separator = m.actionGeometry(a);
        QCOMPARE(item.height(), 21);
        QCOMPARE(separator.height(), 5);
        QCOMPARE(colour(0, 0), QStringLiteral("#800000")); // border
        QCOMPARE(colour(shot.width() - 1, shot.height() / 2), QStringLiteral("#800000"));
        QCOMPARE(colour(1, item.center().y()), QStringLiteral("#ff9e3e")); // bar
        QCOMPARE(colour(26, item.center().y()), QStringLiteral("#ff9e3e"));
        QCOMPARE(colour(27, item.center().y()), QStringLiteral("#dbdbdb")); // ground
        QCOMPARE(colour(shot.width() - 5, item.center().y()), QStringLiteral("#dbdbdb"));
        QCOMPARE(colour(item.center().x(), separator.center().y()), QStringLiteral("#848284"));
        // the chosen item: a gold fill in an orange frame, beside the bar
        QCOMPARE(colour(27, chosen.center().y()), QStringLiteral("#ff8000"));
        QCOMPARE(colour(shot.width() - 2, chosen.center().y()), QStringLiteral("#ff8000"));
        QCOMPARE(colour(40, chosen.top()), QStringLiteral("#ff8000"));
        QCOMPARE(colour(28, chosen.center().y()), QStringLiteral("#ffc246"));
        QCOMPARE(colour(shot.width() - 3, chosen.center().y()), QStringLiteral("#ffc246"));
        // its text white, the others' black
        const auto count = [&](const QRect& r, auto test) {
            int n = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = 28; x <= r.right() - 2; ++x)
                    n += test(shot.pixelColor(x, y));
            return n;
        };
        const auto light = [](const QColor& c) {
            return qMin(c.red(), qMin(c.green(), c.blue())) > 0xF0;
        };
        const auto dark = [](const QColor& c) {
            return qMax(c.red(), qMax(c.green(), c.blue())) < 0x30;
        };
        QVERIFY2(count(chosen, light) > 5, "white text on the chosen item");
        QCOMPARE(count(chosen, dark), 0);
        QVERIFY2(count(item, dark) > 5, "black text on the others");
        QCOMPARE(count(item, light), 0);
    }
};

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
