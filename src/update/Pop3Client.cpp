/*
 * Runs one POP3 fetch session over a LineConnection: connectToServer reads the greeting, login
 * sends USER and PASS, readMessageCount sends STAT and LAST, retrieveAll fetches each message with
 * LIST, UIDL and RETR, and quit ends it. Every command goes through command(), which sends nothing
 * once the connection is closed, so after drop() the later steps return empty results without
 * reaching the server. Reply lines and connection errors alike land in m_lastReply.
 */
#include "update/Pop3Client.h"

#include "platform/TextCodec.h"
#include "update/DownloadLimit.h"
#include "update/LineConnection.h"

#include <QDir>
#include <QTemporaryFile>

namespace oz {

namespace {

// Status lines are short; this leaves room for chatty servers.
constexpr qsizetype maxReplyBytes = 4096;

} // namespace

Pop3Client::Pop3Client() : m_sizeLimit(defaultDownloadLimit()) {}
Pop3Client::~Pop3Client() = default;

void Pop3Client::setPort(const QString& port)
{
    bool ok = false;
    const uint n = port.trimmed().toUInt(&ok);
    // Anything but a whole number from 1 to 65535 falls back to 110: "995" gives 995, while "0",
    // "70000", "pop" or an empty text give the default.
    m_port = ok && n > 0 && n <= 0xFFFF ? quint16(n) : quint16(defaultPort);
}

bool Pop3Client::isConnected() const
{
    return m_connection && m_connection->isOpen();
}

void Pop3Client::drop()
{
    // The LineConnection object is kept but closed, so isConnected() turns false and command()
    // refuses every later line.
    m_state = State::NotConnected;
    if (m_connection)
        m_connection->close();
}

bool Pop3Client::connectToServer()
{
    m_connection = std::make_unique<LineConnection>(
        m_timeoutMs, LineConnection::Deadline::SinceLastByte, maxReplyBytes);
    if (!m_connection->open(m_host, m_port)) {
        m_lastReply = m_connection->errorText();
        return false;
    }
    const std::optional<QByteArray> greeting = m_connection->readLine();
    if (!greeting) {
        m_lastReply = m_connection->errorText();
        return false;
    }
    m_lastReply = TextCodec::cp1250().decode(*greeting);
    m_state = State::Authorization;
    return true;
}

std::optional<Pop3Reply> Pop3Client::command(const QByteArray& line)
{
    // A -ERR reply is still returned; only a closed connection or a failed read give nullopt, the
    // latter with its error text in m_lastReply.
    if (!isConnected())
        return std::nullopt;
    m_connection->sendLine(line);
    const std::optional<QByteArray> answer = m_connection->readLine();
    if (!answer) {
        m_lastReply = m_connection->errorText();
        return std::nullopt;
    }
    m_lastReply = TextCodec::cp1250().decode(*answer);
    return parsePop3Reply(*answer);
}

bool Pop3Client::login()
{
    const TextCodec& codec = TextCodec::cp1250();
    std::optional<Pop3Reply> reply = command("USER " + codec.encode(m_userName));
    // PASS is sent only after USER is accepted; a refusal of either drops the connection, so the
    // following steps do nothing.
    if (reply && !reply->failed())
        reply = command("PASS " + codec.encode(m_passWord));
    if (reply && !reply->failed()) {
        m_state = State::Transaction;
        return true;
    }
    drop();
    return false;
}

int Pop3Client::readMessageCount()
{
    // Reset first so a refused STAT leaves the count at 0 and retrieveAll() fetches nothing.
    m_count = 0;
    const std::optional<Pop3Reply> stat = command("STAT");
    if (!stat || stat->failed()) {
        drop();
        return 0;
    }
    m_count = pop3StatCount(stat->text);
    // LAST is optional; a refusal only means the server does not offer it.
    if (const std::optional<Pop3Reply> last = command("LAST"); last && !last->failed())
        m_seen = pop3StatCount(last->text);
    return m_count;
}

void Pop3Client::retrieveAll()
{
    m_messages.clear();
    // Every number from 1 to the count gets an entry, so message n sits at index n - 1 whether or
    // not it was fetched.
    for (int n = 1; n <= m_count; ++n) {
        if (!isConnected()) {
            // The connection is gone: the rest stay empty, and nothing more
            // is asked of the server.
            Pop3Message empty;
            empty.number = n;
            m_messages.append(empty);
            continue;
        }
        m_messages.append(retrieve(n));
    }
}

Pop3Message Pop3Client::retrieve(int number)
{
    Pop3Message message;
    message.number = number;
    const QByteArray n = QByteArray::number(number);
    // The expected size served the original progress display only.
    if (!command("LIST " + n))
        return message;
    // The UIDL names the message for the later delete session, so that a
    // message arriving in between is never taken for it.
    if (const std::optional<Pop3Reply> uidl = command("UIDL " + n); uidl && !uidl->failed())
        message.uid = pop3SecondToken(uidl->text);
    // A refused or unanswered RETR drops the connection, so retrieveAll fills the remaining
    // numbers with empty entries.
    const std::optional<Pop3Reply> retr = command("RETR " + n);
    if (!retr || retr->failed()) {
        drop();
        return message;
    }
    // The body is spooled to a temporary file that QTemporaryFile removes when this function
    // returns; it is read back whole for parsing.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/oznamky-pop3-XXXXXX"));
    if (!file.open() || !spool(file)) {
        drop();
        return message;
    }
    file.seek(0);
    const QByteArray data = file.readAll();
    file.close();
    message.mail = MailMessage::parse(pop3MessageLines(data));
    message.retrieved = true;
    return message;
}

bool Pop3Client::spool(QIODevice& file)
{
    Pop3MultilineEnd end;
    bool written = true;
    bool tooLarge = false;
    qint64 spooled = 0;
    const LineConnection::Read read =
        m_connection->read([&](QByteArrayView received, qsizetype& consumed) {
            // feed() gives the offset just past CR LF "." CR LF within this chunk, or -1; bytes
            // after that end are not consumed.
            const qsizetype stop = end.feed(received);
            const QByteArrayView part = stop < 0 ? received : received.first(stop);
            spooled += part.size();
            // The count includes the terminator: with a 1000-byte limit, chunks of 600 and 600
            // reach 1200 at the second and stop the read with nothing more written.
            if (spooled > m_sizeLimit) {
                tooLarge = true;
                return true;
            }
            if (file.write(part.data(), part.size()) != part.size()) {
                written = false;
                return true;
            }
            consumed = part.size();
            return stop >= 0;
        });
    // Any result other than Done counts as a connection failure and keeps its error text; a size
    // overrun then replaces it.
    const bool ended = read == LineConnection::Read::Done;
    if (!ended)
        m_lastReply = m_connection->errorText();
    if (tooLarge)
        m_lastReply = downloadTooLargeText(m_sizeLimit);
    return ended && written && !tooLarge;
}

void Pop3Client::quit()
{
    if (!isConnected())
        return;
    command("QUIT");
    drop();
}

} // namespace oz
