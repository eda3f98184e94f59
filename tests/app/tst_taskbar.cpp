// No taskbar button, ever: the settings window and the alert ask the window
// manager to keep them off the taskbar and the pager, every time they show.
#include "Recorders.h"
#include "TempAppDir.h"
#include "Watcher.h"
#include "app/MainWindow.h"
#include "app/SettingsWindow.h"
#include "watch/AlertWindow.h"

#include <QProcess>
#include <QtTest>
#include <memory>
#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace oz;
using namespace oz::test;

class TestTaskbar : public QObject, StandIns
{
    Q_OBJECT

    TempAppDir app;
    std::unique_ptr<MainWindow> w;

#ifdef Q_OS_WIN
    // Windows lists a shown window on the taskbar unless it is a tool window
    // and not an application window: its extended style, told in the names
    // of the window manager's states below.
    static QString states(const QWidget& window)
    {
        const auto id = reinterpret_cast<HWND>(window.winId());
        if (!IsWindowVisible(id))
            return QString();
        const LONG_PTR style = GetWindowLongPtrW(id, GWL_EXSTYLE);
        QStringList s;
        if ((style & WS_EX_TOOLWINDOW) && !(style & WS_EX_APPWINDOW))
            s << QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")
              << QStringLiteral("_NET_WM_STATE_SKIP_PAGER");
        if (style & WS_EX_TOPMOST)
            s << QStringLiteral("_NET_WM_STATE_ABOVE");
        return s.join(u',');
    }
#else
    // _NET_WM_STATE as the window manager keeps it, read with xprop.
    static QString states(const QWidget& window)
    {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"),
                    {QStringLiteral("-id"), QString::number(window.winId()),
                     QStringLiteral("_NET_WM_STATE")});
        if (!xprop.waitForFinished(5000) || xprop.exitCode() != 0)
            return QStringLiteral("xprop failed");
        return QString::fromLatin1(xprop.readAllStandardOutput());
    }
#endif
    static bool offTaskbar(const QWidget& window)
    {
        const QString s = states(window);
        return s.contains(QLatin1String("_NET_WM_STATE_SKIP_TASKBAR")) &&
               s.contains(QLatin1String("_NET_WM_STATE_SKIP_PAGER"));
    }

    // A window manager erases the states of a window it withdraws and takes
    // them up again when it maps it; a re-shown window's states may flicker
    // for a moment. Wait until they hold.
    static bool staysOffTaskbar(const QWidget& window)
    {
        const QDeadlineTimer deadline(10000);
        for (int inARow = 0; !deadline.hasExpired(); QTest::qWait(100)) {
            inARow = offTaskbar(window) ? inARow + 1 : 0;
            if (inARow == 3)
                return true;
        }
        return false;
    }

private slots:
    void init()
    {
        w = makeWatcher(app);
    }
    void cleanup()
    {
        w.reset();
    }

    void settingsWindow()
    {
        SettingsWindow& s = w->settings();
        for (int showing = 0; showing < 3; ++showing) {
            s.Nastavenprogramu1Click();
            QVERIFY(QTest::qWaitForWindowExposed(&s));
            QVERIFY2(staysOffTaskbar(s), qPrintable(states(s)));
            s.suiButton1Click();
            QTRY_VERIFY(!states(s).contains(QLatin1String("SKIP"))); // withdrawn
        }
    }

    void alert()
    {
        AlertWindow& a = w->alert();
        a.setHeaderText(QStringLiteral("Příkaz: 1071990001"));
        a.showAlert();
        QVERIFY(QTest::qWaitForWindowExposed(&a));
        QVERIFY2(staysOffTaskbar(a), qPrintable(states(a)));
        QVERIFY(states(a).contains(QLatin1String("_NET_WM_STATE_ABOVE")));
        // shown again at once: closed, withdrawn and mapped anew
        for (int again = 0; again < 3; ++again) {
            a.showAlert();
            QVERIFY(QTest::qWaitForWindowExposed(&a));
            QVERIFY2(staysOffTaskbar(a), qPrintable(states(a)));
        }
        a.closeAlert();
    }
};

QTEST_MAIN(TestTaskbar)
#include "tst_taskbar.moc"
