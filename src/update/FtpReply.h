#pragma once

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

// The PORT command for a listening port. The loopback form keeps a server
// that sees us as 127.0.0.1 from being sent elsewhere.
QByteArray portCommand(quint32 localIpv4, quint16 port, bool serverIsLoopback);

} // namespace oz
