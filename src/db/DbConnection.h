#pragma once

#include "db/TextCodec.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

struct st_mysql;

namespace oz {

class DbQuery;

// One server session at a time over the MySQL client library, with the
// settings it connects with. Queries bound to it are closed when it
// disconnects.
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

    // For the queries of this layer.
    st_mysql* handle() const { return m_handle; }
    const TextCodec& codec() const { return *m_codec; }
    void bind(DbQuery* query);
    void unbind(DbQuery* query);

private:
    QString m_protocol = QStringLiteral("mysql-4.1");
    QString m_hostName = QStringLiteral("localhost");
    int m_port = 3306;
    QString m_database = QStringLiteral("vorna");
    QString m_user = QStringLiteral("root");
    QString m_password = QStringLiteral("tureko");
    QStringList m_properties{QStringLiteral("Codepage=cp1250"), QStringLiteral("Compress=yes")};
    bool m_sqlHourGlass = true;

    st_mysql* m_handle = nullptr;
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
