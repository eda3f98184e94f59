#pragma once

#include "ServerProcess.h"

#include <QTemporaryFile>

namespace oz::test {

// The scripted loopback peer (scripts/scripted-peer.py) playing one script
// of server replies and client lines.
class ScriptedPeer
{
public:
    // Starts the peer; false with error() telling why.
    bool start(const QString& script);
    quint16 port() const { return m_server.port(); }
    QString address() const { return QStringLiteral("127.0.0.1"); }
    // Waits for the script's end: empty when every step went as written,
    // else what went wrong.
    QString finish(int timeoutMs = 30000);
    QString error() const { return m_error; }
    // Lets a script waiting at "wait-go" go on.
    void go() { m_server.tell("go"); }

private:
    QTemporaryFile m_file;
    ServerProcess m_server;
    QString m_error;
};

} // namespace oz::test
