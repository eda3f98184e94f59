/*
 * Creates and fills a throwaway MariaDB database for one test, through an admin connection the
 * object owns. Every connection gets the same loopback, credentials and cp1250 settings from
 * applySettings(), with only the database name differing. The constructor recreates the database
 * and runs the schema scripts, and the destructor drops it. The insert helpers build SQL text with
 * SqlText quoting, run it with exec(), and read results back with scalar().
 */
#include "TestDb.h"

#include "db/DbQuery.h"
#include "db/SqlText.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <stdexcept>

namespace oz::test {

QString sourcePath(const QString& relative)
{
    // OZ_SOURCE_DIR is a compile-time string, so paths point into the source tree, not the build
    // folder.
    return QStringLiteral(OZ_SOURCE_DIR "/") + relative;
}

int TestDb::port()
{
    const QString dir = qEnvironmentVariable("OZ_TEST_DB_DIR");
    QFile f(dir + QStringLiteral("/port"));
    // The port file is looked for only when OZ_TEST_DB_DIR is set. Text that is not a number reads
    // as port 0.
    if (dir.isEmpty() || !f.open(QIODevice::ReadOnly))
        throw std::runtime_error("the test MariaDB server is not running (OZ_TEST_DB_DIR/port)");
    return f.readAll().trimmed().toInt();
}

namespace {
void applySettings(DbConnection& c, const QString& database)
{
    c.setHostName(QStringLiteral("127.0.0.1"));
    c.setPort(TestDb::port());
    c.setUser(TestDb::user());
    c.setPassword(TestDb::password());
    c.setDatabase(database);
    c.setProperties({QStringLiteral("Codepage=cp1250")});
    c.setSQLHourGlass(false);
}
} // namespace

TestDb::TestDb(const QString& name, Audit audit)
    : m_name(QStringLiteral("t_") + name), m_admin(std::make_unique<DbConnection>())
{
    // Dropping and creating a database needs a connection to an existing one, so the admin
    // connection starts on "mysql".
    applySettings(*m_admin, QStringLiteral("mysql"));
    exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_name));
    exec(QStringLiteral("CREATE DATABASE %1 DEFAULT CHARACTER SET cp1250").arg(m_name));
    // The connection is closed before switching databases, and the scripts then run against the
    // new one.
    m_admin->Disconnect();
    m_admin->setDatabase(m_name);
    runScript(*m_admin, sourcePath(QStringLiteral("scripts/sql/schema.sql")));
    if (audit == Audit::NineColumns)
        runScript(*m_admin, sourcePath(QStringLiteral("scripts/sql/historiem9.sql")));
}

TestDb::~TestDb()
{
    // A destructor must not throw, so a failed drop is ignored.
    try {
        m_admin->Disconnect();
        m_admin->setDatabase(QStringLiteral("mysql"));
        exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_name));
    } catch (...) {
    }
}

void TestDb::configure(DbConnection& connection) const
{
    applySettings(connection, m_name);
}

QString TestDb::logOnSection(const QString& extra, int port) const
{
    // Example: logOnSection("CisloPC=12\r\n") with the server on 3310 gives IP, SQLport=3310,
    // User, Password and Database lines, then CisloPC=12. A non-zero port, such as a proxy's,
    // replaces the server's.
    return QStringLiteral("[LogOn]\r\nIP=127.0.0.1\r\nSQLport=%1\r\nUser=%2\r\nPassword=%3\r\n"
                          "Database=%4\r\n")
               .arg(port ? port : TestDb::port())
               .arg(user(), password(), m_name) +
           extra;
}

void TestDb::exec(const QString& sql)
{
    DbQuery q;
    q.setConnection(m_admin.get());
    q.SQL().add(sql);
    q.Execute();
}

QString TestDb::scalar(const QString& sql)
{
    DbQuery q;
    q.setConnection(m_admin.get());
    q.SQL().add(sql);
    q.Open();
    if (q.IsEmpty())
        return {};
    return q.field(0).IsNull() ? QString() : q.field(0).AsString();
}

void TestDb::runScript(DbConnection& connection, const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read " + path).toStdString());
    QString text = QString::fromUtf8(f.readAll());
    // Only whole lines whose first non-blank text is "--" are removed. Statements are then split
    // on every ';', so a script must not use ';' inside a statement.
    text.remove(
        QRegularExpression(QStringLiteral("^\\s*--[^\n]*\n"), QRegularExpression::MultilineOption));
    for (const QString& stmt : text.split(u';')) {
        if (stmt.trimmed().isEmpty())
            continue;
        DbQuery q;
        q.setConnection(&connection);
        q.SQL().setText(stmt.trimmed());
        q.Execute();
    }
}

static QString quotedOrNull(const QString& v)
{
    // Empty means NULL here, so these columns cannot be given an empty string.
    return v.isEmpty() ? QStringLiteral("NULL") : SqlText::quoted(v);
}

int TestDb::addNotice(const Notice& n)
{
    // Each single-value arg() fills the lowest remaining placeholder, and the multi-value ones
    // fill the next few in order: doklad is %1, typ %2, the next seven strings %3 to %9, prodealer
    // %10, prostredisko %11, and the last three %12 to %14.
    exec(QStringLiteral("INSERT INTO oznamky (doklad, ztypdokladu, znazevm, odeslano, zcislopc, "
                        "zstredisko, firma, ico, poznamka, prodealer, prostredisko, propc, "
                        "avizovano, vzatooznamky) VALUES (%1, %2, %3, %4, %5, %6, %7, %8, %9, "
                        "%10, %11, %12, %13, %14)")
             .arg(SqlText::quoted(n.doklad))
             .arg(n.typ)
             .arg(SqlText::quoted(n.znazevm), quotedOrNull(n.odeslano), SqlText::quoted(n.zcislopc),
                  SqlText::quoted(n.zstredisko), SqlText::quoted(n.firma), SqlText::quoted(n.ico),
                  quotedOrNull(n.poznamka))
             .arg(n.prodealer)
             .arg(n.prostredisko)
             .arg(SqlText::quoted(n.propc), quotedOrNull(n.avizovano),
                  quotedOrNull(n.vzatooznamky)));
    // LAST_INSERT_ID() is per connection, and the insert ran on the same admin connection.
    return scalar(QStringLiteral("SELECT LAST_INSERT_ID()")).toInt();
}

void TestDb::addDocument(int typ, const QString& cislo, const QByteArray* obsah,
                         const QString& objednavka)
{
    // Content goes in as a hex literal; for example, bytes 0x01 0xAB become X'01ab'. A null
    // pointer stores NULL.
    const QString blob = obsah ? QStringLiteral("X'%1'").arg(QString::fromLatin1(obsah->toHex()))
                               : QStringLiteral("NULL");
    exec(QStringLiteral("INSERT INTO doklady (typ, cislodokladu, objednavka, obsah) VALUES "
                        "(%1, %2, %3, %4)")
             .arg(typ)
             .arg(SqlText::quoted(cislo), quotedOrNull(objednavka), blob));
}

} // namespace oz::test
