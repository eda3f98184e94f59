// The alert on a real X display: it must never take the keyboard focus, and
// it follows the real pointer.
#include "HostTools.h"
#include "watch/AlertWindow.h"

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

using namespace oz;
using State = AlertWindow::State;

class TestAlertFocus : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> editor;
    QLineEdit* edit = nullptr;
    std::unique_ptr<AlertWindow> alert;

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
        return QProcess::execute(oz::test::hostTool(QStringLiteral("xdotool")),
                                 {QStringLiteral("mousemove"), QString::number(global.x()),
                                  QString::number(global.y()), QStringLiteral("click"),
                                  QStringLiteral("1")}) == 0;
    }

private slots:
    void init()
    {
        QCursor::setPos(10, 10);
        editor = std::make_unique<QWidget>();
        editor->setWindowTitle(QStringLiteral("Editor"));
        edit = new QLineEdit(editor.get());
        auto* layout = new QVBoxLayout(editor.get());
        layout->addWidget(edit);
        editor->setGeometry(100, 100, 300, 80);
        editor->show();
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());

        alert = std::make_unique<AlertWindow>();
        alert->setHeaderText(QStringLiteral("Dodací list: 1234 (+1!)"));
        alert->setMessageText(
            QStringLiteral("(05.03.2024 10:00:00, pc: 12, stř.: 3)\rŽelezářství Říha a "
                           "syn, IČO: 87654321\rPřevzít do pátku, účtovat zvlášť"));
    }

    void cleanup()
    {
        alert.reset();
        editor.reset();
    }

    void showingLeavesTheFocusWhereItWas()
    {
        alert->showAlert();
        QVERIFY(QTest::qWaitForWindowExposed(alert.get()));
        QTRY_COMPARE_WITH_TIMEOUT(alert->state(), State::Displaying, 3000);
        expectFocusUnchanged();
        QCOMPARE(alert->frameGeometry().bottomRight(),
                 QGuiApplication::primaryScreen()->availableGeometry().bottomRight());
        // Typed through the X server: the keys go where the server's focus is.
        QCOMPARE(QProcess::execute(oz::test::hostTool(QStringLiteral("xdotool")),
                                   {QStringLiteral("type"), QStringLiteral("abc")}),
                 0);
        QTRY_COMPARE(edit->text(), QStringLiteral("abc"));

        const QString path = qEnvironmentVariable("OZ_ALERT_SCREENSHOT");
        if (!path.isEmpty()) {
            const QRect g = alert->geometry();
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
        QTRY_COMPARE_WITH_TIMEOUT(alert->state(), State::Displaying, 3000);
        const QPoint message = alert->messageLayout().lineRect(0).center();
        QVERIFY(realClick(alert->mapToGlobal(QPoint(20, 60))));
        QVERIFY(realClick(alert->mapToGlobal(message)));
        QTRY_COMPARE(clicked.count(), 1);
        QTest::qWait(300);
        expectFocusUnchanged();
        QVERIFY(alert->isShowing());
    }

    void followsTheRealPointer()
    {
        QSignalSpy closed(alert.get(), &AlertWindow::closed);
        alert->showAlert();
        QVERIFY(QTest::qWaitForWindowExposed(alert.get()));
        QCursor::setPos(alert->geometry().center());
        QTRY_COMPARE_WITH_TIMEOUT(alert->state(), State::Idle, 9000);
        QTest::qWait(1000);
        QCOMPARE(alert->state(), State::Idle);
        QCOMPARE(closed.count(), 0);

        QCursor::setPos(10, 10);
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 2000);
        expectFocusUnchanged();
    }
};

QTEST_MAIN(TestAlertFocus)
#include "tst_alertfocus.moc"
