// The alert on a real X display: it must never take the keyboard focus, and
// it follows the real pointer. Its animation runs on a clock the test steps.
#include "HostTools.h"
#include "SteppedAnimationClock.h"
#include "watch/AlertWindow.h"

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

using namespace oz;
using oz::test::SteppedAnimationClock;
using State = AlertWindow::State;

// Each test slot gets a fresh editor, stepped clock and alert from init(), and cleanup() tears
// them down, so no focus or pointer state carries from one test to the next.
class TestAlertFocus : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> editor;
    // Owned by the editor through its Qt parent, so this pointer is only valid until editor is
    // reset.
    QLineEdit* edit = nullptr;
    std::unique_ptr<SteppedAnimationClock> clock;
    // Built on *clock, so cleanup() resets it before the clock it ticks on.
    std::unique_ptr<AlertWindow> alert;

    // Focus is checked at every level Qt keeps it: the active widget window, the focused widget,
    // the focus QWindow, and the alert itself not being active.
    void expectFocusUnchanged()
    {
        QCOMPARE(QApplication::activeWindow(), editor.get());
        QCOMPARE(QApplication::focusWidget(), edit);
        QCOMPARE(QGuiApplication::focusWindow(), editor->windowHandle());
        QVERIFY(!alert->isActiveWindow());
    }

    // A click through the X server, as the window manager sees it.
    static bool realClick(const QPoint& global)
    {
        // True only when the host tool exits with 0; it moves the X pointer to the global point
        // first and then presses button 1 there.
        return oz::test::runHostTool(QStringLiteral("xdotool"),
                                     {QStringLiteral("mousemove"), QString::number(global.x()),
                                      QString::number(global.y()), QStringLiteral("click"),
                                      QStringLiteral("1")}) == 0;
    }

private slots:
    void init()
    {
        // Parks the pointer at (10, 10), off the editor at (100, 100) and off the corner where the
        // alert appears.
        QCursor::setPos(10, 10);
        editor = std::make_unique<QWidget>();
        editor->setWindowTitle(QStringLiteral("Editor"));
        edit = new QLineEdit(editor.get());
        auto* layout = new QVBoxLayout(editor.get());
        layout->addWidget(edit);
        editor->setGeometry(100, 100, 300, 80);
        editor->show();
        editor->activateWindow();
        // The editor must really be active before the focus is set, or the focus checks would
        // compare against a window that never had it.
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());

        clock = std::make_unique<SteppedAnimationClock>();
        // No pointer source is set here, so the alert's pointer checks use the real pointer.
        alert = std::make_unique<AlertWindow>(*clock);
        alert->setHeaderText(QStringLiteral("Dodací list: 1234 (+1!)"));
        alert->setMessageText(
            QStringLiteral("(05.03.2024 10:00:00, pc: 12, stř.: 3)\rŽelezářství Říha a "
                           "syn, IČO: 87654321\rPřevzít do pátku, účtovat zvlášť"));
    }

    void cleanup()
    {
        alert.reset();
        clock.reset();
        editor.reset();
    }

    void showingLeavesTheFocusWhereItWas()
    {
        alert->showAlert();
        QVERIFY(QTest::qWaitForWindowExposed(alert.get()));
        // 250 ms is where the fade-in ends, so the alert is at full strength and Displaying.
        clock->advance(250);
        QCOMPARE(alert->state(), State::Displaying);
        expectFocusUnchanged();
        QCOMPARE(alert->frameGeometry().bottomRight(),
                 QGuiApplication::primaryScreen()->availableGeometry().bottomRight());
        // Typed through the X server: the keys go where the server's focus is.
        QCOMPARE(oz::test::runHostTool(QStringLiteral("xdotool"),
                                       {QStringLiteral("type"), QStringLiteral("abc")}),
                 0);
        // The typed keys reach the widget asynchronously through the X server, so the text is
        // polled rather than read once.
        QTRY_COMPARE(edit->text(), QStringLiteral("abc"));

        // A screenshot is taken only when the environment variable names a path; an empty or unset
        // variable skips it.
        const QString path = qEnvironmentVariable("OZ_ALERT_SCREENSHOT");
        if (!path.isEmpty()) {
            const QRect g = alert->geometry();
            // Window id 0 grabs from the whole screen, so the image shows the alert as composited
            // at its place.
            const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(
                0, g.x(), g.y(), g.width(), g.height());
            QVERIFY(shot.save(path));
        }
    }

    void clickingLeavesTheFocusWhereItWas()
    {
        QSignalSpy clicked(alert.get(), &AlertWindow::messageClicked);
        alert->showAlert();
        QVERIFY(QTest::qWaitForWindowExposed(alert.get()));
        clock->advance(250);
        QCOMPARE(alert->state(), State::Displaying);
        const QPoint message = alert->messageLayout().lineRect(0).center();
        // The first click at (20, 60) goes through the window manager too, but the test expects
        // only the click on the message line to count as a message click.
        QVERIFY(realClick(alert->mapToGlobal(QPoint(20, 60))));
        QVERIFY(realClick(alert->mapToGlobal(message)));
        QTRY_COMPARE(clicked.count(), 1);
        // The window manager acts on the press, before the window sees the
        // click; any focus change it made arrives within this.
        QTest::qWait(150);
        expectFocusUnchanged();
        QVERIFY(alert->isShowing());
    }

    void followsTheRealPointer()
    {
        QSignalSpy closed(alert.get(), &AlertWindow::closed);
        alert->showAlert();
        QVERIFY(QTest::qWaitForWindowExposed(alert.get()));
        // The real pointer rests on the alert's centre before any pointer check has run.
        QCursor::setPos(alert->geometry().center());
        // Each pointer check asks the X server where the pointer is.
        clock->advance(5250);
        QCOMPARE(alert->state(), State::Idle);
        clock->advance(60000);
        QCOMPARE(alert->state(), State::Idle);
        QCOMPARE(closed.count(), 0);

        QCursor::setPos(10, 10);
        // 700 ms covers the next pointer check (every 200 ms) plus the 500 ms fade-out.
        clock->advance(700);
        QCOMPARE(closed.count(), 1);
        expectFocusUnchanged();
    }
};

// QTEST_MAIN supplies main() and runs each private slot between init() and cleanup().
QTEST_MAIN(TestAlertFocus)
#include "tst_alertfocus.moc"
