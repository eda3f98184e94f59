// The program in a Wayland session (Weston's headless back end with
// XWayland, a StatusNotifierItem tray on the session bus), started as the
// desktop starts it, with no platform chosen for it: it runs as an X client,
// its alert sits in the bottom-right corner of the work area as the
// compositor shows the screen, and its icon is in the tray.
#include "SniHost.h"
#include "SuiteFolder.h"
#include "TestDb.h"

#include <QProcess>
#include <QtTest>

using namespace oz::test;

namespace {

// Green pixels of the program's picture anywhere outside an area.
bool pictureOutside(const QImage& shot, const QRect& area)
{
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (!area.contains(x, y) && c.green() > c.red() + 60 && c.green() > c.blue() + 60)
                return true;
        }
    return false;
}

QString colour(const QImage& shot, int x, int y)
{
    return shot.pixelColor(x, y).name();
}

} // namespace

class TestWayland : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDb> db;
    SniHost host;

private slots:
    void initTestCase()
    {
        QVERIFY(!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
        QVERIFY(!qEnvironmentVariableIsEmpty("DISPLAY"));
        QVERIFY(qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"));
        QVERIFY(host.watcherRunning());
        db = std::make_unique<TestDb>(QStringLiteral("wayland"));
    }

    void alertInTheCornerIconInTheTray()
    {
        const QImage before = Session::screenshot();
        QVERIFY(!before.isNull());
        // Weston's own panel is at the top: the work area ends where the
        // screen does.
        const QRect alert(before.width() - 350, before.height() - 100, 350, 100);
        QVERIFY(!pictureOutside(before, alert));

        SuiteFolder suite(*db, QStringLiteral(OZ_WATCHER_PROGRAM));
        const auto program = suite.start();
        SniHost::Item item;
        QTRY_VERIFY_WITH_TIMEOUT(!(item = host.itemOfProcess(program->processId())).isNull(),
                                 15000);
        // an X client: Qt's X connection has its window on XWayland's screen
        QProcess tree;
        tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
        QVERIFY(tree.waitForFinished());
        QVERIFY2(tree.readAllStandardOutput().contains("\"Qt Selection Owner for oznamky\""),
                 "not on XWayland");
        // its icon in the panel, as the compositor shows it
        QTRY_VERIFY_WITH_TIMEOUT(pictureOutside(Session::screenshot(), alert), 10000);

        TestDb::Notice n;
        n.propc = QStringLiteral("12");
        db->addNotice(n);
        QTRY_COMPARE_WITH_TIMEOUT(
            db->scalar(QStringLiteral("select count(*) from oznamky where avizovano is not null")),
            QStringLiteral("1"), 10000);
        // the frame of the alert all round the corner's 350 × 100 pixels,
        // its body's gold inside, the desktop just outside
        const auto framed = [&](const QImage& shot) {
            const QString grey = QStringLiteral("#808080");
            const QRect r = alert;
            return colour(shot, r.left(), r.center().y()) == grey &&
                   colour(shot, r.right(), r.center().y()) == grey &&
                   colour(shot, r.center().x(), r.top()) == grey &&
                   colour(shot, r.center().x(), r.bottom()) == grey &&
                   colour(shot, r.left() - 1, r.center().y()) != grey &&
                   colour(shot, r.center().x(), r.top() - 1) != grey;
        };
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(framed(shot = Session::screenshot()), 5000);
        const QColor body = shot.pixelColor(alert.left() + 20, alert.top() + 30);
        QVERIFY2(body.red() > 200 && body.blue() < 150, qPrintable(body.name()));
        Session::keepShot(shot, QStringLiteral("wayland-alert"));
        SuiteFolder::stop(*program);
    }
};

QTEST_GUILESS_MAIN(TestWayland)
#include "tst_wayland.moc"
