// A login where the desktop's panel comes up after the program: the icon
// goes into the tray as soon as there is one, and back after the panel has
// restarted. Runs on a display of its own whose tray host it starts itself.
#include "HostTools.h"
#include "app/TrayIcon.h"

#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QtTest>

using namespace oz;

namespace {

bool inTray(const TrayIcon& tray)
{
    const QRect place = tray.trayIcon()->geometry();
    if (!tray.isVisibleInTray() || place.isEmpty() || place.topLeft() == QPoint(0, 0))
        return false;
    // and the picture is really there: its green arrow
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, place.x(), place.y(), place.width(), place.height())
                            .toImage();
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.green() > c.red() + 60 && c.green() > c.blue() + 60)
                return true;
        }
    return false;
}

} // namespace

class TestTrayLater : public QObject
{
    Q_OBJECT

    QProcess trayHost;

    bool startTrayHost()
    {
        trayHost.start(
            oz::test::hostTool(QStringLiteral("trayer")),
            {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
             QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
             QStringLiteral("--width"), QStringLiteral("200"), QStringLiteral("--heighttype"),
             QStringLiteral("pixel"), QStringLiteral("--height"), QStringLiteral("32"),
             QStringLiteral("--transparent"), QStringLiteral("false")});
        return trayHost.waitForStarted(5000);
    }
    void stopTrayHost()
    {
        trayHost.terminate();
        trayHost.waitForFinished(5000);
    }

private slots:
    void cleanup() { stopTrayHost(); }

    void iconAppearsWithTheTray()
    {
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        TrayIcon tray;
        QCoreApplication::processEvents();
        QVERIFY(!tray.isVisibleInTray());

        QVERIFY(startTrayHost());
        QTRY_VERIFY_WITH_TIMEOUT(inTray(tray), 10000);
        QCOMPARE(tray.toolTip(), QStringLiteral("Vorna05 - na vědomí"));

        // the panel goes away and comes back
        stopTrayHost();
        QTRY_VERIFY_WITH_TIMEOUT(!QSystemTrayIcon::isSystemTrayAvailable(), 10000);
        QVERIFY(startTrayHost());
        QTRY_VERIFY_WITH_TIMEOUT(inTray(tray), 10000);
    }
};

QTEST_MAIN(TestTrayLater)
#include "tst_traylater.moc"
