#include "db/DbConnection.h"

#include "db/DbError.h"
#include "db/DbQuery.h"
#include "platform/BusyCursor.h"
#include "platform/Convert.h"

#include <algorithm>
#include <mysql.h>
#include <openssl/ssl.h>

namespace oz {

namespace {

void libraryInit()
{
    static const bool done = [] {
        // The client library starts OpenSSL with the system's configuration
        // and all its error texts, a few megabytes the watcher never uses:
        // the program talks to its server without TLS. Start it lean first;
        // OpenSSL does each part of its start-up only once.
        OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_LOAD_SSL_STRINGS |
                             OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_NO_ADD_ALL_CIPHERS |
                             OPENSSL_INIT_NO_ADD_ALL_DIGESTS,
                         nullptr);
        mysql_library_init(0, nullptr, nullptr);
        return true;
    }();
    (void)done;
}

QByteArray utf8OrNull(const QString& s)
{
    return s.toUtf8();
}

} // namespace

SqlWait::SqlWait(bool on) : m_on(on)
{
    if (m_on)
        BusyCursor::begin();
}

SqlWait::~SqlWait()
{
    if (m_on)
        BusyCursor::end();
}

DbConnection::DbConnection() : m_codec(TextCodec::forCodepage({})) {}

DbConnection::~DbConnection()
{
    Disconnect();
    for (DbQuery* q : std::vector<DbQuery*>(m_queries))
        q->setConnection(nullptr);
}

QString DbConnection::property(const QString& name) const
{
    for (const QString& line : m_properties) {
        const int eq = line.indexOf(u'=');
        const QString key = (eq < 0 ? line : line.left(eq)).trimmed();
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return eq < 0 ? QString() : line.mid(eq + 1);
    }
    return {};
}

void DbConnection::Connect()
{
    if (m_handle)
        return;
    SqlWait wait(m_sqlHourGlass);
    libraryInit();
    MYSQL* h = mysql_init(nullptr);
    if (!h)
        throw DbError(QStringLiteral("Cannot connect to SQL server"));

    const unsigned int port = m_port == 0 ? 3306u : unsigned(m_port);
    // Always TCP: "localhost" means the loopback address and the port counts,
    // never a local socket file.
    const unsigned int protocol = MYSQL_PROTOCOL_TCP;
    mysql_options(h, MYSQL_OPT_PROTOCOL, &protocol);
    if (strToBoolOption(property(QStringLiteral("compress"))))
        mysql_options(h, MYSQL_OPT_COMPRESS, nullptr);
    const int timeout = strToIntDef(property(QStringLiteral("timeout")).trimmed(), 0);
    if (timeout >= 0) {
        const unsigned int t = unsigned(timeout);
        mysql_options(h, MYSQL_OPT_CONNECT_TIMEOUT, &t);
    }

    const QByteArray host = utf8OrNull(m_hostName);
    const QByteArray user = utf8OrNull(m_user);
    const QByteArray password = utf8OrNull(m_password);
    const QByteArray database = utf8OrNull(m_database);
    const auto fail = [h]() -> DbError {
        const unsigned int number = mysql_errno(h);
        const QString message = QString::fromUtf8(mysql_error(h)).trimmed();
        mysql_close(h);
        if (number != 0 && !message.isEmpty())
            return DbError(QStringLiteral("SQL Error: %1").arg(message), int(number));
        return DbError(QStringLiteral("Cannot connect to SQL server"));
    };
    if (!mysql_real_connect(h, host.constData(), user.constData(), password.constData(),
                            database.constData(), port, nullptr, CLIENT_CONNECT_WITH_DB))
        throw fail();

    const QString codepage = property(QStringLiteral("codepage")).trimmed();
    if (!codepage.isEmpty()) {
        const QByteArray stmt = "SET CHARACTER SET " + codepage.toUtf8();
        if (mysql_query(h, stmt.constData()) != 0)
            throw fail();
    }
    m_codec = TextCodec::forCodepage(codepage);
    m_handle = h;
}

void DbConnection::Disconnect()
{
    if (!m_handle)
        return;
    SqlWait wait(m_sqlHourGlass);
    for (DbQuery* q : std::vector<DbQuery*>(m_queries)) {
        try {
            q->Close();
        } catch (...) {
            // closing a query never stops the disconnect
        }
    }
    mysql_close(m_handle);
    m_handle = nullptr;
}

void DbConnection::bind(DbQuery* query)
{
    if (std::find(m_queries.begin(), m_queries.end(), query) == m_queries.end())
        m_queries.push_back(query);
}

void DbConnection::unbind(DbQuery* query)
{
    m_queries.erase(std::remove(m_queries.begin(), m_queries.end(), query), m_queries.end());
}

} // namespace oz
