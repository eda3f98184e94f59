#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace oz {

class LineConnection;
class ReplacingFile;

// The data connection of one FTP retrieval and the file it fills. Data comes
// from the server alone: in active mode a connection from any other address
// is dropped and noted. The bytes go into a file written under a fresh name
// and renamed into place; past the size limit the transfer stops. Its events
// wake the control connection's waiter, and every block received moves the
// step's deadline.
class FtpDataConnection
{
public:
    FtpDataConnection(LineConnection& control, QStringList& notices);
    ~FtpDataConnection();

    // A new transfer of at most sizeLimit bytes.
    void begin(qint64 sizeLimit);
    // Active mode: listens for the server on the address of the control
    // connection; the PORT command that names it, or nothing with error().
    QByteArray listen();
    // Passive mode: connects from local to host's port within the control
    // connection's deadline; to the server instead when host is another
    // address. False with error() or timedOut().
    bool connectTo(const QHostAddress& local, const QString& host, quint16 port);
    bool timedOut() const { return m_timedOut; }
    // Why listen() or connectTo() failed.
    QString error() const { return m_error; }
    bool openFile(const QString& path);

    // The server has closed the data connection.
    bool done() const { return m_done; }
    // More bytes came than the limit allows.
    bool tooLarge() const { return m_tooLarge; }
    // A broken connection or an unwritable file: the status text.
    QString failure() const { return m_failure; }
    // Drops the connections; what has arrived stays under the file's name.
    void close();

private:
    void accept();
    void attach(QTcpSocket* socket);
    void read();
    void closed();
    void finishFile();

    LineConnection& m_control;
    QStringList& m_notices;
    QObject m_context; // receiver of the sockets' signals; gone with them
    std::unique_ptr<QTcpServer> m_listener;
    std::unique_ptr<QTcpSocket> m_socket;
    std::unique_ptr<ReplacingFile> m_file;
    QString m_fileName;
    QHostAddress m_server; // the only address a connection may come from
    qint64 m_sizeLimit = 0;
    qint64 m_received = 0;
    QString m_error;
    bool m_timedOut = false;
    bool m_done = false;
    bool m_tooLarge = false;
    QString m_failure;
};

} // namespace oz
