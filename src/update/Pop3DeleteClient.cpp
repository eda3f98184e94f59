/*
 * Runs the POP3 session that deletes messages: connectAndLogin comes first, then uidOf and
 * deleteMessage by number, then quit. Every exchange throws Error on a closed connection, a failed
 * read or a refused step, so any failure ends the caller's sequence at once.
 */
#include "update/Pop3DeleteClient.h"

#include "platform/Error.h"
#include "platform/TextCodec.h"
#include "update/LineConnection.h"
#include "update/Pop3Reply.h"

namespace oz {

namespace {

const char* const authenticationFailed = "Authentication failed";

QString text(const QByteArray& line)
{
    return TextCodec::cp1250().decode(line);
}

bool isOk(const QByteArray& line)
{
    // A reply counts as accepted when its first token contains "+OK".
    return pop3FirstToken(line).contains("+OK");
}

} // namespace

Pop3DeleteClient::Pop3DeleteClient() = default;
Pop3DeleteClient::~Pop3DeleteClient() = default;

QByteArray Pop3DeleteClient::exchange(const QByteArray& line)
{
    if (!m_connection || !m_connection->isOpen())
        throw Error(QStringLiteral("POP3 connection is closed"));
    m_connection->sendLine(line);
    const std::optional<QByteArray> reply = m_connection->readLine();
    if (!reply)
        throw Error(m_connection->errorText());
    return *reply;
}

void Pop3DeleteClient::connectAndLogin()
{
    // Empty credentials are refused with the same text as a rejected login, before any connection
    // is made.
    if (m_userName.isEmpty() || m_passWord.isEmpty())
        throw Error(QString::fromLatin1(authenticationFailed));
    if (m_port <= 0 || m_port > 0xFFFF)
        throw Error(QStringLiteral("'%1' is not a valid port").arg(m_port));
    m_connection = std::make_unique<LineConnection>(m_timeoutMs);
    if (!m_connection->open(m_host, quint16(m_port)))
        throw Error(m_connection->errorText());
    const std::optional<QByteArray> greeting = m_connection->readLine();
    if (!greeting)
        throw Error(m_connection->errorText());
    if (!isOk(*greeting))
        throw Error(text(*greeting));
    const TextCodec& codec = TextCodec::cp1250();
    // PASS is sent only when USER was accepted; either refusal reports "Authentication failed"
    // rather than the server's text.
    if (!isOk(exchange("USER " + codec.encode(m_userName))) ||
        !isOk(exchange("PASS " + codec.encode(m_passWord))))
        throw Error(QString::fromLatin1(authenticationFailed));
    const QByteArray stat = exchange("STAT");
    if (!isOk(stat))
        throw Error(text(stat));
    // The count comes from the full line's second token: "+OK 3 900" gives 3.
    m_count = pop3StatCount(pop3SecondToken(stat));
}

QByteArray Pop3DeleteClient::uidOf(int n)
{
    const QByteArray reply = exchange("UIDL " + QByteArray::number(n));
    // A refused UIDL gives an empty uid; otherwise the text after the first blank is split again,
    // so "+OK 2 abc" gives "abc".
    if (!isOk(reply))
        return QByteArray();
    // "+OK n uid"
    return pop3SecondToken(reply.mid(reply.indexOf(' ') + 1));
}

void Pop3DeleteClient::deleteMessage(int n)
{
    const QByteArray reply = exchange("DELE " + QByteArray::number(n));
    // Only a reply whose first token is exactly "-ERR" throws; any other reply is taken as done.
    if (pop3FirstToken(reply) == "-ERR")
        throw Error(text(reply));
}

void Pop3DeleteClient::quit()
{
    const QByteArray reply = exchange("QUIT");
    // The connection closes before the reply is judged, so it is closed even when quit throws.
    m_connection->close();
    if (!isOk(reply))
        throw Error(text(reply));
}

} // namespace oz
