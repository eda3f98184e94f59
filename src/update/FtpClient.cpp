#include "update/FtpClient.h"

#include "db/TextCodec.h"
#include "platform/ReplacingFile.h"
#include "platform/ServicePort.h"
#include "platform/StepWait.h"
#include "update/DownloadLimit.h"
#include "update/FtpReply.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace oz {

namespace {

// The platform's socket error in the form the status texts carry it.
QString socketErrorText(const QAbstractSocket& socket)
{
    return socket.errorString() + QStringLiteral(" (Winsock error #") +
           QString::number(int(socket.error())) + u')';
}

const QList<int> retrieveStarted = {125, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159};

bool sameHost(const QHostAddress& a, const QHostAddress& b)
{
    return a.isEqual(b, QHostAddress::TolerantConversion);
}

} // namespace

FtpClient::FtpClient(QObject* parent) : QObject(parent), m_sizeLimit(defaultDownloadLimit()) {}

FtpClient::~FtpClient()
{
    abort();
}

bool FtpClient::setConnectionType(ConnectionType v)
{
    if (m_connected) {
        m_refusal = QStringLiteral("FTP component already connected");
        return false;
    }
    m_connectionType = v;
    if (v == ftpProxy)
        m_passive = true;
    return true;
}

QByteArray FtpClient::encode(const QString& text) const
{
    return TextCodec::cp1250().encode(text);
}

int FtpClient::stepMilliseconds() const
{
    // Seconds beyond a few weeks mean "no limit" just as well.
    return m_timeout <= 0 ? 0 : std::min(m_timeout, 2000000) * 1000;
}

void FtpClient::wake()
{
    if (m_wait)
        m_wait->wake();
}

bool FtpClient::beginStep(StepWait& wait)
{
    m_refusal.clear();
    if (m_state != State::Ready && m_state != State::InternalReady)
        return refuse("FTP component not ready");
    m_errorMessage.clear();
    m_controlFailure.clear();
    m_notices.clear();
    m_wait = &wait;
    return true;
}

bool FtpClient::endStep(bool ok)
{
    m_wait = nullptr;
    m_state = m_connected ? State::Ready : State::NotConnected;
    // Between steps the client takes new steps in either case.
    if (m_state == State::NotConnected)
        m_state = State::Ready;
    return ok;
}

bool FtpClient::refuse(const char* why)
{
    m_refusal = QString::fromLatin1(why);
    return false;
}

bool FtpClient::fail(const QString& text, int code)
{
    m_errorMessage = text;
    m_statusCode = code;
    return false;
}

bool FtpClient::failWithReply()
{
    return fail(TextCodec::cp1250().decode(m_lastResponse), m_statusCode);
}

bool FtpClient::waitFor(const std::function<bool()>& done)
{
    if (m_wait->until(done) == StepWait::Result::Done)
        return true;
    abort();
    return fail(QStringLiteral("426 Timeout"), 426);
}

std::optional<FtpClient::Reply> FtpClient::takeReply()
{
    QByteArray line;
    while (true) {
        const LineScan::Status status = m_reader.next(line);
        if (status == LineScan::NeedMore)
            return std::nullopt;
        if (status == LineScan::TooLong) {
            m_controlFailure = QStringLiteral("500 Reply line longer than 4096 bytes");
            abort();
            return std::nullopt;
        }
        m_lastResponse = trimLineEnd(line).toByteArray();
        const FtpReplyLine parsed = classifyFtpReplyLine(m_lastResponse);
        if (!parsed.final)
            continue;
        m_statusCode = parsed.code;
        if (m_passive && parsed.code == 227)
            m_pasvLine = m_lastResponse;
        const bool ok = m_state == State::WaitingBanner ? parsed.code == 220
                                                        : ftpReplySucceeds(parsed.code, m_okCodes);
        return Reply{parsed.code, ok};
    }
}

bool FtpClient::command(const QByteArray& line, const QList<int>& okCodes, Reply& reply)
{
    if (!m_connected || !m_control)
        return refuse("FTP component not connected");
    // A name with a line break in it would smuggle a second command in.
    if (line.contains('\r') || line.contains('\n'))
        return refuse("FTP command contains a line break");
    m_okCodes = okCodes;
    m_state = State::WaitingResponse;
    m_control->write(line + "\r\n");
    std::optional<Reply> r;
    const bool waited = waitFor([&] {
        if (!r)
            r = takeReply();
        return r.has_value() || !m_controlFailure.isEmpty();
    });
    if (!waited)
        return false;
    if (!r)
        return fail(m_controlFailure, 500);
    m_state = State::Connected;
    reply = *r;
    return true;
}

bool FtpClient::connectAndLogin()
{
    StepWait wait(stepMilliseconds());
    if (!beginStep(wait))
        return false;
    if (m_connected)
        return endStep(refuse("FTP component already connected"));

    const bool viaProxy = m_connectionType == ftpProxy;
    const QString host = viaProxy ? m_proxyServer : m_hostName;
    const QString portText = viaProxy && !m_proxyPort.isEmpty() ? m_proxyPort : m_port;
    m_state = State::DnsLookup;
    m_lookup.start(host, wait);
    if (!waitFor([this] { return m_lookup.finished(); }))
        return endStep(false);
    if (m_lookup.failed()) {
        return endStep(fail(QStringLiteral("500 ") + m_lookup.errorText() +
                                QStringLiteral(" (Winsock error #") +
                                QString::number(m_lookup.errorNumber()) + u')',
                            500));
    }
    const std::optional<quint16> port = servicePort(portText);
    if (!port) {
        return endStep(
            fail(QStringLiteral("500 SocketError: Invalid port \"%1\"").arg(portText), 500));
    }
    const QHostAddress local(m_localAddr);
    if (local.isNull()) {
        return endStep(fail(
            QStringLiteral("500 SocketError: Invalid local address \"%1\"").arg(m_localAddr), 500));
    }

    m_reader = LineReader(4096, (m_options & ftpAcceptLF) ? LineEnd::Lf : LineEnd::CrLf);
    m_control = std::make_unique<QTcpSocket>();
    QTcpSocket* control = m_control.get();
    m_controlUp = false;
    connect(control, &QTcpSocket::connected, this, [this] {
        m_controlUp = true;
        wake();
    });
    connect(control, &QTcpSocket::readyRead, this, [this, control] {
        m_reader.append(control->readAll());
        wake();
    });
    connect(control, &QTcpSocket::errorOccurred, this, [this, control] {
        if (!m_controlFailure.isEmpty())
            return;
        m_controlFailure = (m_controlUp ? QStringLiteral("500 Control connection closed. ")
                                        : QStringLiteral("500 ")) +
                           socketErrorText(*control);
        m_connected = false;
        wake();
    });
    if (!control->bind(local, 0)) {
        const QString text = QStringLiteral("500 ") + socketErrorText(*control);
        abort();
        return endStep(fail(text, 500));
    }
    control->connectToHost(m_lookup.address(), *port);
    if (!waitFor([this] { return m_controlUp || !m_controlFailure.isEmpty(); }))
        return endStep(false);
    if (!m_controlUp) {
        const QString text = m_controlFailure;
        abort();
        return endStep(fail(text, 500));
    }

    m_state = State::WaitingBanner;
    std::optional<Reply> banner;
    if (!waitFor([&] {
            if (!banner)
                banner = takeReply();
            return banner.has_value() || !m_controlFailure.isEmpty();
        }))
        return endStep(false);
    if (!banner) {
        const QString text = m_controlFailure;
        abort();
        return endStep(fail(text, 500));
    }
    if (!banner->ok) {
        failWithReply();
        const QString text = m_errorMessage;
        abort();
        return endStep(fail(text, banner->code));
    }
    m_connected = true;
    m_state = State::Connected;
    return endStep(login());
}

bool FtpClient::login()
{
    if (m_userName.isEmpty())
        return refuse("UserName empty");
    QByteArray user = "USER " + encode(m_userName);
    if (m_connectionType == ftpProxy) {
        user += '@' + encode(m_hostName);
        if (m_port.compare(QLatin1String("ftp"), Qt::CaseInsensitive) != 0 &&
            m_port.compare(QLatin1String("21"), Qt::CaseInsensitive) != 0)
            user += ':' + encode(m_port);
    }
    Reply reply;
    if (!command(user, {331, 230}, reply))
        return false;
    if (!reply.ok)
        return failWithReply();
    if (reply.code == 230)
        return true;
    if (m_passWord.isEmpty())
        return refuse("PassWord empty");
    if (!command("PASS " + encode(m_passWord), {230}, reply))
        return false;
    return reply.ok || failWithReply();
}

bool FtpClient::changeDirectory()
{
    StepWait wait(stepMilliseconds());
    if (!beginStep(wait))
        return false;
    if (m_hostDirName.isEmpty())
        return endStep(refuse("HostDirName emtpy"));
    Reply reply;
    if (!command("CWD " + encode(m_hostDirName), {200, 250, 257}, reply))
        return endStep(false);
    return endStep(reply.ok || failWithReply());
}

bool FtpClient::rawCommand()
{
    StepWait wait(stepMilliseconds());
    if (!beginStep(wait))
        return false;
    Reply reply;
    if (!command(encode(m_localFileName), {}, reply))
        return endStep(false);
    return endStep(reply.ok || failWithReply());
}

bool FtpClient::retrieve()
{
    StepWait wait(stepMilliseconds());
    if (!beginStep(wait))
        return false;
    if (!m_connected)
        return endStep(refuse("FTP component not connected"));
    m_dataFailure.clear();
    m_dataDone = false;
    m_received = 0;
    m_tooLarge = false;
    m_pasvLine.clear();

    const bool ok = [this] {
        if (!openDataConnection(m_pasvLine))
            return false;
        if (m_localFileName.isEmpty()) {
            closeData();
            return refuse("LocalFileName empty");
        }
        m_file = std::make_unique<ReplacingFile>(m_localFileName);
        if (!m_file->open()) {
            m_file.reset();
            closeData();
            return fail(QStringLiteral("Unable to open local file ") + m_localFileName, 550);
        }
        // Too large: the connection is dropped, as at a time-out, since the
        // server's late replies would be taken for those of the next step.
        const auto tooLarge = [this] {
            abort();
            return fail(QStringLiteral("550 ") + downloadTooLargeText(m_sizeLimit), 550);
        };
        if (m_passive && !connectPassiveData(m_pasvLine)) {
            closeData();
            return false;
        }
        const QByteArray retr =
            m_hostFileName.isEmpty() ? QByteArray("RETR") : "RETR " + encode(m_hostFileName);
        Reply first;
        if (!command(retr, retrieveStarted, first)) {
            closeData();
            return false;
        }
        if (m_tooLarge)
            return tooLarge();
        if (!first.ok) {
            closeData();
            return failWithReply();
        }
        m_okCodes = {125, 226, 250};
        m_state = State::WaitingResponse;
        std::optional<Reply> second;
        if (!waitFor([&] {
                if (!second)
                    second = takeReply();
                return (second && (m_dataDone || !second->ok)) || !m_controlFailure.isEmpty() ||
                       m_tooLarge;
            }))
            return false;
        if (m_tooLarge)
            return tooLarge();
        m_state = State::Connected;
        if (!second) {
            closeData();
            return fail(m_controlFailure, 500);
        }
        if (!second->ok) {
            closeData();
            return failWithReply();
        }
        closeData();
        if (!m_dataFailure.isEmpty())
            return fail(m_dataFailure, 550);
        return true;
    }();
    return endStep(ok);
}

bool FtpClient::openDataConnection(QByteArray& pasvLine)
{
    Reply reply;
    if (m_passive) {
        if (!command("PASV", {200, 227}, reply))
            return false;
        if (!reply.ok)
            return failWithReply();
        m_state = State::PasvReady;
        pasvLine = m_pasvLine;
        return true;
    }
    // The data connection may come from the server alone, to the address
    // the PORT command names.
    m_dataPeer = m_control->peerAddress();
    const bool loopback = m_dataPeer.toIPv4Address() == 0x7F000001u;
    m_listener = std::make_unique<QTcpServer>();
    if (!m_listener->listen(
            loopback ? QHostAddress(QHostAddress::LocalHost) : m_control->localAddress(), 0)) {
        const QString text = QStringLiteral("Unable to listen for the data connection, error #") +
                             QString::number(int(m_listener->serverError()));
        m_listener.reset();
        return fail(text, 550);
    }
    QTcpServer* listener = m_listener.get();
    connect(listener, &QTcpServer::newConnection, this, [this, listener] { acceptData(listener); });
    const QByteArray port =
        portCommand(m_control->localAddress().toIPv4Address(), listener->serverPort(), loopback);
    if (!command(port, {200, 227}, reply)) {
        closeData();
        return false;
    }
    if (!reply.ok) {
        closeData();
        return failWithReply();
    }
    return true;
}

bool FtpClient::connectPassiveData(const QByteArray& pasvLine)
{
    const std::optional<FtpDataAddress> address = parsePasvReply(pasvLine);
    if (!address) {
        // Without a 227 line, the reply that came instead tells what went wrong.
        const QByteArray shown = pasvLine.isEmpty() ? m_lastResponse : pasvLine;
        return fail(QStringLiteral("550 Malformed passive mode reply: ") +
                        TextCodec::cp1250().decode(shown),
                    550);
    }
    // Only the server serves data: a 227 naming another host would send
    // the connection there.
    const QHostAddress server = m_control->peerAddress();
    QHostAddress target(address->host);
    if (!sameHost(target, server)) {
        m_notices << QStringLiteral("Passive address %1 replaced by the server's address %2")
                         .arg(address->host, server.toString());
        target = server;
    }
    attachData(new QTcpSocket);
    QTcpSocket* data = m_data.get();
    if (!data->bind(QHostAddress(m_localAddr), 0)) {
        return fail(QStringLiteral("Unable to establish data connection, error #") +
                        QString::number(int(data->error())),
                    550);
    }
    data->connectToHost(target, address->port);
    if (!waitFor([&] { return data->state() == QAbstractSocket::ConnectedState || m_dataDone; }))
        return false;
    if (data->state() != QAbstractSocket::ConnectedState) {
        return fail(QStringLiteral("Unable to establish data connection, error #") +
                        QString::number(int(data->error())),
                    550);
    }
    return true;
}

void FtpClient::acceptData(QTcpServer* listener)
{
    while (QTcpSocket* incoming = listener->nextPendingConnection()) {
        const QHostAddress from = incoming->peerAddress();
        if (m_data || !sameHost(from, m_dataPeer)) {
            if (!m_data) {
                m_notices << QStringLiteral("Data connection from %1 refused: the server is %2")
                                 .arg(from.toString(), m_dataPeer.toString());
            }
            incoming->abort();
            incoming->deleteLater();
            continue;
        }
        listener->close();
        incoming->setParent(nullptr);
        attachData(incoming);
        readData();
        if (incoming->state() != QAbstractSocket::ConnectedState)
            dataClosed();
        return;
    }
}

void FtpClient::attachData(QTcpSocket* socket)
{
    m_data.reset(socket);
    connect(socket, &QTcpSocket::connected, this, &FtpClient::wake);
    connect(socket, &QTcpSocket::readyRead, this, &FtpClient::readData);
    connect(socket, &QTcpSocket::disconnected, this, &FtpClient::dataClosed);
    connect(socket, &QTcpSocket::errorOccurred, this,
            [this, socket](QAbstractSocket::SocketError e) {
                if (e == QAbstractSocket::RemoteHostClosedError)
                    return; // the normal end of a transfer; "disconnected" follows
                if (m_dataFailure.isEmpty()) {
                    m_dataFailure =
                        QStringLiteral("550 Data connection failed. ") + socketErrorText(*socket);
                }
                if (socket->state() == QAbstractSocket::UnconnectedState)
                    dataClosed();
            });
}

void FtpClient::readData()
{
    if (!m_data)
        return;
    const QByteArray block = m_data->readAll();
    if (block.isEmpty() || m_tooLarge)
        return;
    m_received += block.size();
    if (m_received > m_sizeLimit) {
        m_tooLarge = true;
        wake();
        return;
    }
    if (m_file && m_file->isOpen() && !m_file->write(block)) {
        if (m_dataFailure.isEmpty()) {
            m_dataFailure = QStringLiteral("550 Unable to write local file ") + m_localFileName +
                            QStringLiteral(": ") + m_file->errorString();
        }
        finishFile();
        m_data->abort();
    }
    if (m_wait)
        m_wait->restart();
    wake();
}

void FtpClient::dataClosed()
{
    if (m_dataDone)
        return;
    readData();
    finishFile();
    m_dataDone = true;
    wake();
}

void FtpClient::closeData()
{
    if (m_data) {
        m_data->disconnect(this);
        m_data->abort();
        m_data.reset();
    }
    if (m_listener) {
        m_listener->disconnect(this);
        m_listener->close();
        m_listener.reset();
    }
    finishFile();
}

void FtpClient::finishFile()
{
    // What has arrived stays, under the file's name, whatever ended the
    // transfer.
    if (m_file && m_file->isOpen() && !m_file->commit() && m_dataFailure.isEmpty()) {
        m_dataFailure = QStringLiteral("550 Unable to write local file ") + m_localFileName +
                        QStringLiteral(": ") + m_file->errorString();
    }
    m_file.reset();
}

void FtpClient::abort()
{
    m_state = State::Abort;
    finishFile();
    m_lookup.abort();
    if (m_control) {
        m_control->disconnect(this);
        m_control->abort();
        m_control.reset();
    }
    closeData();
    m_reader.clear();
    m_connected = false;
    m_state = State::Ready;
}

} // namespace oz
