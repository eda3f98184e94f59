#pragma once

#include "HostProcess.h"
#include "db/DbConnection.h"
#include "db/DbQuery.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace oz::test {

// The test cluster of scripts/cluster.sh, started by the CTest fixture.
QString clusterDir();
// DIR/ports: SQL1..3, GROUP1..3, IST1..3, SST1..3 and HAPROXY; empty when the
// cluster is not there.
QHash<QString, int> clusterPorts();
// Starts a command of scripts/cluster.sh on the test cluster.
bool startClusterScript(HostProcess& process, const QStringList& args);
// Runs a command of scripts/cluster.sh on the test cluster and returns its
// output ("done" when it printed nothing), or an empty string after a
// failure, whose cause then goes to the test log.
QString runClusterScript(const QStringList& args, int timeoutMs);

// One session the way a workstation opens it: its own connection, the
// suite's character set, closed again after the statement.
class Session
{
public:
    explicit Session(int port, const QString& database = QStringLiteral("vorna"))
    {
        m_connection.setHostName(QStringLiteral("127.0.0.1"));
        m_connection.setPort(port);
        m_connection.setUser(QStringLiteral("oz"));
        m_connection.setPassword(QStringLiteral("ozheslo"));
        m_connection.setDatabase(database);
        m_connection.setProperties({QStringLiteral("Codepage=cp1250")});
        m_connection.setSQLHourGlass(false);
        m_connection.Connect();
    }
    void exec(const QString& sql)
    {
        DbQuery q;
        q.setConnection(&m_connection);
        q.SQL().add(sql);
        q.Execute();
    }
    QString scalar(const QString& sql, int column = 0)
    {
        DbQuery q;
        q.setConnection(&m_connection);
        q.SQL().add(sql);
        q.Open();
        return q.IsEmpty() ? QString() : q.field(column).AsString();
    }

private:
    DbConnection m_connection;
};

} // namespace oz::test
