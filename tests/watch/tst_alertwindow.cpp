// The alert window on the offscreen platform, with the pointer position
// supplied by the test and its animation on a clock the test steps.
#include "HostTools.h"
#include "SteppedAnimationClock.h"
#include "watch/AlertLook.h"
#include "watch/AlertWindow.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace oz;
using oz::test::SteppedAnimationClock;
using State = AlertWindow::State;

namespace {

// The message splits into three lines at its carriage returns, which the clickability test relies
// on.
const QString Header = QStringLiteral("Faktura přijatá: 240117 (+2!)");
const QString Message = QStringLiteral("(05.03.2024 10:00:00, pc: 12, stř.: 3)\r"
                                       "Autodíly Šťastný s.r.o., IČO: 12345678\rZáloha");

// Long enough for any showing to run out by itself.
constexpr int RunOut = 10000;
// Far longer than any of the window's own times.
constexpr int TenMinutes = 600000;

// Scans the rectangle with both edges inclusive and stops at the first match; only rgb() is
// compared, so alpha is ignored, and an empty rectangle gives false.
bool hasColor(const QImage& image, const QRect& rect, const QColor& color)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixelColor(x, y).rgb() == color.rgb())
                return true;
    return false;
}

} // namespace

// Each slot gets a new stepped clock and alert, with a pointer the test moves by hand and records
// of every state and opacity change stamped with the clock's time.
class TestAlertWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<SteppedAnimationClock> clock;
    std::unique_ptr<AlertWindow> alert;
    // Global coordinates handed to the alert by the pointer source set in init(); tests assign it
    // to move the pointer without touching the real cursor.
    QPoint pointer;
    // Each entry pairs with the clock time at the same index in stateTimes.
    QList<State> states;
    QList<qint64> stateTimes;
    QList<int> levels;
    QList<qint64> levelTimes;
    // The window opacity read at each level change, compared against the expected list in
    // runsOutByItself.
    QList<double> opacities;

    // The alert sits in the bottom-right corner of the work area, so the screen origin lies off
    // it.
    QPoint outside() const { return QPoint(0, 0); }
    // A top-level widget's geometry is in global coordinates, so this centre can be assigned to
    // pointer directly.
    QPoint inside() const { return alert->geometry().center(); }
    // Widget coordinates 4 px right and 5 px down from the message area's top-left, so it lands on
    // the first message line.
    QPoint messagePoint() const { return alert->messageLayout().area().topLeft() + QPoint(4, 5); }

    // Moves the pointer over the alert and waits for the window to have
    // seen it. Under Wine the move QTest makes (QCursor::setPos) reaches the
    // window as no move at all, so there the X server moves the pointer.
    void movePointer(const QPoint& at)
    {
        if (!oz::test::underWine()) {
            QTest::mouseMove(alert.get(), at);
            return;
        }
        const QPoint global = alert->mapToGlobal(at);
        QVERIFY(oz::test::runHostTool(QStringLiteral("xdotool"),
                                      {QStringLiteral("mousemove"), QString::number(global.x()),
                                       QString::number(global.y())}) == 0);
        // Polls until the pointer has reached the target, so later checks don't run before the
        // move has arrived.
        QTRY_COMPARE(QCursor::pos(), global);
    }

private slots:
    void init()
    {
        pointer = outside();
        states.clear();
        stateTimes.clear();
        levels.clear();
        levelTimes.clear();
        opacities.clear();
        clock = std::make_unique<SteppedAnimationClock>();
        alert = std::make_unique<AlertWindow>(*clock);
        // The lambda reads the member on every check, so later assignments to pointer take effect
        // at the alert's next pointer check.
        alert->setPointerSource([this] { return pointer; });
        alert->setHeaderText(Header);
        alert->setMessageText(Message);
        // Stamps each state with the stepped clock's time, which runsOutByItself compares against
        // exact millisecond values.
        connect(alert.get(), &AlertWindow::stateChanged, this, [this](State s) {
            states << s;
            stateTimes << clock->now();
        });
        connect(alert.get(), &AlertWindow::opacityLevelChanged, this, [this](int level) {
            levels << level;
            levelTimes << clock->now();
            opacities << alert->windowOpacity();
        });
    }

    void cleanup()
    {
        alert.reset();
        clock.reset();
    }

    // The 350×100 alert is expected at the work area's bottom-right. Example: a 1280×994 area
    // gives x = 1280 − 350 = 930 and y = 994 − 100 = 894, and the screen left of the primary gives
    // x = −1024 + 1024 − 350 = −350.
    void sitsInTheCornerOfTheWorkArea_data()
    {
        QTest::addColumn<QRect>("workArea");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("taskbar at the bottom")
            << QRect(0, 0, 1280, 994) << QRect(930, 894, 350, 100);
        QTest::newRow("taskbar at the top") << QRect(0, 30, 1280, 994) << QRect(930, 924, 350, 100);
        QTest::newRow("taskbar at the right")
            << QRect(0, 0, 1220, 1024) << QRect(870, 924, 350, 100);
        QTest::newRow("screen left of the primary")
            << QRect(-1024, 0, 1024, 768) << QRect(-350, 668, 350, 100);
    }

    void sitsInTheCornerOfTheWorkArea()
    {
        QFETCH(QRect, workArea);
        QFETCH(QRect, expected);
        QCOMPARE(AlertLook::placement(workArea), expected);
    }

    void showsAsAToolWindowThatTakesNoFocus()
    {
        QVERIFY(alert->showAlert());
        QVERIFY(alert->isShowing());
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(alert->geometry().size(), QSize(350, 100));
        QCOMPARE(alert->geometry().bottomRight(), area.bottomRight());
        const Qt::WindowFlags flags = alert->windowFlags();
        // Masks the window-type bits so that hint flags don't affect the comparison with Qt::Tool.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
        QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
        QVERIFY(alert->testAttribute(Qt::WA_ShowWithoutActivating));
        QCOMPARE(alert->toolTip(), QStringLiteral("Nový doklad na vědomí!!"));
    }

    void runsOutByItself_data()
    {
        QTest::addColumn<bool>("fading");
        QTest::addColumn<QList<double>>("opacity");
        // Nine levels rising to 255 during the fade-in, then ten falling to 0 during the fade-out,
        // 19 in all.
        const QList<int> steps = {25,  51,  76,  102, 127, 153, 178, 204, 255, // fade-in
                                  230, 204, 179, 153, 128, 102, 77,  51,  26,  0};
        // Without translucency the opacity reads 1.0 at every level change, so the list is the
        // same length filled with 1.0.
        QList<double> translucent, solid(steps.size(), 1.0);
        for (int l : steps)
            translucent << l / 255.0;
        QTest::newRow("translucent windows") << true << translucent;
        QTest::newRow("no translucency") << false << solid;
    }

    void runsOutByItself()
    {
        QFETCH(bool, fading);
        QFETCH(QList<double>, opacity);
        alert->setFadingEnabled(fading);
        QSignalSpy closed(alert.get(), &AlertWindow::closed);
        alert->showAlert();
        QCOMPARE(alert->state(), State::FadingIn);
        QCOMPARE(alert->windowOpacity(), fading ? 0.0 : 1.0);

        clock->advance(250);
        QCOMPARE(alert->state(), State::Displaying);
        QCOMPARE(alert->opacityLevel(), 255);
        QCOMPARE(alert->opacityStep(), 10);
        // This lands at 5249 ms, one millisecond before the display time ends.
        clock->advance(4999);
        QCOMPARE(alert->state(), State::Displaying);
        QVERIFY(alert->isShowing());

        clock->advance(RunOut);
        QCOMPARE(closed.count(), 1);
        QVERIFY(!alert->isShowing());
        QCOMPARE(states, (QList<State>{State::FadingIn, State::Displaying, State::Idle,
                                       State::FadingOut, State::Hidden}));
        // Full strength 250 ms after showing, for 5000 ms; the fade-out
        // starts at the next pointer check (every 200 ms) and takes 500 ms.
        QCOMPARE(stateTimes, (QList<qint64>{0, 250, 5250, 5400, 5900}));
        // The fade-in steps arrive every 25 ms from 50 to 250 ms, and the fade-out steps every 50
        // ms from 5450 to 5900 ms, ten steps in 500 ms.
        QCOMPARE(levels, (QList<int>{25, 51, 76, 102, 127, 153, 178, 204, 255, //
                                     230, 204, 179, 153, 128, 102, 77, 51, 26, 0}));
        QCOMPARE(levelTimes,
                 (QList<qint64>{50, 75, 100, 125, 150, 175, 200, 225, 250, //
                                5450, 5500, 5550, 5600, 5650, 5700, 5750, 5800, 5850, 5900}));
        QCOMPARE(opacities, opacity);
    }

    // How the window learns that the pointer went.
    void pointerRestingKeepsItUntilItLeaves_data()
    {
        QTest::addColumn<bool>("leaveEvent");
        QTest::newRow("pointer check") << false;
        QTest::newRow("leave event") << true;
    }

    // While the pointer rests on the alert it never fades; once the pointer goes, the fade-out
    // begins within one pointer check and lasts 500 ms.
    void pointerRestingKeepsItUntilItLeaves()
    {
        QFETCH(bool, leaveEvent);
        QSignalSpy closed(alert.get(), &AlertWindow::closed);
        alert->showAlert();
        // Set before the first pointer check, so the alert sees the pointer there from the start.
        pointer = inside();
        clock->advance(5250);
        QCOMPARE(alert->state(), State::Idle);
        clock->advance(TenMinutes);
        QCOMPARE(alert->state(), State::Idle);
        QCOMPARE(alert->opacityLevel(), 255);
        QCOMPARE(closed.count(), 0);
        QVERIFY(!states.contains(State::FadingOut));

        pointer = outside();
        // The moment the pointer left, against which the fade-out's start is bounded below.
        const qint64 left = clock->now();
        if (leaveEvent) {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(alert.get(), &leave);
            QCOMPARE(alert->state(), State::FadingOut); // at once
        } else {
            clock->advance(200);
            QCOMPARE(alert->state(), State::FadingOut);
        }
        // Whichever way the alert learns of it, the fade-out has begun within 200 ms of the
        // pointer leaving.
        QVERIFY(stateTimes.last() <= left + 200);
        // and ends 500 ms after it began
        clock->advance(int(stateTimes.last() + 499 - clock->now()));
        QCOMPARE(closed.count(), 0);
        clock->advance(1);
        QCOMPARE(closed.count(), 1);
    }

    void pointerEnteringDuringFadeOutRestoresIt_data()
    {
        QTest::addColumn<bool>("enterEvent");
        QTest::newRow("pointer check") << false;
        QTest::newRow("enter event") << true;
    }

    void pointerEnteringDuringFadeOutRestoresIt()
    {
        QFETCH(bool, enterEvent);
        QSignalSpy closed(alert.get(), &AlertWindow::closed);
        alert->showAlert();
        // The fade-out starts at 5400 with steps at 5450 and 5500, so after two steps the level is
        // 255 → 230 → 204.
        clock->advance(5500); // two steps into the fade-out
        QCOMPARE(alert->state(), State::FadingOut);
        QCOMPARE(alert->opacityLevel(), 204);
        pointer = inside();
        if (enterEvent) {
            // Local, window and screen positions of the enter; only the last is global.
            QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(pointer));
            QApplication::sendEvent(alert.get(), &enter);
        } else {
            // 100 ms reaches the next pointer check at 5600, which sees the pointer inside.
            clock->advance(100);
        }
        QCOMPARE(alert->state(), State::Idle);
        QCOMPARE(alert->opacityLevel(), 255);
        QCOMPARE(alert->windowOpacity(), 1.0);
        clock->advance(TenMinutes);
        QCOMPARE(alert->state(), State::Idle);
        QVERIFY(alert->isShowing());

        pointer = outside();
        // 700 ms again covers one pointer check interval plus the 500 ms fade-out, ending at level
        // 0.
        clock->advance(700);
        QCOMPARE(closed.count(), 1);
        QCOMPARE(alert->opacityLevel(), 0);
    }

    void closeButtonClosesAtOnce()
    {
        QSignalSpy closed(alert.get(), &AlertWindow::closed);
        alert->showAlert();
        clock->advance(250);
        QCOMPARE(alert->state(), State::Displaying);
        // Closing through the button goes straight to Hidden without a fade-out.
        QTest::mouseClick(alert.get(), Qt::LeftButton, {}, AlertLook::closeButtonRect().center());
        QCOMPARE(closed.count(), 1);
        QVERIFY(!alert->isShowing());
        QCOMPARE(alert->state(), State::Hidden);
        QVERIFY(!states.contains(State::FadingOut));
        // The texts stay for "show again".
        QCOMPARE(alert->headerText(), Header);
        QCOMPARE(alert->messageText(), Message);
    }

    void showingAgainClosesFirst()
    {
        QStringList events;
        connect(alert.get(), &AlertWindow::shown, this, [&] { events << "shown"; });
        connect(alert.get(), &AlertWindow::closed, this, [&] { events << "closed"; });
        alert->showAlert();
        clock->advance(250);
        QCOMPARE(alert->state(), State::Displaying);
        // Showing an alert that is already showing emits closed and then shown again, and it
        // restarts the fade-in from level 0.
        QVERIFY(alert->showAlert());
        QCOMPARE(events, (QStringList{"shown", "closed", "shown"}));
        QVERIFY(alert->isShowing());
        QCOMPARE(alert->state(), State::FadingIn);
        QCOMPARE(alert->opacityLevel(), 0);
        clock->advance(250);
        QCOMPARE(alert->state(), State::Displaying);
    }

    void onlyTheMessageTextIsClickable_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<Qt::CursorShape>("cursor");
        QTest::newRow("message text") << "message" << 1 << Qt::PointingHandCursor;
        QTest::newRow("last line") << "last line" << 1 << Qt::PointingHandCursor;
        QTest::newRow("header") << "header" << 0 << Qt::ArrowCursor;
        QTest::newRow("icon place") << "icon" << 0 << Qt::ArrowCursor;
        QTest::newRow("body below the text") << "below" << 0 << Qt::ArrowCursor;
        QTest::newRow("beside a short line") << "beside" << 0 << Qt::ArrowCursor;
    }

    void onlyTheMessageTextIsClickable()
    {
        QFETCH(QString, where);
        QFETCH(int, clicks);
        QFETCH(Qt::CursorShape, cursor);
        QSignalSpy clicked(alert.get(), &AlertWindow::messageClicked);
        alert->showAlert();
        // At full strength: a window still wholly transparent lets the
        // pointer through to what lies below (so on Windows).
        clock->advance(250);
        const AlertMessageLayout& layout = alert->messageLayout();
        QCOMPARE(layout.lineCount(), 3);
        const QRect last = layout.lineRect(2);
        // Widget coordinates: below sits 4 px under the last line, and beside sits 20 px past the
        // last line's right end at its height.
        const QMap<QString, QPoint> points = {
            {"message", messagePoint()},
            {"last line", last.center()},
            {"header", QPoint(60, 18)},
            {"icon", QPoint(20, 25)},
            {"below", QPoint(last.left() + 2, last.bottom() + 4)},
            {"beside", QPoint(last.right() + 20, last.center().y())},
        };
        const QPoint at = points.value(where);
        // Keeps the point above the bottom frame row at y = 99, inside the 100 px high window.
        QVERIFY(at.y() < 99);
        // The pointer source gets global coordinates while movePointer and the click use local
        // ones.
        pointer = alert->mapToGlobal(at);
        movePointer(at);
        // The cursor shape changes only once the move has reached the window, so it is polled.
        QTRY_COMPARE(alert->cursor().shape(), cursor);
        QTest::mouseClick(alert.get(), Qt::LeftButton, {}, at);
        QCOMPARE(clicked.count(), clicks);
        QVERIFY(alert->isShowing());
    }

    // The alert appears under a resting pointer: the pointer enters
    // without a move, and the message shows its hand at once.
    void pointerEnteringWithoutAMove()
    {
        alert->showAlert();
        clock->advance(250);
        const QPoint at = messagePoint();
        QEnterEvent enter(at, alert->mapToGlobal(at), alert->mapToGlobal(at));
        QApplication::sendEvent(alert.get(), &enter);
        // No move event was sent; the enter event alone must set the hand cursor.
        QCOMPARE(alert->cursor().shape(), Qt::PointingHandCursor);
    }

    void messageLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("exact");
        QTest::newRow("two carriage returns") << QStringLiteral("a\rb\rc") << 3 << true;
        QTest::newRow("carriage return and line feed") << QStringLiteral("a\r\nb") << 2 << true;
        QTest::newRow("empty line kept") << QStringLiteral("a\r\rc") << 3 << true;
        // 30 repetitions make 180 characters, which must wrap into at least three lines; exact is
        // false so only a lower bound is checked.
        QTest::newRow("long text wraps") << QStringLiteral("slovo ").repeated(30) << 3 << false;
    }

    void messageLines()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QFETCH(bool, exact);
        alert->setMessageText(text);
        const int count = alert->messageLayout().lineCount();
        // The actual line count is printed on failure.
        QVERIFY2(exact ? count == lines : count >= lines, qPrintable(QString::number(count)));
        // The text is kept exactly as given, carriage returns and line feeds included.
        QCOMPARE(alert->messageText(), text);
    }

    void markupShownAsText()
    {
        // A document number and a note that look like markup are drawn as
        // the characters they are.
        const QString bold = QStringLiteral("<b>x</b>");
        // A tag-like first line followed by the bold markup as a second line; laid out as plain
        // text this gives exactly two lines.
        alert->setMessageText(QStringLiteral("<img src=\"/dev/zero\">\r") + bold);
        QCOMPARE(alert->messageLayout().lineCount(), 2);
        const QFontMetrics message(AlertLook::messageFont());
        // The second line is at least as wide as the literal characters "<b>x</b>", allowing 1 px
        // for rounding, so the tags were laid out as text.
        QVERIFY(alert->messageLayout().lineRect(1).width() >= message.horizontalAdvance(bold) - 1);
        // The header's ink reaches further than it would for the bare "x":
        // the tags are drawn too.
        const auto inkEnd = [this](const QString& header) {
            alert->setHeaderText(header);
            const QImage image = alert->grab().toImage();
            int end = 0;
            for (int x = AlertLook::HeaderPos.x(); x < image.width(); ++x)
                if (hasColor(image, QRect(x, 13, 1, 14), AlertLook::HeaderColor))
                    end = x;
            return end;
        };
        // The check asks the ink to reach at least half the width of the tag characters further
        // than for the bare "x".
        const int tags = QFontMetrics(AlertLook::headerFont()).horizontalAdvance("<b></b>");
        QVERIFY(inkEnd(QStringLiteral("Příkaz: ") + bold) - inkEnd(QStringLiteral("Příkaz: x")) >=
                tags / 2);
    }

    // When the click comes: while the alert shows at full strength, or once
    // it has begun to fade.
    void fadeOutWaitsForTheClickHandler_data()
    {
        QTest::addColumn<int>("clickAfter");
        QTest::addColumn<State>("clickedIn");
        QTest::newRow("displaying") << 250 << State::Displaying;
        QTest::newRow("fading out") << 5500 << State::FadingOut;
    }

    void fadeOutWaitsForTheClickHandler()
    {
        QFETCH(int, clickAfter);
        QFETCH(State, clickedIn);
        QSignalSpy closed(alert.get(), &AlertWindow::closed);
        // Filled inside the handler so the states seen while it runs can be checked after the
        // click returns.
        QList<State> during;
        connect(alert.get(), &AlertWindow::messageClicked, this, [&] {
            // At full strength from the start of the handler.
            QCOMPARE(alert->opacityLevel(), 255);
            // Like a modal box: the pointer goes elsewhere and the handler
            // outlasts the display time and a whole fade-out.
            pointer = outside();
            // Time passes inside the handler: past the display time and a whole fade-out, yet the
            // alert must stay Idle at full strength.
            clock->advance(RunOut);
            during = states;
            QCOMPARE(alert->state(), State::Idle);
            QCOMPARE(alert->opacityLevel(), 255);
            QVERIFY(alert->isShowing());
        });
        alert->showAlert();
        clock->advance(clickAfter);
        QCOMPARE(alert->state(), clickedIn);
        // Cleared so that during holds only the states from the click onwards.
        states.clear();
        pointer = alert->mapToGlobal(messagePoint());
        QTest::mouseClick(alert.get(), Qt::LeftButton, {}, messagePoint());
        QVERIFY(!during.isEmpty());
        QVERIFY(!during.contains(State::FadingOut));
        // Handler done, pointer away: it goes at once.
        QCOMPARE(alert->state(), State::FadingOut);
        // Once the handler returns, the 500 ms fade-out runs and then closes the alert.
        clock->advance(500);
        QCOMPARE(closed.count(), 1);
    }

    void fadeOutWaitsForTheDropDownMenu()
    {
        QMenu menu;
        menu.addAction(QStringLiteral("Poslední na vědomí"));
        int opened = 0;
        QList<State> during;
        connect(&menu, &QMenu::aboutToShow, this, [&] {
            ++opened;
            // Once the menu runs its own loop: time passes while it is open.
            QTimer::singleShot(0, &menu, [&] {
                clock->advance(RunOut);
                during = states;
                QCOMPARE(alert->state(), State::Idle);
                pointer = outside();
                // Closing the menu ends its loop and returns control to the click that opened it.
                menu.close();
            });
        });
        alert->setDropDownMenu(&menu);
        QSignalSpy closed(alert.get(), &AlertWindow::closed);
        alert->showAlert();
        clock->advance(250);
        QCOMPARE(alert->state(), State::Displaying);
        const QPoint button = AlertLook::dropDownButtonRect().center();
        pointer = alert->mapToGlobal(button);
        QTest::mouseClick(alert.get(), Qt::LeftButton, {}, button);
        QCOMPARE(opened, 1);
        QVERIFY(!during.isEmpty());
        QVERIFY(!during.contains(State::FadingOut));
        // The fade-out starts as soon as the menu closes with the pointer away.
        QCOMPARE(alert->state(), State::FadingOut);
        clock->advance(500);
        QCOMPARE(closed.count(), 1);
    }

    void paintsCaptionBodyAndFrame_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QColor>("color");
        // Frame grey on all four edges, with the caption ending at row 7 and the body starting at
        // row 9.
        const QColor frame(0x80, 0x80, 0x80), orange(0xE6, 0xA2, 0x02);
        QTest::newRow("frame top") << QPoint(100, 0) << frame;
        QTest::newRow("frame left") << QPoint(0, 50) << frame;
        QTest::newRow("frame right") << QPoint(349, 50) << frame;
        QTest::newRow("frame bottom") << QPoint(100, 99) << frame;
        QTest::newRow("caption last row") << QPoint(20, 7) << orange;
        // The one-pixel gap takes the palette's Button colour, so it follows the style in use.
        QTest::newRow("gap row") << QPoint(20, 8)
                                 << QApplication::palette().color(QPalette::Button);
        QTest::newRow("body first row") << QPoint(20, 9) << orange;
        QTest::newRow("body last row") << QPoint(20, 98) << QColor(Qt::white);
    }

    void paintsCaptionBodyAndFrame()
    {
        QFETCH(QPoint, at);
        QFETCH(QColor, color);
        // Grabbed without showAlert(), so the window paints at its full 350×100 size even when not
        // shown.
        const QImage image = alert->grab().toImage();
        QCOMPARE(image.size(), QSize(350, 100));
        QCOMPARE(image.pixelColor(at).rgb(), color.rgb());
    }

    void hoverShowsTheLinkAndTheButtonFrame()
    {
        alert->showAlert();
        // At full strength: a window still wholly transparent lets the
        // pointer through to what lies below (so on Windows).
        clock->advance(250);
        const QRect message = alert->messageLayout().area();
        const QRect header(45, 13, 250, 14);
        // The header is drawn in maroon, and navy appears in the message area only while the
        // pointer is over it.
        const QColor navy(0x00, 0x00, 0x80), maroon(0x80, 0x00, 0x00);

        QImage plain = alert->grab().toImage();
        QVERIFY(hasColor(plain, header, maroon));
        QVERIFY(!hasColor(plain, message, navy));

        movePointer(messagePoint());
        QTRY_VERIFY(hasColor(alert->grab().toImage(), message, navy));

        const QRect close = AlertLook::closeButtonRect();
        movePointer(close.center());
        // Moving to the close button takes the link look off the message again.
        QTRY_VERIFY(!hasColor(alert->grab().toImage(), message, navy));
        const QImage button = alert->grab().toImage();
        // The hovered button shows its frame colour at its top-left pixel and the fill colour 2 px
        // in and 1 px down.
        QCOMPARE(button.pixelColor(close.topLeft()).rgb(), QColor(0x00, 0x33, 0x66).rgb());
        QCOMPARE(button.pixelColor(close.topLeft() + QPoint(2, 1)).rgb(),
                 QColor(0xB5, 0xBE, 0xD6).rgb());
    }

    // The program's clock: QTimer, in real time (a few milliseconds).
    void qtClockTicks()
    {
        QtAnimationClock real;
        int ticks = 0;
        auto timer = real.makeTimer([&] { ++ticks; }, AnimationClock::Precision::Precise);
        // A repeating 5 ms timer; the loop waits for at least three ticks.
        timer->start(5, false);
        QTRY_VERIFY(ticks >= 3);
        timer->stop();
        QVERIFY(!timer->isActive());
        int seen = ticks;
        // After stop() no further ticks arrive within 30 ms.
        QTest::qWait(30);
        QCOMPARE(ticks, seen);

        ticks = 0;
        timer->start(5, true);
        QVERIFY(timer->isActive());
        QTRY_COMPARE(ticks, 1);
        // A single-shot timer reports inactive once it has ticked.
        QVERIFY(!timer->isActive());
        // Starting afresh replaces the tick that was due.
        timer->start(60000, true);
        timer->start(5, true);
        QTRY_COMPARE(ticks, 2);
        // A timer that is gone does not tick.
        timer->start(5, true);
        // Destroying the timer while a tick is due must keep it from running the callback.
        timer.reset();
        QTest::qWait(30);
        QCOMPARE(ticks, 2);
    }

    void windowOfItsOwnRunsOnQTimer()
    {
        // Built without a clock argument, so the fade-in has to advance in real time and is only
        // polled.
        AlertWindow own;
        own.setPointerSource([] { return QPoint(0, 0); });
        own.showAlert();
        QCOMPARE(own.opacityLevel(), 0);
        QTRY_VERIFY(own.opacityLevel() > 0); // the second fade-in step, 50 ms on
        // Closes at once so nothing is left running into the next slot.
        own.closeAlert();
    }
};

QTEST_MAIN(TestAlertWindow)
#include "tst_alertwindow.moc"
