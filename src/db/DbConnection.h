#pragma once

#include "platform/TextCodec.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

struct st_mysql;
struct st_mysql_res;

namespace oz {

class DbQuery;

// One server session at a time over the MySQL client library, with the
// settings it connects with. Queries bound to it are closed when it
// disconnects.
//
// Every step that talks to the server waits in a nested event loop, never
// blocking the UI thread, and has a time limit: the "timeout" property (or
// 10 s) to connect, the "replytimeout" property (or 60 s) without a byte
// from the server once connected. A step given up leaves the connection
// disconnected. While a step waits the connection is busy: a second step on
// it is refused.
class DbConnection
{
public:
    DbConnection();
    ~DbConnection();
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    QString Protocol() const { return m_protocol; }
    void setProtocol(const QString& v) { m_protocol = v; }
    QString HostName() const { return m_hostName; }
    void setHostName(const QString& v) { m_hostName = v; }
    int Port() const { return m_port; }
    void setPort(int v) { m_port = v; }
    // The TCP port a connection goes to: 0 stands for 3306.
    int serverPort() const { return m_port == 0 ? 3306 : m_port; }
    QString Database() const { return m_database; }
    void setDatabase(const QString& v) { m_database = v; }
    QString User() const { return m_user; }
    void setUser(const QString& v) { m_user = v; }
    QString Password() const { return m_password; }
    void setPassword(const QString& v) { m_password = v; }
    QStringList Properties() const { return m_properties; }
    void setProperties(const QStringList& v) { m_properties = v; }
    bool SQLHourGlass() const { return m_sqlHourGlass; }
    void setSQLHourGlass(bool v) { m_sqlHourGlass = v; }

    // The value of a "name=value" line of Properties, the name compared
    // without regard to case; empty when there is none.
    QString property(const QString& name) const;

    void Connect();
    void Disconnect();
    bool Connected() const { return m_handle != nullptr; }
    // A step of this connection is waiting for the server.
    bool busy() const { return m_busy; }
    // The server's number of this session (0 when disconnected).
    unsigned long sessionId() const;

    // Starts the client library before the first connection: without TLS
    // it leaves out what only TLS needs. (Without this call, everything is
    // started.)
    static void startLibrary(bool withTls);

    static constexpr int defaultConnectTimeoutMs = 10000;
    static constexpr int defaultReplyTimeoutMs = 60000;

    // For the queries of this layer: one statement, and the result it gave.
    // Both raise the layer's errors; a lost session is dropped.
    void runStatement(const QByteArray& statement);
    st_mysql_res* storeResult();
    st_mysql* handle() const { return m_handle; }
    const TextCodec& codec() const { return *m_codec; }
    void bind(DbQuery* query);
    void unbind(DbQuery* query);

private:
    class BusyScope;
    int connectTimeoutMs() const;
    int replyTimeoutMs() const;
    QByteArray serverAddress();
    [[noreturn]] void failStep(bool timedOut, bool ending, const char* what);
    [[noreturn]] void throwServerError();
    void dropSession();

    QString m_protocol = QStringLiteral("mysql-4.1");
    QString m_hostName = QStringLiteral("localhost");
    int m_port = 3306;
    QString m_database = QStringLiteral("vorna");
    QString m_user = QStringLiteral("root");
    QString m_password = QStringLiteral("tureko");
    QStringList m_properties{QStringLiteral("Codepage=cp1250"), QStringLiteral("Compress=yes")};
    bool m_sqlHourGlass = true;

    st_mysql* m_handle = nullptr;
    bool m_busy = false;
    std::shared_ptr<const TextCodec> m_codec;
    std::vector<DbQuery*> m_queries;
};

// Starts and ends the SQL-wait pointer around one piece of work.
class SqlWait
{
public:
    explicit SqlWait(bool on);
    ~SqlWait();
    SqlWait(const SqlWait&) = delete;
    SqlWait& operator=(const SqlWait&) = delete;

private:
    bool m_on;
};

} // namespace oz
