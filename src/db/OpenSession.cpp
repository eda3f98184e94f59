/*
 * Opens the watcher's database session in three steps: a probe of the optional open port, a login
 * on the SQL port, and an audit insert into historiem. One local DbQuery on the caller's
 * connection runs every statement. Its SQL lines are cleared between statements, so each Open or
 * Execute sees only its own text. After the probe, the connection's port is put back on the SQL
 * port before any return.
 */
#include "db/OpenSession.h"

#include "db/DbConnection.h"
#include "db/DbError.h"
#include "db/DbQuery.h"
#include "db/MachineIdentity.h"
#include "db/SqlText.h"
#include "platform/Clock.h"
#include "platform/Convert.h"
#include "platform/DateText.h"
#include "platform/Error.h"

namespace oz {

AuditIdentity AuditIdentity::ofThisMachine(const QString& programFile)
{
    return {MachineIdentity::LocalIpText(), MachineIdentity::WindowsUserName(),
            MachineIdentity::ComputerName(), MachineIdentity::FileDateTime(programFile),
            MachineIdentity::ProgramVersionText()};
}

SessionOpening OpenSession(DbConnection& connection, const QString& sqlPort,
                           const QString& openPort, const QString& workstation,
                           const QString& branch, const QString& module, const QString& database,
                           const AuditIdentity& identity, const Clock& clock)
{
    DbQuery query;
    query.setConnection(&connection);

    // An empty open port skips the probe. Abandoned passes through; any other Error only means
    // nothing answered, while a connection that does succeed turns the session down.
    if (!openPort.isEmpty()) {
        connection.setPort(strToInt(openPort));
        try {
            connection.Connect();
        } catch (const Abandoned&) {
            throw;
        } catch (const Error&) {
            // nothing answering there is what we hope for
        }
        if (connection.Connected()) {
            connection.setPort(strToInt(sqlPort));
            return SessionOpening::Refused;
        }
    }

    connection.setPort(strToInt(sqlPort));
    connection.setDatabase(database);
    try {
        connection.Connect();
    } catch (const DbError& e) {
        // Only a server that cannot be reached is worth another try; any other server error, such
        // as a rejected login, counts as a refusal.
        return e.serverUnreachable() ? SessionOpening::Unreachable : SessionOpening::Refused;
    }
    if (!connection.Connected())
        return SessionOpening::Refused;

    using SqlText::escape;
    const QString start = timestampText(clock.now());
    const QString fileTime = timestampText(identity.programTime);

    // The column count of historiem picks the form of the insert. Nine columns take a positional
    // row with an empty fifth value and no program time or version; any other count names each
    // column.
    query.SQL().add(QStringLiteral("SHOW COLUMNS FROM historiem"));
    query.Open();
    const int columns = query.RecordCount();
    query.Close();
    query.SQL().clear();
    if (columns == 9) {
        query.SQL().add(QStringLiteral("insert into historiem values"));
        query.SQL().add(QStringLiteral("(null, \"%1\",\"%2\",\"%3\",\"\",\"%4\",")
                            .arg(escape(module), escape(workstation), escape(branch), start));
        query.SQL().add(QStringLiteral("\"%1\",\"%2\",\"%3\")")
                            .arg(escape(identity.ipText), escape(identity.userName),
                                 escape(identity.computerName)));
    } else {
        query.SQL().add(QStringLiteral("insert into historiem "));
        query.SQL().add(QStringLiteral("set modul = \"%1\", pc = \"%2\", stredisko = \"%3\",")
                            .arg(escape(module), escape(workstation), escape(branch)));
        query.SQL().add(QStringLiteral("datumcas = \"%1\",").arg(start));
        query.SQL().add(
            QStringLiteral("ipadr = \"%1\", computeruser = \"%2\", computername = \"%3\",")
                .arg(escape(identity.ipText), escape(identity.userName),
                     escape(identity.computerName)));
        query.SQL().add(QStringLiteral("mdatumcas = \"%1\", mverze=\"%2\"")
                            .arg(fileTime, escape(identity.versionText)));
    }
    query.Execute();
    query.Close();
    query.SQL().clear();
    // This runs after the insert, so the cleared SQL mode applies only to the statements that
    // follow on this connection.
    query.SQL().add(QStringLiteral("set sql_mode=\"\""));
    query.Execute();
    return SessionOpening::Opened;
}

} // namespace oz
