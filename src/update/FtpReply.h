#pragma once

#include "update/LineReader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

namespace oz {

// What one line of an FTP control connection means for the reply being read.
struct FtpReplyLine
{
    bool final = false; // the line ends the reply
    int code = 0;       // its leading number when final
};

// A line that does not begin with a digit, or whose leading number is
// followed by "-", continues the reply; any other line ends it.
FtpReplyLine classifyFtpReplyLine(QByteArrayView line);

// Reads one reply of an FTP control connection from a buffer the caller
// owns: each call consumes whole lines only, continuation lines as they
// come, so the caller drops the consumed bytes and calls again with what is
// left plus whatever arrives next. Bytes after the final line belong to the
// next reply.
class FtpReplyReader
{
public:
    enum class Result {
        NeedMore,    // the final line has not come yet
        Complete,    // the final line was the last one consumed
        LineTooLong, // no line end within maxLineBytes; the connection is unusable
    };
    // A line with its line end.
    static constexpr qsizetype maxLineBytes = 4096;

    explicit FtpReplyReader(LineEnd end = LineEnd::Lf) : m_end(end) {}
    Result feed(QByteArrayView buffer, qsizetype& consumed);
    // The final line's code once Complete.
    int code() const { return m_code; }
    // The last line consumed, without its line end.
    const QByteArray& lastLine() const { return m_lastLine; }

private:
    LineEnd m_end;
    int m_code = 0;
    bool m_complete = false;
    QByteArray m_lastLine;
};

// Whether a final reply code counts as success for a command whose success
// codes are okCodes; with no list every code below 500 does.
bool ftpReplySucceeds(int code, const QList<int>& okCodes);

// Address and port of a passive data connection.
struct FtpDataAddress
{
    QString host; // dotted IPv4 text
    quint16 port = 0;
};

// Reads the six numbers after the first "(" of a 227 reply. Nothing when
// the "(" is missing or the numbers are not six bytes separated by commas.
std::optional<FtpDataAddress> parsePasvReply(QByteArrayView line);

// A socket error as the status texts carry it: "<text> (Winsock error #<n>)".
QString ftpSocketErrorText(const QString& text, int number);

// The PORT command for a listening port. The loopback form keeps a server
// that sees us as 127.0.0.1 from being sent elsewhere.
QByteArray portCommand(quint32 localIpv4, quint16 port, bool serverIsLoopback);

} // namespace oz
