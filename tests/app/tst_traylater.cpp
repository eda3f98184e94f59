// A login where the desktop's panel comes up after the program: the icon
// goes into the tray as soon as there is one, and back after the panel has
// restarted. Runs on a display of its own whose tray host it starts itself.
#include "HostTools.h"
#include "TrayHost.h"
#include "app/TrayIcon.h"

#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QtTest>

using namespace oz;

namespace {

bool inTray(const TrayIcon& tray)
{
    QRect place = tray.trayIcon()->geometry();
    // Wine cannot tell the icon's place; the tray host can.
    if (place.isEmpty() && oz::test::underWine())
        place = oz::test::trayIconInHost();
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
    QString wineTrayHost; // its process number, when started under Wine

    static QStringList trayerArguments()
    {
        return {QStringLiteral("--edge"),        QStringLiteral("bottom"),
                QStringLiteral("--align"),       QStringLiteral("right"),
                QStringLiteral("--widthtype"),   QStringLiteral("pixel"),
                QStringLiteral("--width"),       QStringLiteral("200"),
                QStringLiteral("--heighttype"),  QStringLiteral("pixel"),
                QStringLiteral("--height"),      QStringLiteral("32"),
                QStringLiteral("--transparent"), QStringLiteral("false")};
    }

    bool startTrayHost()
    {
        if (oz::test::underWine()) {
            // Wine gives no handle of a program of the machine to stop it by:
            // the shell starts it and names its process.
            QByteArray pid;
            if (oz::test::runHostTool(
                    QStringLiteral("sh"),
                    QStringList{QStringLiteral("-c"),
                                QStringLiteral("trayer \"$@\" >/dev/null 2>&1 & echo $!"),
                                QStringLiteral("sh")} +
                        trayerArguments(),
                    &pid) != 0)
                return false;
            wineTrayHost = QString::fromLatin1(pid).trimmed();
            return !wineTrayHost.isEmpty();
        }
        trayHost.start(oz::test::hostTool(QStringLiteral("trayer")), trayerArguments());
        return trayHost.waitForStarted(5000);
    }
    void stopTrayHost()
    {
        if (oz::test::underWine()) {
            if (!wineTrayHost.isEmpty())
                oz::test::runHostTool(
                    QStringLiteral("sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("kill $1; while kill -0 $1 2>/dev/null; do sleep 0.05; done"),
                     QStringLiteral("sh"), wineTrayHost});
            wineTrayHost.clear();
            return;
        }
        trayHost.terminate();
        trayHost.waitForFinished(5000);
    }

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
