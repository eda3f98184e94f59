// The resident watcher, steady, beside a minimal Qt 6 program with a tray
// icon and a hidden widget, both on one private X display with a tray host
// and measured over the same minute: resident memory and voluntary context
// switches (how often something wakes the program). The watcher watches
// workstation 12 every 60 seconds and finds nothing new.
//   bench_watcher [seconds]     the length of the measured span, 60 by default
#include "BenchDb.h"
#include "WatchDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <map>

using namespace oz;
using namespace oz::bench;

namespace {

// Name of the database that ensureWatchDatabase prepares and that install writes into vorna05.ini,
// so the watcher polls this one.
const QString kDatabase = QStringLiteral("bench_watch");

// One reading of /proc for a process and its threads.
struct Reading
{
    long rssKb = 0;
    // Proportional set size from smaps_rollup; stays 0 when that file cannot be read, since
    // readAll then gives an empty text and field finds nothing.
    long pssKb = 0;
    struct Thread
    {
        QString name;
        // Cumulative count since the thread began, so only differences between two readings mean
        // anything.
        long voluntary = 0;
    };
    // Keyed by thread id so that two readings can be matched thread by thread.
    std::map<qint64, Thread> threads; // by thread id
};

// Switches from a to b, thread by thread; a thread that began in between
// counts from zero. (One that ended takes its count with it.)
long switchesBetween(const Reading& a, const Reading& b)
{
    // Example: thread 100 at 40 in a and 55 in b adds 15; thread 101, new in b at 3, adds 3.
    long n = 0;
    for (const auto& [tid, t] : b.threads) {
        const auto before = a.threads.find(tid);
        n += t.voluntary - (before == a.threads.end() ? 0 : before->second.voluntary);
    }
    return n;
}

// Takes the first line that begins with name and returns the first word after it as a number, so
// "VmRSS:\t  12345 kB" gives 12345; a missing line gives 0.
long field(const QByteArray& text, const char* name)
{
    for (const QByteArray& line : text.split('\n'))
        if (line.startsWith(name))
            return line.mid(int(qstrlen(name))).trimmed().split(' ').value(0).toLong();
    return 0;
}

// An unreadable file, such as one of a process or thread that has ended, gives an empty array
// rather than an error.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

Reading read(qint64 pid)
{
    Reading r;
    const QString dir = QStringLiteral("/proc/%1/").arg(pid);
    const QByteArray status = readAll(dir + QStringLiteral("status"));
    r.rssKb = field(status, "VmRSS:");
    r.pssKb = field(readAll(dir + QStringLiteral("smaps_rollup")), "Pss:");
    for (const QString& tid :
         QDir(dir + QStringLiteral("task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray t = readAll(dir + QStringLiteral("task/%1/status").arg(tid));
        // The first line of a thread's status is "Name:" and the name, so mid(5) drops the label;
        // the thread whose id equals the process id is listed as main.
        QString name = QString::fromUtf8(t.split('\n').value(0).mid(5).trimmed());
        if (tid.toLongLong() == pid)
            name = QStringLiteral("main");
        r.threads[tid.toLongLong()] = {name, field(t, "voluntary_ctxt_switches:")};
    }
    return r;
}

QString startDisplay(const QString& dir)
{
    // The script is run with start and the folder; the display name is then read from the file
    // display in that folder.
    const QString script = QStringLiteral(OZ_SOURCE_DIR "/scripts/test-display.sh");
    if (QProcess::execute(script, {QStringLiteral("start"), dir}) != 0)
        qFatal("the display did not start");
    return QString::fromLatin1(readAll(dir + QStringLiteral("/display")).trimmed());
}

void stopDisplay(const QString& dir)
{
    QProcess::execute(QStringLiteral(OZ_SOURCE_DIR "/scripts/test-display.sh"),
                      {QStringLiteral("stop"), dir});
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A short write counts as a failure as well as a failed open.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// An installation as on a workstation: the suite's settings file, and the
// program with its INI file in a folder below it.
QString install(const QString& root)
{
    const QString dir = root + QStringLiteral("/oznamky");
    QDir().mkpath(dir);
    // The suite's settings file goes into the root, one level above the program's folder, with
    // CRLF line ends, the bench server's port and CisloPC=12.
    writeFile(root + QStringLiteral("/vorna05.ini"),
              QStringLiteral("[LogOn]\r\nIP=127.0.0.1\r\nSQLport=%1\r\nUser=oz\r\n"
                             "Password=ozheslo\r\nDatabase=%2\r\nCisloPC=12\r\n")
                  .arg(serverPort())
                  .arg(kDatabase)
                  .toLatin1());
    writeFile(dir + QStringLiteral("/oznamky.INI"),
              "[TForm1]\r\nsuiSpinEdit1_Text=0\r\nsuiSpinEdit2_Text=0\r\n"
              "suiSpinEdit3_Text=12\r\nsuicheckbox1_checked=True\r\nsuiSpinEdit4_Text=60\r\n");
    // QFile::copy does not overwrite, so an earlier copy is removed first.
    QFile::remove(dir + QStringLiteral("/oznamky"));
    if (!QFile::copy(QStringLiteral(OZ_WATCHER_PROGRAM), dir + QStringLiteral("/oznamky")))
        qFatal("cannot copy the watcher");
    return dir;
}

// Per-thread differences as in switchesBetween, followed by the threads of a that are gone from b.
void printThreads(const char* who, const Reading& a, const Reading& b)
{
    std::printf("  %s by thread:", who);
    for (const auto& [tid, t] : b.threads) {
        const auto before = a.threads.find(tid);
        std::printf(" %s %ld;", qPrintable(t.name),
                    t.voluntary - (before == a.threads.end() ? 0 : before->second.voluntary));
    }
    for (const auto& [tid, t] : a.threads)
        if (b.threads.find(tid) == b.threads.end())
            std::printf(" %s ended;", qPrintable(t.name));
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 60;
    ensureWatchDatabase(kDatabase);

    // The temporary root, with the display folder and the installation, is deleted when this
    // object goes out of scope.
    QTemporaryDir root;
    const QString displayDir = root.path() + QStringLiteral("/display");
    const QString display = startDisplay(displayDir);
    const QString dir = install(root.path());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess watcher, peer;
    for (QProcess* p : {&watcher, &peer}) {
        p->setProcessEnvironment(env);
        // Both programs' output is discarded so that nothing is written while they are measured.
        p->setStandardOutputFile(QProcess::nullDevice());
        p->setStandardErrorFile(QProcess::nullDevice());
    }
    // The watcher starts inside its own folder, where install put its INI and where dotaz.txt is
    // looked for afterwards.
    watcher.setWorkingDirectory(dir);
    watcher.start(dir + QStringLiteral("/oznamky"), {});
    peer.start(QStringLiteral(OZ_PEER_PROGRAM), {});
    if (!watcher.waitForStarted() || !peer.waitForStarted())
        qFatal("the programs did not start");

    // Both settle: tray icons docked, the watcher's session opened. The
    // watcher's first poll comes 60 seconds after its start, inside the span.
    QThread::sleep(10);
    const qint64 w = watcher.processId(), m = peer.processId();
    const Reading w0 = read(w), m0 = read(m);
    std::vector<long> watcherPerSecond;
    Reading last = w0;
    QElapsedTimer span;
    span.start();
    for (int s = 1; s <= seconds; ++s) {
        // Sleeps until s seconds after the span began rather than a fixed second, so the time the
        // reads take does not push later samples back; qMax gives 0 when already late.
        QThread::msleep(quint64(qMax<qint64>(0, s * 1000 - span.elapsed())));
        const Reading now = read(w);
        watcherPerSecond.push_back(switchesBetween(last, now));
        last = now;
    }
    const Reading w1 = read(w), m1 = read(m);
    // Checked before terminate, which would end both programs anyway.
    const bool running = watcher.state() == QProcess::Running && peer.state() == QProcess::Running;
    const QByteArray dotaz = readAll(dir + QStringLiteral("/dotaz.txt"));
    watcher.terminate();
    peer.terminate();
    watcher.waitForFinished();
    peer.waitForFinished();
    // The display is stopped before the checks below, because qFatal would end the program with it
    // still running.
    stopDisplay(displayDir);
    if (!running)
        qFatal("a program ended during the measurement");
    if (!dotaz.isEmpty())
        qFatal("the watcher announced something; the benchmark wants no new notices");

    // Scales the span to a minute: a 30 s span gives 2.0.
    const double perMinute = 60.0 / seconds;
    const long watcherTotal = switchesBetween(w0, w1);
    const double wSwitches = watcherTotal * perMinute;
    const double mSwitches = switchesBetween(m0, m1) * perMinute;
    long burst = 0;
    int burstAt = 0;
    // Keeps the largest one-second count and its second, counted from 1; with strict greater-than,
    // ties keep the earliest second.
    for (size_t i = 0; i < watcherPerSecond.size(); ++i)
        if (watcherPerSecond[i] > burst) {
            burst = watcherPerSecond[i];
            burstAt = int(i) + 1;
        }

    std::printf("span %d s, on %s with a tray host\n", seconds, qPrintable(display));
    std::printf("resident memory: watcher %ld kB, minimal program %ld kB, ratio %.2f "
                "(target <= 1.3)\n",
                w1.rssKb, m1.rssKb, double(w1.rssKb) / m1.rssKb);
    std::printf("  proportional set size: watcher %ld kB, minimal program %ld kB, ratio %.2f\n",
                w1.pssKb, m1.pssKb, double(w1.pssKb) / m1.pssKb);
    std::printf("voluntary context switches per minute: watcher %.0f, minimal program %.0f, "
                "difference %.0f (target: within a few)\n",
                wSwitches, mSwitches, wSwitches - mSwitches);
    // The busiest second is taken to be the poll's, and the rest are reported apart from it.
    std::printf("  watcher: %ld of them in second %d of the span (the poll), %ld in all "
                "the other seconds\n",
                burst, burstAt, watcherTotal - burst);
    printThreads("watcher", w0, w1);
    printThreads("minimal program", m0, m1);
    return 0;
}
