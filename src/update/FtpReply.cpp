/*
 * Provides the text-level pieces of the FTP control connection. These are telling a reply's final
 * line from its continuation lines, collecting a multi-line reply, judging a code as success,
 * reading the address of a 227 reply, and writing PORT commands and socket error texts.
 */
#include "update/FtpReply.h"

namespace oz {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

FtpReplyLine classifyFtpReplyLine(QByteArrayView line)
{
    FtpReplyLine result;
    // Such a line continues the reply, and its code stays 0.
    if (line.isEmpty() || !isDigit(line[0]))
        return result;
    qsizetype i = 0;
    int code = 0;
    // "226 Transfer complete" yields code 226 followed by a space, so the line is final.
    // "230-Welcome" stops at the "-" and is a continuation line. A line of digits alone is final.
    while (i < line.size() && isDigit(line[i])) {
        // A reply code has three digits; anything longer only has to stay
        // far from overflow.
        if (code < 100000000)
            code = code * 10 + (line[i] - '0');
        ++i;
    }
    if (i < line.size() && line[i] == '-')
        return result;
    result.final = true;
    result.code = code;
    return result;
}

FtpReplyReader::Result FtpReplyReader::feed(QByteArrayView buffer, qsizetype& consumed)
{
    consumed = 0;
    // m_complete persists after the final line, so a reader serves one reply. Later calls return
    // Complete and consume nothing.
    while (!m_complete) {
        const LineScan scan = scanLine(buffer.sliced(consumed), maxLineBytes, m_end);
        if (scan.status == LineScan::NeedMore)
            return Result::NeedMore;
        if (scan.status == LineScan::TooLong)
            return Result::LineTooLong;
        consumed += scan.consumed;
        // Continuation lines update m_lastLine too, so the final line is left here only once
        // Complete.
        m_lastLine = trimLineEnd(scan.line).toByteArray();
        const FtpReplyLine line = classifyFtpReplyLine(m_lastLine);
        m_complete = line.final;
        m_code = line.code;
    }
    return Result::Complete;
}

bool ftpReplySucceeds(int code, const QList<int>& okCodes)
{
    if (okCodes.isEmpty())
        return code < 500;
    return okCodes.contains(code);
}

std::optional<FtpDataAddress> parsePasvReply(QByteArrayView line)
{
    const qsizetype open = line.indexOf('(');
    if (open < 0)
        return std::nullopt;
    qsizetype i = open + 1;
    int numbers[6] = {};
    for (int n = 0; n < 6; ++n) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        const qsizetype start = i;
        int value = 0;
        // Each number takes one to three digits and must be at most 255. A fourth digit, a missing
        // number or a missing comma rejects the reply.
        while (i < line.size() && isDigit(line[i]) && i - start < 3) {
            value = value * 10 + (line[i] - '0');
            ++i;
        }
        if (i == start || value > 255 || (i < line.size() && isDigit(line[i])))
            return std::nullopt;
        numbers[n] = value;
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (n < 5) {
            if (i >= line.size() || line[i] != ',')
                return std::nullopt;
            ++i;
        }
    }
    FtpDataAddress address;
    address.host = QStringLiteral("%1.%2.%3.%4")
                       .arg(numbers[0])
                       .arg(numbers[1])
                       .arg(numbers[2])
                       .arg(numbers[3]);
    address.port = quint16(numbers[4] * 256 + numbers[5]);
    return address;
}

QString ftpSocketErrorText(const QString& text, int number)
{
    return text + QStringLiteral(" (Winsock error #") + QString::number(number) + u')';
}

QByteArray portCommand(quint32 localIpv4, quint16 port, bool serverIsLoopback)
{
    const quint32 a = serverIsLoopback ? 0x7F000001u : localIpv4;
    return QByteArrayLiteral("PORT ") + QByteArray::number(a >> 24) + ',' +
           QByteArray::number((a >> 16) & 0xFF) + ',' + QByteArray::number((a >> 8) & 0xFF) + ',' +
           QByteArray::number(a & 0xFF) + ',' + QByteArray::number(port >> 8) + ',' +
           QByteArray::number(port & 0xFF);
}

} // namespace oz
