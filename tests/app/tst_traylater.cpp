// A login where the desktop's panel comes up after the program: the icon
// goes into the tray as soon as there is one, and back after the panel has
// restarted. Runs on a display of its own whose tray host it starts itself.
#include "HostProcess.h"
#include "HostTools.h"
#include "TrayHost.h"
#include "app/TrayIcon.h"

#include <QSystemTrayIcon>
#include <QtTest>

using namespace oz;

namespace {

bool inTray(const TrayIcon& tray)
{
    const QRect place = oz::test::trayIconPlace(tray.trayIcon()->geometry());
    if (!tray.isVisibleInTray() || place.isEmpty() || place.topLeft() == QPoint(0, 0))
        return false;
    // and the picture is really there
    return oz::test::showsPicture(place);
}

} // namespace

class TestTrayLater : public QObject
{
    Q_OBJECT

    oz::test::HostProcess trayHost;

    bool startTrayHost()
    {
        return trayHost.start(
            oz::test::hostTool(QStringLiteral("trayer")),
            {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
             QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
             QStringLiteral("--width"), QStringLiteral("200"), QStringLiteral("--heighttype"),
             QStringLiteral("pixel"), QStringLiteral("--height"), QStringLiteral("32"),
             QStringLiteral("--transparent"), QStringLiteral("false")});
    }
    void stopTrayHost() { trayHost.stop(); }

private slots:
    void cleanup() { stopTrayHost(); }

    void iconAppearsWithTheTray()
    {
        // Windows always has its notification area; whether the icon is in
        // the display's tray is what counts there.
#ifndef Q_OS_WIN
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
#endif
        TrayIcon tray;
        QCoreApplication::processEvents();
#ifdef Q_OS_WIN
        QVERIFY(!inTray(tray));
#else
        QVERIFY(!tray.isVisibleInTray());
#endif

        QVERIFY(startTrayHost());
        QTRY_VERIFY_WITH_TIMEOUT(inTray(tray), 10000);
        QCOMPARE(tray.toolTip(), QStringLiteral("Vorna05 - na vědomí"));

        // the panel goes away and comes back
        stopTrayHost();
#ifdef Q_OS_WIN
        QTRY_VERIFY_WITH_TIMEOUT(!inTray(tray), 10000);
#else
        QTRY_VERIFY_WITH_TIMEOUT(!QSystemTrayIcon::isSystemTrayAvailable(), 10000);
#endif
        QVERIFY(startTrayHost());
        QTRY_VERIFY_WITH_TIMEOUT(inTray(tray), 10000);
    }
};

QTEST_MAIN(TestTrayLater)
#include "tst_traylater.moc"
