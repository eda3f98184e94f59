#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

namespace oz {

class Clock;
class DbConnection;

// What the audit row records about the workstation; gathered by the caller
// so tests can give fixed values.
struct AuditIdentity
{
    QString ipText;
    QString userName;
    QString computerName;
    QDateTime programTime; // the program file's time
    QString versionText;

    // The identity of this machine and of the running program file.
    static AuditIdentity ofThisMachine(const QString& programFile);
};

enum class SessionOpening {
    Opened,      // connected, start recorded: the watch may begin
    Refused,     // the server answers on the "open" port, or refuses the login
    Unreachable, // nothing answers on the SQL port (yet): worth another try
};

// Opens the server session for the watcher and records its start in the
// audit table. Port texts that are not whole numbers and errors while the
// start is recorded are raised to the caller.
SessionOpening OpenSession(DbConnection& connection, const QString& sqlPort,
                           const QString& openPort, const QString& workstation,
                           const QString& branch, const QString& module, const QString& database,
                           const AuditIdentity& identity, const Clock& clock);

} // namespace oz
