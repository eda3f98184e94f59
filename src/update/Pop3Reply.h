#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace oz {

// One status line of a POP3 server as the fetch session reads it.
struct Pop3Reply
{
    QByteArray status; // the first four characters, trimmed: "+OK" or "-ERR"
    QByteArray text;   // from the fifth character to the line end, trimmed
    bool failed() const { return status == "-ERR"; }
};

Pop3Reply parsePop3Reply(QByteArrayView line);

// The message count of a STAT reply text: its first number once "(", ")",
// "{" and "}" are removed; 0 when it has none.
int pop3StatCount(QByteArrayView text);

// The second number of a reply text ("LIST n" gives "n size"); fallback
// when there is none.
qint64 pop3SecondNumber(QByteArrayView text, qint64 fallback);

// The second token of a reply text ("UIDL n" gives "n uid").
QByteArray pop3SecondToken(QByteArrayView text);

// The delete session's view of a reply line: the text up to the first blank.
QByteArray pop3FirstToken(QByteArrayView line);

// Watches a multi-line POP3 response for its end, CR LF "." CR LF, across
// the receives it arrives in. The status line's CR LF counts as the start of
// the sequence, so an empty response ends at once.
class Pop3MultilineEnd
{
public:
    // Position in chunk just after the final CR LF, or -1 when the end has
    // not come yet.
    qsizetype feed(QByteArrayView chunk);

private:
    int m_matched = 2; // bytes of "\r\n.\r\n" matched so far
};

// The lines of a spooled multi-line response (status line dropped), cut at
// CR LF, LF or a lone CR, the final "." dropped and the leading "." of
// stuffed lines removed. The views point into data.
QList<QByteArrayView> pop3MessageLines(QByteArrayView data);

} // namespace oz
