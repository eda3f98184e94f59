#include "WatchDb.h"

#include "BenchDb.h"
#include "db/DbQuery.h"

#include <QFile>

namespace oz::bench {

namespace {

void exec(DbConnection& c, const QString& sql)
{
    DbQuery q;
    q.setConnection(&c);
    q.SQL().setText(sql);
    q.Execute();
}

} // namespace

void ensureWatchDatabase(const QString& name)
{
    DbConnection c;
    configure(c, QStringLiteral("mysql"), false);
    exec(c, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
    exec(c, QStringLiteral("CREATE DATABASE %1 DEFAULT CHARACTER SET cp1250").arg(name));
    c.Disconnect();
    c.setDatabase(name);
    QFile schema(QStringLiteral(OZ_SOURCE_DIR "/scripts/sql/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly))
        qFatal("cannot read the schema");
    for (const QString& statement : QString::fromUtf8(schema.readAll()).split(u';')) {
        QStringList lines = statement.split(u'\n');
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const QString& l) { return l.trimmed().startsWith("--"); }),
                    lines.end());
        const QString sql = lines.join(u'\n').trimmed();
        if (!sql.isEmpty())
            exec(c, sql);
    }
    // 2000 announced notices for workstation 12, 50 new ones for others.
    exec(c, QStringLiteral(
                "INSERT INTO oznamky (doklad, ztypdokladu, znazevm, odeslano, zcislopc, "
                "zstredisko, firma, ico, poznamka, prodealer, prostredisko, propc, avizovano) "
                "SELECT concat('10', seq), 23, 'Příkaz', "
                "timestamp'2024-06-01 08:00:00' - interval seq minute, '03', '12', "
                "concat('Autodoprava Šťastný ', seq), lpad(seq, 8, '0'), NULL, 0, 0, "
                "if(seq <= 2000, '12', concat('', 20 + seq % 30)), "
                "if(seq <= 2000, timestamp'2024-06-01 09:00:00', NULL) FROM seq_1_to_2050"));
    exec(c, QStringLiteral("ANALYZE TABLE oznamky"));
}

} // namespace oz::bench
