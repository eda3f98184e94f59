#include "BenchDb.h"

#include "db/DbQuery.h"

#include "platform/TextCodec.h"

#include <QFile>
#include <mysql.h>
#include <stdexcept>

namespace oz::bench {

int serverPort()
{
    QFile f(qEnvironmentVariable("OZ_BENCH_DB_DIR") + QStringLiteral("/port"));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("start the benchmark database first (scripts/bench.sh)");
    return f.readAll().trimmed().toInt();
}

void configure(DbConnection& c, const QString& database, bool compress)
{
    c.setHostName(QStringLiteral("127.0.0.1"));
    c.setPort(serverPort());
    c.setUser(QStringLiteral("oz"));
    c.setPassword(QStringLiteral("ozheslo"));
    c.setDatabase(database);
    c.setSQLHourGlass(false);
    c.setProperties({QStringLiteral("Codepage=cp1250"),
                     compress ? QStringLiteral("Compress=yes") : QStringLiteral("Compress=no")});
}

RawConnection::RawConnection(const QString& database, bool compress) : m_handle(mysql_init(nullptr))
{
    const unsigned int tcp = MYSQL_PROTOCOL_TCP;
    mysql_options(m_handle, MYSQL_OPT_PROTOCOL, &tcp);
    if (compress)
        mysql_options(m_handle, MYSQL_OPT_COMPRESS, nullptr);
    if (!mysql_real_connect(m_handle, "127.0.0.1", "oz", "ozheslo", database.toUtf8().constData(),
                            unsigned(serverPort()), nullptr, CLIENT_CONNECT_WITH_DB) ||
        mysql_query(m_handle, "SET CHARACTER SET cp1250") != 0)
        qFatal("raw connect: %s", mysql_error(m_handle));
}

RawConnection::~RawConnection()
{
    mysql_close(m_handle);
}

MYSQL_RES* RawConnection::run(const QString& sql)
{
    const QByteArray s = TextCodec::cp1250().encode(sql);
    if (mysql_real_query(m_handle, s.constData(), static_cast<unsigned long>(s.size())) != 0)
        qFatal("raw query: %s", mysql_error(m_handle));
    return mysql_store_result(m_handle);
}

static void exec(DbConnection& c, const QString& sql)
{
    DbQuery q;
    q.setConnection(&c);
    q.SQL().setText(sql);
    q.Execute();
}

void ensureNotices(const QString& name, int count)
{
    DbConnection c;
    configure(c, QStringLiteral("mysql"), false);
    DbQuery q;
    q.setConnection(&c);
    q.SQL().add(QStringLiteral("select count(*) from information_schema.tables where "
                               "table_schema = '%1' and table_name = 'oznamky'")
                    .arg(name));
    q.Open();
    if (q.field(0).AsInteger() > 0) {
        q.Close();
        q.SQL().setText(QStringLiteral("select count(*) from %1.oznamky").arg(name));
        q.Open();
        if (q.field(0).AsInteger() == count)
            return;
    }
    q.Close();
    exec(c, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
    exec(c, QStringLiteral("CREATE DATABASE %1 DEFAULT CHARACTER SET cp1250").arg(name));
    c.Disconnect();
    c.setDatabase(name);
    QFile schema(QStringLiteral(OZ_SOURCE_DIR "/scripts/sql/schema.sql"));
    schema.open(QIODevice::ReadOnly);
    QString text = QString::fromUtf8(schema.readAll());
    for (QString stmt : text.split(u';')) {
        QStringList lines = stmt.split(u'\n');
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const QString& l) { return l.trimmed().startsWith("--"); }),
                    lines.end());
        stmt = lines.join(u'\n').trimmed();
        if (!stmt.isEmpty())
            exec(c, stmt);
    }
    exec(c, QStringLiteral(
                "INSERT INTO oznamky (doklad, ztypdokladu, znazevm, odeslano, zcislopc, "
                "zstredisko, firma, ico, poznamka, prodealer, prostredisko, propc, avizovano, "
                "vzatooznamky) SELECT concat('10', seq), 23, 'Příkaz', "
                "timestamp'2024-06-01 08:00:00' - interval seq minute, '03', '12', "
                "concat(elt(1 + seq % 7, 'Škoda Žďár', 'Autodoprava Šťastný', 'Pekárna U Čápa', "
                "'Městský úřad', 'Kovo Dvořák', 'Zahradnictví Růžička', 'Ábel a syn'), ' ', "
                "seq * 7919 % 100003), lpad(seq, 8, '0'), if(seq % 4 = 0, 'Poznámka k dokladu', "
                "NULL), 0, 0, '12', timestamp'2024-06-01 09:00:00', if(seq % 3 = 0, NULL, "
                "timestamp'2024-06-02 10:00:00') FROM seq_1_to_%1")
                .arg(count));
    exec(c, QStringLiteral("INSERT INTO doklady (typ, cislodokladu, objednavka, obsah) SELECT 23, "
                           "concat('10', seq), concat('20', seq), NULL FROM seq_1_to_%1")
                .arg(count));
    exec(c, QStringLiteral("ANALYZE TABLE oznamky, doklady"));
}

} // namespace oz::bench
