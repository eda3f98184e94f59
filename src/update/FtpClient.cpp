/*
 * Provides a blocking FTP client that connects and logs in, changes directory, sends raw commands
 * and retrieves one file into a local file. Each public step opens with beginStep, which refuses
 * unless the client is idle and starts one time limit for the whole step, and closes with endStep,
 * which sets the state back to Ready. Commands go out as single cp1250-encoded lines, and
 * awaitReply reads one reply and judges its code against the step's accepted codes. A step that is
 * not attempted sets m_refusal, while a failed one sets an error text and status code. Time-outs,
 * lost connections and oversized downloads also drop the connection.
 */
#include "update/FtpClient.h"

#include "platform/ServicePort.h"
#include "platform/TextCodec.h"
#include "update/DownloadLimit.h"
#include "update/FtpReply.h"

namespace oz {

namespace {

// These codes count as the start of a transfer after RETR; 125 also appears in the list of ending
// codes.
const QList<int> retrieveStarted = {125, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159};
const QList<int> retrieveEnded = {125, 226, 250};

} // namespace

FtpClient::FtpClient(QObject* parent)
    : QObject(parent), m_sizeLimit(defaultDownloadLimit()),
      m_control(0, LineConnection::Deadline::PerStep), m_data(m_control, m_notices)
{}

FtpClient::~FtpClient()
{
    // Destruction closes both connections through abort.
    abort();
}

bool FtpClient::setConnectionType(ConnectionType v)
{
    if (isConnected()) {
        m_refusal = QStringLiteral("FTP component already connected");
        return false;
    }
    m_connectionType = v;
    // Proxy connections always use passive mode; switching away from proxy leaves m_passive as it
    // was.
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

bool FtpClient::beginStep()
{
    m_refusal.clear();
    // Only Ready and InternalReady admit a new step; a refused step leaves the previous step's
    // error message and notices untouched.
    if (m_state != State::Ready && m_state != State::InternalReady)
        return refuse("FTP component not ready");
    m_errorMessage.clear();
    m_notices.clear();
    // The whole step has the time limit; only data arriving moves it on.
    m_control.startDeadline(stepMilliseconds());
    return true;
}

bool FtpClient::endStep(bool ok)
{
    // Between steps the client takes new steps, connected or not.
    m_state = State::Ready;
    return ok;
}

bool FtpClient::refuse(const char* why)
{
    // A refusal records why a step was not attempted and leaves m_errorMessage and m_statusCode as
    // they were.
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
    // The server's last reply line, decoded from cp1250, becomes the error text, with the last
    // code read.
    return fail(TextCodec::cp1250().decode(m_lastResponse), m_statusCode);
}

bool FtpClient::timedOut()
{
    abort();
    return fail(QStringLiteral("426 Timeout"), 426);
}

bool FtpClient::tooLarge()
{
    // The connection is dropped, as at a time-out, since the server's late
    // replies would be taken for those of the next step.
    abort();
    return fail(QStringLiteral("550 ") + downloadTooLargeText(m_sizeLimit), 550);
}

bool FtpClient::controlFailed()
{
    // A time-out is reported as 426, whatever state the client was in.
    if (m_control.failure() == LineConnection::Failure::TimedOut)
        return timedOut();
    QString text;
    // A lookup failure supplies its own text and number; otherwise the socket's error is used if
    // there is one, and the text may stay empty.
    if (m_control.failure() == LineConnection::Failure::Lookup)
        text = ftpSocketErrorText(m_control.lookupErrorText(), m_control.lookupErrorNumber());
    else if (!m_control.socketErrorString().isEmpty())
        text = ftpSocketErrorText(m_control.socketErrorString(), int(m_control.socketError()));
    // Connected once: the connection is lost.
    if (m_state != State::DnsLookup)
        text = QStringLiteral("Control connection closed.") +
               (text.isEmpty() ? QString() : u' ' + text);
    abort();
    // Example: a reset after login gives "500 Control connection closed." followed by the socket's
    // text.
    return fail(QStringLiteral("500 ") + text, 500);
}

bool FtpClient::awaitReply(const QList<int>& okCodes, Reply& reply)
{
    // A fresh reader is made for each reply, using the line ending chosen when connecting.
    FtpReplyReader reader(m_lineEnd);
    FtpReplyReader::Result result = FtpReplyReader::Result::NeedMore;
    const LineConnection::Read read =
        m_control.read([&](QByteArrayView received, qsizetype& consumed) {
            result = reader.feed(received, consumed);
            // Reading stops at a complete reply or an overlong line, or as soon as the data
            // channel passes its limit, so an oversized retrieval does not wait for a reply.
            return result != FtpReplyReader::Result::NeedMore || m_data.tooLarge();
        });
    // A retrieval past its limit stops at once; its caller tells so.
    if (m_data.tooLarge())
        return false;
    if (read != LineConnection::Read::Done)
        return controlFailed();
    if (result == FtpReplyReader::Result::LineTooLong) {
        abort();
        return fail(
            QStringLiteral("500 Reply line longer than %1 bytes").arg(FtpReplyReader::maxLineBytes),
            500);
    }
    m_lastResponse = reader.lastLine();
    m_statusCode = reader.code();
    // In passive mode the 227 line is kept so that connectPassiveData can parse the data address
    // from it.
    if (m_passive && reader.code() == 227)
        m_pasvLine = m_lastResponse;
    reply.code = reader.code();
    reply.ok =
        m_state == State::WaitingBanner ? reply.code == 220 : ftpReplySucceeds(reply.code, okCodes);
    return true;
}

bool FtpClient::command(const QByteArray& line, const QList<int>& okCodes, Reply& reply)
{
    if (!isConnected())
        return refuse("FTP component not connected");
    // A name with a line break in it would smuggle a second command in.
    if (line.contains('\r') || line.contains('\n'))
        return refuse("FTP command contains a line break");
    // WaitingResponse lasts until the reply is read; after a failure, endStep or abort resets the
    // state.
    m_state = State::WaitingResponse;
    m_control.sendLine(line);
    if (!awaitReply(okCodes, reply))
        return false;
    m_state = State::Connected;
    return true;
}

bool FtpClient::connectAndLogin()
{
    if (!beginStep())
        return false;
    if (isConnected())
        return endStep(refuse("FTP component already connected"));

    // Through a proxy, the connection goes to the proxy server, and to the proxy port unless that
    // is empty; the real host is named in the USER line instead.
    const bool viaProxy = m_connectionType == ftpProxy;
    const QString host = viaProxy ? m_proxyServer : m_hostName;
    const QString portText = viaProxy && !m_proxyPort.isEmpty() ? m_proxyPort : m_port;
    m_state = State::DnsLookup;
    if (!m_control.lookUp(host))
        return endStep(controlFailed());
    // A port text that servicePort cannot resolve fails the step with 500 before any connection is
    // made.
    const std::optional<quint16> port = servicePort(portText);
    if (!port) {
        return endStep(
            fail(QStringLiteral("500 SocketError: Invalid port \"%1\"").arg(portText), 500));
    }
    // Text that does not parse as an address gives a null QHostAddress, which fails the step.
    const QHostAddress local(m_localAddr);
    if (local.isNull()) {
        return endStep(fail(
            QStringLiteral("500 SocketError: Invalid local address \"%1\"").arg(m_localAddr), 500));
    }
    // With ftpAcceptLF, replies may end in a bare LF; this choice holds for the whole connection.
    m_lineEnd = (m_options & ftpAcceptLF) ? LineEnd::Lf : LineEnd::CrLf;
    if (!m_control.connectTo(*port, local))
        return endStep(controlFailed());

    m_state = State::WaitingBanner;
    Reply banner;
    if (!awaitReply({}, banner))
        return endStep(false);
    // Any banner other than 220 drops the connection and reports the server's line with its code.
    if (!banner.ok) {
        const QString text = TextCodec::cp1250().decode(m_lastResponse);
        abort();
        return endStep(fail(text, banner.code));
    }
    // m_connected is set only after a good banner; a failed login leaves the connection open.
    m_connected = true;
    m_state = State::Connected;
    return endStep(login());
}

bool FtpClient::login()
{
    if (m_userName.isEmpty())
        return refuse("UserName empty");
    // Through a proxy, the USER line becomes user@host, plus :port unless the port is "ftp" or
    // "21"; for example, port 2121 sends "USER user@host:2121".
    QByteArray user = "USER " + encode(m_userName);
    if (m_connectionType == ftpProxy) {
        user += '@' + encode(m_hostName);
        if (m_port.compare(QLatin1String("ftp"), Qt::CaseInsensitive) != 0 &&
            m_port.compare(QLatin1String("21"), Qt::CaseInsensitive) != 0)
            user += ':' + encode(m_port);
    }
    Reply reply;
    // 331 asks for a password, and 230 means logged in without one, which ends the login.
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
    // After PASS, only 230 succeeds; anything else reports the server's line.
    return reply.ok || failWithReply();
}

bool FtpClient::changeDirectory()
{
    if (!beginStep())
        return false;
    if (m_hostDirName.isEmpty())
        return endStep(refuse("HostDirName emtpy"));
    Reply reply;
    // 200, 250 and 257 are all taken as a successful change of directory.
    if (!command("CWD " + encode(m_hostDirName), {200, 250, 257}, reply))
        return endStep(false);
    return endStep(reply.ok || failWithReply());
}

bool FtpClient::rawCommand(const QString& text)
{
    if (!beginStep())
        return false;
    Reply reply;
    // Raw commands pass an empty code list, leaving the judgement to ftpReplySucceeds alone.
    if (!command(encode(text), {}, reply))
        return endStep(false);
    return endStep(reply.ok || failWithReply());
}

bool FtpClient::retrieve()
{
    if (!beginStep())
        return false;
    if (!isConnected())
        return endStep(refuse("FTP component not connected"));
    // Before each retrieval the data channel is reset with the size limit and the old 227 line is
    // cleared, so a stale passive address is never reused.
    m_data.begin(m_sizeLimit);
    m_pasvLine.clear();
    return endStep(transfer());
}

bool FtpClient::transfer()
{
    // The order is: PASV or PORT, then opening the local file, then in passive mode the data
    // connection, and only then RETR.
    if (!requestDataConnection())
        return false;
    if (m_localFileName.isEmpty()) {
        m_data.close();
        return refuse("LocalFileName empty");
    }
    if (!m_data.openFile(m_localFileName)) {
        m_data.close();
        return fail(QStringLiteral("Unable to open local file ") + m_localFileName, 550);
    }
    if (m_passive && !connectPassiveData()) {
        m_data.close();
        return false;
    }
    // An empty host file name sends a bare RETR.
    const QByteArray retr =
        m_hostFileName.isEmpty() ? QByteArray("RETR") : "RETR " + encode(m_hostFileName);
    Reply reply;
    const bool started = command(retr, retrieveStarted, reply);
    // The limit is checked before the command's result, because awaitReply returns false early
    // once the data passes the limit.
    if (m_data.tooLarge())
        return tooLarge();
    if (!started) {
        m_data.close();
        return false;
    }
    if (!reply.ok) {
        m_data.close();
        return failWithReply();
    }
    // After the start reply, the client waits for a second reply that ends the transfer.
    m_state = State::WaitingResponse;
    if (!awaitReply(retrieveEnded, reply)) {
        if (m_data.tooLarge())
            return tooLarge();
        m_data.close();
        return false;
    }
    // The reply may come before the last data; the file is complete once
    // the server has closed the data connection.
    if (reply.ok && !m_control.waitFor([this] {
            return m_data.done() || m_data.tooLarge() || !m_control.isOpen();
        }))
        return timedOut();
    if (m_data.tooLarge())
        return tooLarge();
    m_state = State::Connected;
    m_data.close();
    if (!reply.ok)
        return failWithReply();
    // A data-channel failure is reported with 550, even after a good ending reply.
    if (!m_data.failure().isEmpty())
        return fail(m_data.failure(), 550);
    return true;
}

bool FtpClient::requestDataConnection()
{
    Reply reply;
    if (m_passive) {
        if (!command("PASV", {200, 227}, reply))
            return false;
        if (!reply.ok)
            return failWithReply();
        m_state = State::PasvReady;
        return true;
    }
    // In active mode the data channel listens and returns the PORT line to send; an empty line
    // means it could not listen.
    const QByteArray port = m_data.listen();
    if (port.isEmpty())
        return fail(m_data.error(), 550);
    const bool replied = command(port, {200, 227}, reply);
    if (replied && reply.ok)
        return true;
    m_data.close();
    // If the command failed locally, its own refusal or error stands; only a server reply is
    // reported through failWithReply.
    return replied ? failWithReply() : false;
}

bool FtpClient::connectPassiveData()
{
    const std::optional<FtpDataAddress> address = parsePasvReply(m_pasvLine);
    if (!address) {
        // Without a 227 line, the reply that came instead tells what went wrong.
        const QByteArray shown = m_pasvLine.isEmpty() ? m_lastResponse : m_pasvLine;
        return fail(QStringLiteral("550 Malformed passive mode reply: ") +
                        TextCodec::cp1250().decode(shown),
                    550);
    }
    if (m_data.connectTo(QHostAddress(m_localAddr), address->host, address->port))
        return true;
    // A time-out on the data connection is handled like a control time-out and drops the
    // connection.
    return m_data.timedOut() ? timedOut() : fail(m_data.error(), 550);
}

void FtpClient::abort()
{
    // The state passes through Abort while the connections close, then ends at Ready so that the
    // next step is accepted.
    m_state = State::Abort;
    m_data.close();
    m_control.close();
    m_connected = false;
    m_state = State::Ready;
}

} // namespace oz
