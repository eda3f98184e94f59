// What the program settles before its first window: where its Application
// directory is when it was started through a link, which windowing platform
// it asks for, whether it runs inside a Wayland session, and whether another
// watcher already runs.
#include "app/AppPaths.h"
#include "app/InstanceLock.h"
#include "app/SessionPlatform.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace oz;

// Every slot works inside one temporary folder that initTestCase fills once; the three path fields
// are set there and stay fixed for the rest of the run.
class TestProgramStart : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    QString installed; // the installed program: <tmp>/lib/oznamky
    QString link;      // a user's suite folder links it in: <tmp>/home/suite/oznamky/oznamky
    QString other;     // another program beside it

    // Joins a relative path onto the temporary folder, so the expected values keep the trailing
    // slash of their relative form, e.g. "lib/" gives "<tmp>/lib/".
    QString path(const QString& relative) const { return tmp.filePath(relative); }

private slots:
    // Runs once before all slots; both program files get the same bytes, so installed and other
    // differ only in their name and place.
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        QVERIFY(QDir().mkpath(path(QStringLiteral("lib"))));
        QVERIFY(QDir().mkpath(path(QStringLiteral("home/suite/oznamky"))));
        installed = path(QStringLiteral("lib/oznamky"));
        other = path(QStringLiteral("lib/jiny"));
        link = path(QStringLiteral("home/suite/oznamky/oznamky"));
        for (const QString& f : {installed, other}) {
            QFile file(f);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("program");
        }
#ifdef Q_OS_UNIX
        // The link target must be the installed file, which the link rows below depend on; the
        // folder is fresh each run, so the link name is never taken yet.
        QVERIFY(QFile::link(installed, link));
#endif
    }

#ifdef Q_OS_UNIX
    // (Links in the file system are a Unix thing; Windows shortcuts are files.)
    void applicationDirectory_data()
    {
        // The placeholders are swapped for real paths in applicationDirectory, since the temporary
        // folder is known only at run time.
        QTest::addColumn<QString>("startedAs"); // "<link>", "<installed>", "<other>" or text
        QTest::addColumn<QString>("cwd");       // relative to the temporary folder
        QTest::addColumn<QString>("appDir");    // relative to the temporary folder
        QTest::newRow("through the link") << "<link>"
                                          << ""
                                          << "home/suite/oznamky/";
        // A relative start path is taken against the current folder, here home/suite/oznamky, so
        // it names the link and the link's own folder is expected, not its target's.
        QTest::newRow("relative path to the link") << "./oznamky"
                                                   << "home/suite/oznamky"
                                                   << "home/suite/oznamky/";
        QTest::newRow("the installed file itself") << "<installed>"
                                                   << ""
                                                   << "lib/";
        // A bare name is not looked up in the current folder even though a file of that name sits
        // there, so the result falls back to the folder of installed.
        QTest::newRow("bare name from the PATH") << "oznamky"
                                                 << "home/suite/oznamky"
                                                 << "lib/";
        // This file exists but is neither installed nor a link to it, so it does not decide the
        // application folder.
        QTest::newRow("path of another program") << "<other>"
                                                 << ""
                                                 << "lib/";
        QTest::newRow("path that does not exist") << "/nonexistent/oznamky"
                                                  << ""
                                                  << "lib/";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "lib/";
    }
    void applicationDirectory()
    {
        QFETCH(QString, startedAs);
        QFETCH(QString, cwd);
        QFETCH(QString, appDir);
        startedAs.replace(QStringLiteral("<link>"), link)
            .replace(QStringLiteral("<installed>"), installed)
            .replace(QStringLiteral("<other>"), other);
        // The current folder belongs to the whole process, so it is put back straight after the
        // call for later rows and slots.
        const QString before = QDir::currentPath();
        // An empty cwd column means the temporary folder itself.
        QVERIFY(QDir::setCurrent(cwd.isEmpty() ? tmp.path() : path(cwd)));
        const AppPaths p = AppPaths::forInvocation(startedAs, installed);
        QDir::setCurrent(before);
        QCOMPARE(p.appDir, path(appDir));
        // The file name comes from installed, not from startedAs: for the "<other>" row this is
        // <tmp>/lib/oznamky, not lib/jiny.
        QCOMPARE(p.programFile, path(appDir) + QStringLiteral("oznamky"));
        QCOMPARE(p.programIni(), path(appDir) + QStringLiteral("oznamky.INI"));
        // The settings file sits one folder above appDir; cleanPath folds the "..", so
        // home/suite/oznamky/../vorna05.ini becomes home/suite/vorna05.ini.
        QCOMPARE(p.settingsFile(),
                 QDir::cleanPath(path(appDir) + QStringLiteral("../vorna05.ini")));
    }

#endif

    void platform_data()
    {
        QTest::addColumn<QStringList>("environment");
        // An empty QByteArray stands for asking no platform at all.
        QTest::addColumn<QByteArray>("platform");
        QTest::newRow("X11 session")
            << QStringList{"DISPLAY=:0", "XDG_SESSION_TYPE=x11"} << QByteArray();
        // xcb is asked for only when a Wayland sign (socket or session type) meets a non-empty
        // DISPLAY.
        QTest::newRow("Wayland with XWayland")
            << QStringList{"WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland", "DISPLAY=:0"}
            << QByteArray("xcb");
        QTest::newRow("Wayland socket only, XWayland")
            << QStringList{"WAYLAND_DISPLAY=wayland-0", "DISPLAY=:1"} << QByteArray("xcb");
        QTest::newRow("Wayland session type only, XWayland")
            << QStringList{"XDG_SESSION_TYPE=wayland", "DISPLAY=:1"} << QByteArray("xcb");
        QTest::newRow("Wayland without XWayland")
            << QStringList{"WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland"} << QByteArray();
        // An empty DISPLAY counts as no X server, so no xcb.
        QTest::newRow("Wayland, empty DISPLAY")
            << QStringList{"WAYLAND_DISPLAY=wayland-0", "DISPLAY="} << QByteArray();
        // Any non-empty QT_QPA_PLATFORM wins, so nothing is asked for in either of these rows.
        QTest::newRow("the user chose wayland")
            << QStringList{"WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0", "QT_QPA_PLATFORM=wayland"}
            << QByteArray();
        QTest::newRow("the user chose xcb")
            << QStringList{"WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0", "QT_QPA_PLATFORM=xcb"}
            << QByteArray();
        // An empty QT_QPA_PLATFORM counts as unset and the usual rule applies.
        QTest::newRow("an empty choice is none")
            << QStringList{"WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0", "QT_QPA_PLATFORM="}
            << QByteArray("xcb");
        QTest::newRow("no display at all") << QStringList{} << QByteArray();
    }
    void platform()
    {
        QFETCH(QStringList, environment);
        QFETCH(QByteArray, platform);
        // Starts empty rather than from the system, so the host's own variables cannot change a
        // row.
        QProcessEnvironment env;
        for (const QString& entry : environment)
            env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        QCOMPARE(preferredPlatform(env), platform);
    }

    // XWayland is reported only for the xcb platform with a Wayland sign; a wayland or offscreen
    // platform is never reported as XWayland.
    void xwayland_data()
    {
        QTest::addColumn<QString>("platformName");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<bool>("xwayland");
        QTest::newRow("X11 session")
            << "xcb" << QStringList{"DISPLAY=:0", "XDG_SESSION_TYPE=x11"} << false;
        QTest::newRow("X client of a Wayland session")
            << "xcb" << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0"} << true;
        QTest::newRow("Wayland session type")
            << "xcb" << QStringList{"DISPLAY=:0", "XDG_SESSION_TYPE=wayland"} << true;
        QTest::newRow("Wayland client")
            << "wayland" << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0"} << false;
        QTest::newRow("offscreen")
            << "offscreen" << QStringList{"WAYLAND_DISPLAY=wayland-0"} << false;
    }
    void xwayland()
    {
        QFETCH(QString, platformName);
        QFETCH(QStringList, environment);
        QFETCH(bool, xwayland);
        QProcessEnvironment env;
        for (const QString& entry : environment)
            env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        QCOMPARE(runsOnXWayland(platformName, env), xwayland);
    }

    // The lock is keyed on the suite folder and its file lives in the runtime folder, so both
    // parts must match for a start to be refused.
    void oneWatcherPerFolder()
    {
        QTemporaryDir runtime;
        const QString suite = path(QStringLiteral("home/suite/oznamky/"));
        // Held in a unique_ptr so it can be destroyed in the middle of the slot.
        auto first = std::make_unique<InstanceLock>(suite, runtime.path());
        QVERIFY(!first->anotherRuns());
        QVERIFY(QFile::exists(first->fileName()));
        QVERIFY(first->fileName().startsWith(runtime.path() + u'/'));
        // while it runs: refused, also when the folder is reached otherwise
        QVERIFY(InstanceLock(suite, runtime.path()).anotherRuns());
        // The ".." form reaches the same folder and is refused too, so the key is taken from the
        // resolved folder, not the text.
        QVERIFY(InstanceLock(path(QStringLiteral("home/suite/../suite/oznamky")), runtime.path())
                    .anotherRuns());
        // another suite folder, or another user's runtime folder, is free
        QTemporaryDir otherRuntime;
        QVERIFY(!InstanceLock(path(QStringLiteral("lib/")), runtime.path()).anotherRuns());
        QVERIFY(!InstanceLock(suite, otherRuntime.path()).anotherRuns());
        // the first one ends: the next start may run
        const QString file = first->fileName();
        // Destroying the holder removes its file, which frees the folder for the next start.
        first.reset();
        QVERIFY(!QFile::exists(file));
        QVERIFY(!InstanceLock(suite, runtime.path()).anotherRuns());
    }

#ifdef Q_OS_UNIX
    void lockOfAWatcherThatDied()
    {
        QTemporaryDir runtime;
        const QString suite = path(QStringLiteral("home/suite/oznamky/"));
        // The temporary lock only yields the file name; it is destroyed at the end of this line,
        // so the file is written fresh below.
        const QString file = InstanceLock(suite, runtime.path()).fileName();
        // a process that is gone left its lock behind
        QProcess gone;
        gone.start(QStringLiteral("true"));
        QVERIFY(gone.waitForStarted());
        // Read before waiting for the end, as QProcess reports 0 for a process that no longer
        // runs.
        const qint64 pid = gone.processId();
        QVERIFY(gone.waitForFinished());
        QFile left(file);
        QVERIFY(left.open(QIODevice::WriteOnly));
        // The file holds the pid of the finished process, a name and this host, one per line; a
        // lock whose process is gone does not refuse the next start.
        left.write(QByteArray::number(pid) + "\noznamky\n" + QSysInfo::machineHostName().toUtf8() +
                   '\n');
        left.close();
        QVERIFY(!InstanceLock(suite, runtime.path()).anotherRuns());
    }

#endif

    // The runtime folder does not exist, so no lock file can be made.
    void noRuntimeFolderStillRuns()
    {
        // a lock that cannot be made does not keep the watcher from running
        QVERIFY(!InstanceLock(path(QStringLiteral("lib/")), QStringLiteral("/nonexistent/runtime"))
                     .anotherRuns());
    }
};

// A core application is enough, as nothing here shows a widget.
QTEST_GUILESS_MAIN(TestProgramStart)
#include "tst_programstart.moc"
