#include "db/DbConnection.h"

#include "db/AsyncCall.h"
#include "db/ConnectWorker.h"
#include "db/DbError.h"
#include "db/DbQuery.h"
#include "platform/BusyCursor.h"
#include "platform/Convert.h"
#include "platform/HostLookup.h"

#include <QHostAddress>
#include <algorithm>
#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>
#include <openssl/ssl.h>

namespace oz {

namespace {

bool& leanLibrary()
{
    static bool lean = false;
    return lean;
}

void libraryInit()
{
    static const bool done = [] {
        // The client library starts OpenSSL with the system's configuration,
        // all its error texts and algorithm tables: megabytes a resident
        // watcher that talks to its server without TLS never uses. OpenSSL
        // does each part of its start-up once, so a lean start comes first.
        if (leanLibrary())
            OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_LOAD_SSL_STRINGS |
                                 OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS |
                                 OPENSSL_INIT_NO_ADD_ALL_CIPHERS | OPENSSL_INIT_NO_ADD_ALL_DIGESTS,
                             nullptr);
        mysql_library_init(0, nullptr, nullptr);
        return true;
    }();
    (void)done;
}

// The statements quote text with double quotes and escape with backslashes,
// which two SQL modes of the server would change; every session takes the
// server's mode without exactly those two.
const char kSqlModeStatement[] =
    "SET SESSION sql_mode = TRIM(BOTH ',' FROM REPLACE(REPLACE(CONCAT(',', "
    "@@SESSION.sql_mode, ','), ',ANSI_QUOTES,', ','), ',NO_BACKSLASH_ESCAPES,', ','))";

// Plugins that never hand the password to the server in clear. Without a
// verified TLS connection nothing else is allowed: a server (or whatever
// answers at its address) asking for the clear-text plugin gets nothing.
const char kSafeAuthPlugins[] =
    "mysql_native_password,client_ed25519,caching_sha2_password,sha256_password";

// Large enough for a TLS handshake on the library's own stack, also in a
// sanitizer build.
const size_t kCallStack = 512 * 1024;

int secondsToMs(const QString& text, int fallbackMs)
{
    const int s = strToIntDef(text.trimmed(), 0);
    return s > 0 ? (s > 86400 ? 86400 : s) * 1000 : fallbackMs;
}

} // namespace

bool DbError::isServerUnreachable(int code)
{
    switch (code) {
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case CR_UNKNOWN_HOST:
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
    case ER_CON_COUNT_ERROR:   // too many connections: the server is full for now
    case ER_UNKNOWN_COM_ERROR: // a cluster node not ready to take statements
    case ER_SERVER_SHUTDOWN:
    case ER_CONNECTION_KILLED:
    case 4031: // disconnected by the server for inactivity
        return true;
    default:
        return false;
    }
}

bool DbError::isLockConflict(int code)
{
    return code == ER_LOCK_WAIT_TIMEOUT || code == ER_LOCK_DEADLOCK;
}

void DbConnection::startLibrary(bool withTls)
{
    leanLibrary() = !withTls;
    libraryInit();
}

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

// Marks the connection busy for one step; a step that starts while another
// waits is refused, since the protocol carries one statement at a time.
class DbConnection::BusyScope
{
public:
    explicit BusyScope(DbConnection& c) : m_c(c)
    {
        if (m_c.m_busy)
            throw DbError(QStringLiteral("SQL connection is busy"));
        m_c.m_busy = true;
    }
    ~BusyScope() { m_c.m_busy = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    DbConnection& m_c;
};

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

int DbConnection::connectTimeoutMs() const
{
    return secondsToMs(property(QStringLiteral("timeout")), defaultConnectTimeoutMs);
}

int DbConnection::replyTimeoutMs() const
{
    return secondsToMs(property(QStringLiteral("replytimeout")), defaultReplyTimeoutMs);
}

unsigned long DbConnection::sessionId() const
{
    return m_handle ? mysql_thread_id(m_handle) : 0;
}

QByteArray DbConnection::serverAddress()
{
    // "localhost" is the loopback address: the connection is always TCP.
    if (m_hostName.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return QByteArrayLiteral("127.0.0.1");
    if (!QHostAddress(m_hostName).isNull())
        return m_hostName.toUtf8();
    // The client library would look the name up on this thread, and a
    // resolver that does not answer would freeze the program meanwhile.
    StepWait wait(connectTimeoutMs());
    HostLookup lookup;
    lookup.start(m_hostName, wait);
    const StepWait::Result r = wait.until([&] { return lookup.finished(); });
    if (r == StepWait::Result::Ending)
        throw Abandoned();
    if (r == StepWait::Result::TimedOut || lookup.failed())
        throw DbError(QStringLiteral("SQL Error: Unknown server host '%1'").arg(m_hostName),
                      CR_UNKNOWN_HOST);
    // A verified certificate names the host, not its address.
    if (strToBoolOption(property(QStringLiteral("ssl"))))
        return m_hostName.toUtf8();
    return lookup.address().toString().toUtf8();
}

namespace {

// One statement on a handle, waiting without blocking; the library's result.
int runQuery(MYSQL* h, const QByteArray& statement, int timeoutMs, CallEnd& end)
{
    int err = 0;
    end = runAsyncCall(
        h,
        [&] {
            return mysql_real_query_start(&err, h, statement.constData(),
                                          static_cast<unsigned long>(statement.size()));
        },
        [&](int events) { return mysql_real_query_cont(&err, h, events); }, timeoutMs);
    return err;
}

} // namespace

void DbConnection::Connect()
{
    if (m_handle && !m_busy)
        return;
    BusyScope busy(*this);
    SqlWait wait(m_sqlHourGlass);
    libraryInit();
    const QByteArray host = serverAddress();
    MYSQL* h = mysql_init(nullptr);
    if (!h)
        throw DbError(QStringLiteral("Cannot connect to SQL server"));

    mysql_options(h, MYSQL_OPT_NONBLOCK, &kCallStack);
    const unsigned int port = unsigned(serverPort());
    // Always TCP: "localhost" means the loopback address and the port counts,
    // never a local socket file.
    const unsigned int protocol = MYSQL_PROTOCOL_TCP;
    mysql_options(h, MYSQL_OPT_PROTOCOL, &protocol);
    if (strToBoolOption(property(QStringLiteral("compress"))))
        mysql_options(h, MYSQL_OPT_COMPRESS, nullptr);
    // The library's own connect time-out is the one this layer keeps: it
    // also bounds the socket's blocking reads of a TLS handshake.
    const unsigned int connectSeconds = unsigned(connectTimeoutMs() / 1000);
    mysql_options(h, MYSQL_OPT_CONNECT_TIMEOUT, &connectSeconds);
    // TLS when asked for, always with the server's certificate checked
    // (against the given authority, or the system's), and only then may the
    // server ask for the password in clear.
    const bool tls = strToBoolOption(property(QStringLiteral("ssl")));
    if (tls) {
        const my_bool on = 1;
        mysql_options(h, MYSQL_OPT_SSL_ENFORCE, &on);
        mysql_options(h, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
        const QString ca = property(QStringLiteral("sslca")).trimmed();
        if (!ca.isEmpty()) {
            const QByteArray caFile = ca.toLocal8Bit();
            mysql_options(h, MYSQL_OPT_SSL_CA, caFile.constData());
        }
    } else {
        mysql_optionsv(h, MARIADB_OPT_RESTRICTED_AUTH, kSafeAuthPlugins);
    }

    const QByteArray user = m_user.toUtf8();
    const QByteArray password = m_password.toUtf8();
    const QByteArray database = m_database.toUtf8();
    const auto fail = [h]() -> DbError {
        const unsigned int number = mysql_errno(h);
        const QString message = QString::fromUtf8(mysql_error(h)).trimmed();
        mysql_close(h);
        if (number != 0 && !message.isEmpty())
            return DbError(QStringLiteral("SQL Error: %1").arg(message), int(number));
        return DbError(QStringLiteral("Cannot connect to SQL server"));
    };
    const auto giveUp = [h, this](CallEnd end, int timeoutMs, bool handleKept = true) -> DbError {
        if (handleKept)
            mysql_close(h);
        if (end == CallEnd::Ending)
            throw Abandoned();
        return DbError(QStringLiteral("SQL Error: Can't connect to server on '%1' (no answer "
                                      "within %2 s)")
                           .arg(m_hostName)
                           .arg(timeoutMs / 1000),
                       CR_CONN_HOST_ERROR);
    };

    MYSQL* connected = nullptr;
    if (tls) {
        // The handshake would block this thread; it runs on a worker. Each
        // of its steps waits one connect time-out at most, the whole three.
        const ConnectArgs args{host, user, password, database, port, CLIENT_CONNECT_WITH_DB};
        const CallEnd end =
            connectOnWorker(h, args, connectTimeoutMs(), 3 * connectTimeoutMs(), &connected);
        if (end != CallEnd::Done)
            throw giveUp(end, 3 * connectTimeoutMs(), false);
    } else {
        const CallEnd end = runAsyncCall(
            h,
            [&] {
                return mysql_real_connect_start(&connected, h, host.constData(), user.constData(),
                                                password.constData(), database.constData(), port,
                                                nullptr, CLIENT_CONNECT_WITH_DB);
            },
            [&](int events) { return mysql_real_connect_cont(&connected, h, events); },
            connectTimeoutMs());
        if (end != CallEnd::Done)
            throw giveUp(end, connectTimeoutMs());
    }
    if (!connected)
        throw fail();

    const int replyMs = replyTimeoutMs();
    CallEnd modeEnd = CallEnd::Done;
    if (runQuery(h, QByteArray(kSqlModeStatement), replyMs, modeEnd) != 0 ||
        modeEnd != CallEnd::Done) {
        if (modeEnd != CallEnd::Done)
            throw giveUp(modeEnd, replyMs);
        throw fail();
    }
    const QString codepage = property(QStringLiteral("codepage")).trimmed();
    if (!codepage.isEmpty()) {
        CallEnd setEnd = CallEnd::Done;
        if (runQuery(h, "SET CHARACTER SET " + codepage.toUtf8(), replyMs, setEnd) != 0 ||
            setEnd != CallEnd::Done) {
            if (setEnd != CallEnd::Done)
                throw giveUp(setEnd, replyMs);
            throw fail();
        }
    }
    m_codec = TextCodec::forCodepage(codepage);
    m_handle = h;
}

void DbConnection::Disconnect()
{
    if (!m_handle)
        return;
    SqlWait wait(m_sqlHourGlass);
    dropSession();
}

void DbConnection::dropSession()
{
    for (DbQuery* q : std::vector<DbQuery*>(m_queries)) {
        try {
            q->Close();
        } catch (...) {
            // closing a query never stops the disconnect
        }
    }
    // The farewell is one small write the socket takes at once, whatever
    // state the server is in.
    mysql_close(m_handle);
    m_handle = nullptr;
}

void DbConnection::failStep(bool timedOut, bool ending, const char* what)
{
    dropSession();
    if (ending)
        throw Abandoned();
    Q_UNUSED(timedOut);
    throw DbError(QStringLiteral("SQL Error: Lost connection to server %1 (no answer within "
                                 "%2 s)")
                      .arg(QString::fromLatin1(what))
                      .arg(replyTimeoutMs() / 1000),
                  CR_SERVER_LOST);
}

void DbConnection::throwServerError()
{
    const int number = int(mysql_errno(m_handle));
    const DbError error(QStringLiteral("SQL Error: %1")
                            .arg(codec().decode(QByteArray(mysql_error(m_handle)).trimmed())),
                        number);
    // A session the server has left cannot carry another statement: the next
    // step connects afresh.
    if (number == CR_SERVER_GONE_ERROR || number == CR_SERVER_LOST ||
        number == CR_SERVER_LOST_EXTENDED || number == ER_CONNECTION_KILLED)
        dropSession();
    throw error;
}

void DbConnection::runStatement(const QByteArray& statement)
{
    BusyScope busy(*this);
    CallEnd end = CallEnd::Done;
    const int err = runQuery(m_handle, statement, replyTimeoutMs(), end);
    if (end != CallEnd::Done)
        failStep(end == CallEnd::TimedOut, end == CallEnd::Ending, "during query");
    if (err != 0)
        throwServerError();
}

MYSQL_RES* DbConnection::storeResult()
{
    BusyScope busy(*this);
    MYSQL_RES* result = nullptr;
    const CallEnd end = runAsyncCall(
        m_handle, [&] { return mysql_store_result_start(&result, m_handle); },
        [&](int events) { return mysql_store_result_cont(&result, m_handle, events); },
        replyTimeoutMs());
    if (end != CallEnd::Done) {
        if (result)
            mysql_free_result(result);
        failStep(end == CallEnd::TimedOut, end == CallEnd::Ending, "while reading rows");
    }
    if (!result && mysql_errno(m_handle) != 0)
        throwServerError();
    return result;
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
