// The data-access layer beside the bare MySQL C API on the overview's join
// select: time to open and read every cell, memory per held row, and the
// client-side sort beside the server's ORDER BY.
#include "BenchDb.h"
#include "db/DbQuery.h"
#include "platform/TextCodec.h"

#include <QCoreApplication>
#include <QLocale>
#include <mysql.h>

using namespace oz;
using namespace oz::bench;

namespace {

const int kRows = 100000;
const QString kDatabase = QStringLiteral("bench_notices");
const QString kSelect = QStringLiteral(
    "select oznamky.*, doklady.objednavka from oznamky, doklady\r\nwhere\r\n"
    "(doklady.cislodokladu = oznamky.doklad and doklady.typ = oznamky.ztypdokladu) and\r\n"
    "((propc in (\"12\")))");

size_t walkRaw(MYSQL_RES* res)
{
    size_t total = 0;
    const unsigned int n = mysql_num_fields(res);
    const TextCodec& codec = TextCodec::cp1250();
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        const unsigned long* len = mysql_fetch_lengths(res);
        for (unsigned int i = 0; i < n; ++i)
            if (row[i])
                total += size_t(codec.decode(row[i], qsizetype(len[i])).size());
    }
    return total;
}

size_t walkLayer(DbQuery& q)
{
    QStringList names;
    for (int i = 0; i < q.fieldCount(); ++i)
        names << q.field(i).FieldName();
    size_t total = 0;
    for (q.First(); !q.Eof(); q.Next())
        for (const QString& name : names)
            total += size_t(q.FieldByName(name).AsString().size());
    return total;
}

void run(bool compress)
{
    std::printf("\n== compression %s\n", compress ? "on" : "off");
    DbConnection conn;
    configure(conn, kDatabase, compress);
    conn.Connect();
    RawConnection raw(kDatabase, compress);

    size_t check = 0;
    // Alternate the two so that load from elsewhere on the machine falls on
    // both alike; take medians of wall time and of this process's CPU time.
    std::vector<double> rawWall, layerWall, rawCpu, layerCpu;
    for (int i = 0; i < 7; ++i) {
        double c0 = cpuMillis();
        rawWall.push_back(millis([&] {
            MYSQL_RES* r = raw.run(kSelect);
            check += walkRaw(r);
            mysql_free_result(r);
        }));
        rawCpu.push_back(cpuMillis() - c0);
        c0 = cpuMillis();
        layerWall.push_back(millis([&] {
            DbQuery q;
            q.setConnection(&conn);
            q.SQL().setText(kSelect);
            q.Open();
            check += walkLayer(q);
        }));
        layerCpu.push_back(cpuMillis() - c0);
    }
    const double rawMs = median(rawWall), layerMs = median(layerWall);
    const double rawCpuMs = median(rawCpu), layerCpuMs = median(layerCpu);

    const size_t before = heapInUse();
    MYSQL_RES* r = raw.run(kSelect);
    const size_t rawBytes = heapInUse() - before;
    const int rows = int(mysql_num_rows(r));
    mysql_free_result(r);
    const size_t before2 = heapInUse();
    DbQuery q;
    q.setConnection(&conn);
    q.SQL().setText(kSelect);
    q.Open();
    const size_t layerBytes = heapInUse() - before2;

    std::printf("rows %d (checksum %zu)\n", rows, check);
    std::printf(
        "open and read every cell: layer %.1f ms, C API %.1f ms, ratio %.2f (target <= 1.25)\n",
        layerMs, rawMs, layerMs / rawMs);
    std::printf("  client CPU time: layer %.1f ms, C API %.1f ms, ratio %.2f\n", layerCpuMs,
                rawCpuMs, layerCpuMs / rawCpuMs);
    std::printf("memory per held row: layer %.0f B, C API %.0f B, ratio %.2f (target <= 1.5)\n",
                double(layerBytes) / rows, double(rawBytes) / rows, double(layerBytes) / rawBytes);

    const double sortMs = medianMillis(3, [&] {
        q.setSortedFields(QString());
        q.setSortedFields(QStringLiteral("firma"));
    });
    const double orderByMs = medianMillis(3, [&] {
        MYSQL_RES* sorted = raw.run(kSelect + QStringLiteral("\r\norder by firma"));
        mysql_free_result(sorted);
    });
    const double plainMs = medianMillis(3, [&] {
        MYSQL_RES* plain = raw.run(kSelect);
        mysql_free_result(plain);
    });
    std::printf("sort by firma: SortedFields %.1f ms; server select with ORDER BY %.1f ms "
                "(without %.1f ms)\n",
                sortMs, orderByMs, plainMs);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia));
    ensureNotices(kDatabase, kRows);
    run(false);
    run(true);
    return 0;
}
