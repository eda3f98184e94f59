#pragma once

#include "update/FtpDataConnection.h"
#include "update/LineConnection.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace oz {

// An FTP client (RFC 959) for fetching files: connect and log in, change
// directory, send a raw command, retrieve a file, abort. Each step runs on
// the calling thread and waits, handling the application's events, until
// its exchange is over or its time limit passes; it returns success or
// failure, and errorMessage() tells why it failed.
class FtpClient : public QObject
{
    Q_OBJECT
public:
    enum ConnectionType { ftpDirect, ftpProxy };
    enum Option { ftpAcceptLF = 0x1 };
    enum class State {
        NotConnected,
        Ready,
        InternalReady,
        DnsLookup,
        Connected,
        Abort,
        WaitingBanner,
        WaitingResponse,
        PasvReady,
    };

    explicit FtpClient(QObject* parent = nullptr);
    ~FtpClient() override;

    QString hostName() const { return m_hostName; }
    void setHostName(const QString& v) { m_hostName = v; }
    // A number or a service name.
    QString port() const { return m_port; }
    void setPort(const QString& v) { m_port = v; }
    QString userName() const { return m_userName; }
    void setUserName(const QString& v) { m_userName = v; }
    QString passWord() const { return m_passWord; }
    void setPassWord(const QString& v) { m_passWord = v; }
    // Local address both connections are bound to.
    QString localAddr() const { return m_localAddr; }
    void setLocalAddr(const QString& v) { m_localAddr = v; }
    bool passive() const { return m_passive; }
    // Proxy mode keeps passive connections on.
    void setPassive(bool v) { m_passive = v || m_connectionType == ftpProxy; }
    ConnectionType connectionType() const { return m_connectionType; }
    // Refused (false) while connected.
    bool setConnectionType(ConnectionType v);
    QString proxyServer() const { return m_proxyServer; }
    void setProxyServer(const QString& v) { m_proxyServer = v; }
    QString proxyPort() const { return m_proxyPort; }
    void setProxyPort(const QString& v) { m_proxyPort = v; }
    // Seconds a step may take; 0 or less: no limit.
    int timeout() const { return m_timeout; }
    void setTimeout(int seconds) { m_timeout = seconds; }
    QString hostDirName() const { return m_hostDirName; }
    void setHostDirName(const QString& v) { m_hostDirName = v; }
    QString hostFileName() const { return m_hostFileName; }
    void setHostFileName(const QString& v) { m_hostFileName = v; }
    // The local file of a retrieval.
    QString localFileName() const { return m_localFileName; }
    void setLocalFileName(const QString& v) { m_localFileName = v; }
    int options() const { return m_options; }
    void setOptions(int v) { m_options = v; }
    // Bytes a retrieval may bring; past them it stops with an error.
    qint64 sizeLimit() const { return m_sizeLimit; }
    void setSizeLimit(qint64 bytes) { m_sizeLimit = bytes; }

    // Status text of the last step: empty after success and after a refused
    // step, else the failing reply line or the client's own text.
    QString errorMessage() const { return m_errorMessage; }
    int statusCode() const { return m_statusCode; }
    QByteArray lastResponse() const { return m_lastResponse; }
    // Why the last step was refused before it began; not a status text.
    QString refusal() const { return m_refusal; }
    // What the last step did otherwise than the server asked: a data
    // address replaced, a data connection from elsewhere dropped.
    QStringList notices() const { return m_notices; }
    State state() const { return m_state; }
    bool isConnected() const { return m_connected && m_control.isOpen(); }

    bool connectAndLogin();
    bool changeDirectory();
    // Sends text as a command; any reply below 500 is success.
    bool rawCommand(const QString& text);
    bool retrieve();
    // Drops both connections at once; nothing is sent to the server.
    void abort();

private:
    struct Reply
    {
        int code = 0;
        bool ok = false;
    };

    bool beginStep();
    bool endStep(bool ok);
    bool refuse(const char* why);
    bool fail(const QString& text, int code);
    bool failWithReply();
    bool timedOut();
    bool controlFailed();
    bool tooLarge();
    bool command(const QByteArray& line, const QList<int>& okCodes, Reply& reply);
    bool awaitReply(const QList<int>& okCodes, Reply& reply);
    bool login();
    bool transfer();
    bool requestDataConnection();
    bool connectPassiveData();
    int stepMilliseconds() const;
    QByteArray encode(const QString& text) const;

    QString m_hostName;
    QString m_port = QStringLiteral("ftp");
    QString m_userName;
    QString m_passWord;
    QString m_localAddr = QStringLiteral("0.0.0.0");
    bool m_passive = false;
    ConnectionType m_connectionType = ftpDirect;
    QString m_proxyServer;
    QString m_proxyPort = QStringLiteral("ftp");
    int m_timeout = 15;
    QString m_hostDirName;
    QString m_hostFileName;
    QString m_localFileName;
    int m_options = ftpAcceptLF;
    qint64 m_sizeLimit;

    QString m_errorMessage;
    int m_statusCode = 0;
    QByteArray m_lastResponse;
    QString m_refusal;
    QStringList m_notices;
    State m_state = State::Ready;
    bool m_connected = false; // logged in, as far as the client knows

    LineConnection m_control;
    FtpDataConnection m_data;
    LineEnd m_lineEnd = LineEnd::Lf;
    QByteArray m_pasvLine; // the 227 reply of the current retrieval
};

} // namespace oz
