#pragma once

#include "db/DbConnection.h"

struct st_mysql;
struct st_mysql_res;

#include <QElapsedTimer>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <vector>

// Small helpers shared by the benchmarks that need the database.
namespace oz::bench {

// The benchmark's MariaDB server: OZ_BENCH_DB_DIR/port, user oz.
int serverPort();
void configure(DbConnection& c, const QString& database, bool compress);
// Fills database `name` (created when missing) with `count` notices that all
// reach workstation 12, each with its document row.
void ensureNotices(const QString& name, int count);

// The bare C API on the same server and settings as the layer.
class RawConnection
{
public:
    RawConnection(const QString& database, bool compress);
    ~RawConnection();
    // Runs a select and transfers its whole result.
    st_mysql_res* run(const QString& sql);

private:
    st_mysql* m_handle;
};

inline size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

template <class F> double millis(F&& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// CPU time of this process.
inline double cpuMillis()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Median of a few runs.
template <class F> double medianMillis(int runs, F&& f)
{
    std::vector<double> v;
    for (int i = 0; i < runs; ++i)
        v.push_back(millis(f));
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace oz::bench
