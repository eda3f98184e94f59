/*
 * Writes a peer script to a temporary file, runs the peer program on that file through
 * ServerProcess, and turns the way the peer ended into an empty text or the reason it failed.
 */
#include "ScriptedPeer.h"

namespace oz::test {

bool ScriptedPeer::start(const QString& text)
{
    if (!m_file.open()) {
        m_error = QStringLiteral("cannot write the script");
        return false;
    }
    m_file.write(text.toUtf8());
    // Flushed so the whole script is on disk before the peer opens it by name.
    m_file.flush();
    if (!m_server.start(python(),
                        {script(QStringLiteral("scripted-peer.py")), m_file.fileName()})) {
        m_error = m_server.error();
        return false;
    }
    return true;
}

QString ScriptedPeer::finish(int timeoutMs)
{
    int code = 0;
    QString err;
    if (!m_server.finish(timeoutMs, code, err))
        return QStringLiteral("the peer did not finish its script: ") + err;
    if (code != 0)
        return err.isEmpty() ? QStringLiteral("the peer ended with %1").arg(code) : err.trimmed();
    return QString();
}

} // namespace oz::test
