// Server CPU per watcher: the poll every workstation sends once a period
// (connect, SET CHARACTER SET cp1250, the select of its unannounced notices,
// disconnect), sent at the rate of 100 watchers at a 5 s and at a 60 s period
// against a table of a million stamped notices, once to the single server
// and once through HAProxy to the Galera cluster. The figure is the CPU time
// the mariadbd processes used (from /proc/<pid>/stat), beside the same
// processes left idle for as long.
//
//   OZ_BENCH_DB_DIR       the single server (scripts/mariadb-server.sh)
//   OZ_BENCH_CLUSTER_DIR  the cluster (scripts/cluster.sh)
//   OZ_BENCH_SECONDS      seconds of each measurement (default 60)
#include "db/DbConnection.h"
#include "db/DbQuery.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace oz;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int watchers = 100;
constexpr int notices = 1000000;
const QString database = QStringLiteral("bench_load");

QString readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s: start the servers with scripts/bench.sh", qPrintable(path));
    return QString::fromLatin1(f.readAll()).trimmed();
}

struct Target
{
    const char* name;
    int port;
    std::vector<int> servers; // mariadbd processes
    int balancer = 0;         // HAProxy, 0 when none
};

void configure(DbConnection& c, int port, const QString& db)
{
    c.setHostName(QStringLiteral("127.0.0.1"));
    c.setPort(port);
    c.setUser(QStringLiteral("oz"));
    c.setPassword(QStringLiteral("ozheslo"));
    c.setDatabase(db);
    c.setSQLHourGlass(false);
}

void exec(DbConnection& c, const QString& sql)
{
    DbQuery q;
    q.setConnection(&c);
    q.SQL().setText(sql);
    q.Execute();
}

long long scalar(DbConnection& c, const QString& sql)
{
    DbQuery q;
    q.setConnection(&c);
    q.SQL().setText(sql);
    q.Open();
    return q.IsEmpty() ? -1 : q.field(0).AsLargeInt();
}

// A million notices, all announced, spread over 100 workstations, in
// transactions of 50,000 rows (a Galera write set stays moderate).
void ensureNotices(int port)
{
    DbConnection c;
    configure(c, port, QStringLiteral("mysql"));
    c.setProperties({QStringLiteral("Codepage=cp1250")});
    if (scalar(c, QStringLiteral("select count(*) from information_schema.tables where "
                                 "table_schema = '%1' and table_name = 'oznamky'")
                      .arg(database)) == 1 &&
        scalar(c, QStringLiteral("select count(*) from %1.oznamky").arg(database)) == notices)
        return;
    exec(c, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(database));
    exec(c, QStringLiteral("CREATE DATABASE %1 DEFAULT CHARACTER SET cp1250").arg(database));
    c.Disconnect();
    c.setDatabase(database);
    QString schema = readFile(QStringLiteral(OZ_SOURCE_DIR "/scripts/sql/schema.sql"));
    schema.remove(
        QRegularExpression(QStringLiteral("^\\s*--[^\n]*\n"), QRegularExpression::MultilineOption));
    for (const QString& stmt : schema.split(u';'))
        if (!stmt.trimmed().isEmpty())
            exec(c, stmt.trimmed());
    const int chunk = 50000;
    for (int from = 0; from < notices; from += chunk)
        exec(c, QStringLiteral(
                    "INSERT INTO oznamky (doklad, ztypdokladu, znazevm, odeslano, zcislopc, "
                    "zstredisko, firma, ico, prodealer, prostredisko, propc, avizovano) "
                    "SELECT concat('10', seq), 23, 'Příkaz', timestamp'2024-06-01 08:00:00' - "
                    "interval seq minute, '03', '12', concat('Firma ', seq % 997), "
                    "lpad(seq, 8, '0'), 0, 0, lpad(seq % %1, 2, '0'), "
                    "timestamp'2024-06-01 09:00:00' - interval seq minute FROM seq_%2_to_%3")
                    .arg(watchers)
                    .arg(from + 1)
                    .arg(from + chunk));
    exec(c, QStringLiteral("ANALYZE TABLE oznamky"));
}

// One workstation's poll as the watcher sends it, on the watcher's
// connection settings (the suite's character set, compression).
void poll(int port)
{
    DbConnection c;
    configure(c, port, database);
    c.Connect();
    DbQuery q;
    q.setConnection(&c);
    q.SQL().add(QStringLiteral("select * from oznamky where avizovano is null"));
    q.SQL().add(QStringLiteral("and"));
    q.SQL().add(QStringLiteral("((propc in (\"12\")))"));
    q.Open();
    q.Close();
    c.Disconnect();
}

// CPU time in clock ticks a process has used.
long long cpuTicks(int pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("process %d is gone", pid);
    const QByteArray stat = f.readAll();
    // The fields after the command name, which ends with the last ')'.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.at(11).toLongLong() + fields.at(12).toLongLong(); // utime, stime
}

long long cpuTicks(const std::vector<int>& pids)
{
    long long sum = 0;
    for (int pid : pids)
        sum += cpuTicks(pid);
    return sum;
}

struct Load
{
    double serverPercent;   // of one core
    double balancerPercent; // of one core
    int polls;
    double seconds;
};

// Polls at `rate` a second for `seconds` (0: none, the idle figure).
Load measure(const Target& t, double rate, int seconds)
{
    const double tick = double(sysconf(_SC_CLK_TCK));
    const long long server0 = cpuTicks(t.servers);
    const long long balancer0 = t.balancer ? cpuTicks(t.balancer) : 0;
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::seconds(seconds);
    int polls = 0;
    if (rate > 0) {
        const auto interval = std::chrono::duration<double>(1.0 / rate);
        for (Clock::time_point next = start; next < end;
             next += std::chrono::duration_cast<Clock::duration>(interval)) {
            std::this_thread::sleep_until(next);
            poll(t.port);
            ++polls;
        }
    }
    std::this_thread::sleep_until(end);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double server = double(cpuTicks(t.servers) - server0) / tick;
    const double balancer = t.balancer ? double(cpuTicks(t.balancer) - balancer0) / tick : 0;
    return {100 * server / wall, 100 * balancer / wall, polls, wall};
}

struct Figures
{
    Load idle, at5, at60;
};

Figures run(const Target& t, int seconds)
{
    ensureNotices(t.port);
    for (int i = 0; i < 20; ++i)
        poll(t.port); // warm the caches
    // After a load the other nodes of a cluster still apply and purge for a
    // while: wait until the servers are as quiet in two windows running.
    double before = measure(t, 0, 5).serverPercent;
    for (int i = 0; i < 40; ++i) {
        const double now = measure(t, 0, 5).serverPercent;
        if (std::abs(now - before) < 0.3)
            break;
        before = now;
    }
    Figures f;
    const Load idleBefore = measure(t, 0, seconds / 2);
    f.at5 = measure(t, watchers / 5.0, seconds);
    f.at60 = measure(t, watchers / 60.0, seconds);
    const Load idleAfter = measure(t, 0, seconds / 2);
    f.idle = {(idleBefore.serverPercent + idleAfter.serverPercent) / 2,
              (idleBefore.balancerPercent + idleAfter.balancerPercent) / 2, 0,
              idleBefore.seconds + idleAfter.seconds};
    const auto line = [&](const char* what, const Load& l) {
        std::printf("  %-26s %6d polls in %5.1f s  mariadbd %6.2f %% of a core (%+6.2f over idle)",
                    what, l.polls, l.seconds, l.serverPercent,
                    l.serverPercent - f.idle.serverPercent);
        if (t.balancer)
            std::printf("  haproxy %5.2f %%", l.balancerPercent);
        std::printf("\n");
    };
    std::printf("%s (%zu mariadbd process%s)\n", t.name, t.servers.size(),
                t.servers.size() > 1 ? "es" : "");
    line("idle", f.idle);
    line("100 watchers at 5 s", f.at5);
    line("100 watchers at 60 s", f.at60);
    if (f.at5.polls > 0)
        std::printf("  CPU per poll over idle: %.3f ms\n",
                    10 * (f.at5.serverPercent - f.idle.serverPercent) * f.at5.seconds /
                        f.at5.polls);
    std::fflush(stdout);
    return f;
}

} // namespace

int main()
{
    const int seconds = qEnvironmentVariableIsSet("OZ_BENCH_SECONDS")
                            ? qEnvironmentVariableIntValue("OZ_BENCH_SECONDS")
                            : 60;
    const QString single = qEnvironmentVariable("OZ_BENCH_DB_DIR");
    const QString cluster = qEnvironmentVariable("OZ_BENCH_CLUSTER_DIR");
    if (single.isEmpty() || cluster.isEmpty())
        qFatal("set OZ_BENCH_DB_DIR and OZ_BENCH_CLUSTER_DIR (scripts/bench.sh does)");

    std::printf("Server CPU of the watchers' polls, %d notices all announced, index on "
                "avizovano, %d s each\n",
                notices, seconds);
    const Target one{"single server",
                     readFile(single + QStringLiteral("/port")).toInt(),
                     {readFile(single + QStringLiteral("/mysqld.pid")).toInt()}};
    Target three{"Galera cluster of three through HAProxy",
                 readFile(cluster + QStringLiteral("/port")).toInt(),
                 {}};
    for (int n = 1; n <= 3; ++n)
        three.servers.push_back(
            readFile(cluster + QStringLiteral("/node%1/node.pid").arg(n)).toInt());
    three.balancer = readFile(cluster + QStringLiteral("/haproxy.pid")).toInt();

    const Figures a = run(one, seconds);
    const Figures b = run(three, seconds);
    const auto net = [](const Load& l, const Load& idle) {
        return l.serverPercent - idle.serverPercent;
    };
    std::printf("cluster / single server, CPU over idle: %.2fx at 5 s, %.2fx at 60 s\n",
                net(b.at5, b.idle) / net(a.at5, a.idle), net(b.at60, b.idle) / net(a.at60, a.idle));
    return 0;
}
