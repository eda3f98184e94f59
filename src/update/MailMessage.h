#pragma once

#include "update/MailDecoding.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace oz {

struct MailAttachment
{
    QString fileName; // safe as a bare file name: no separators, never empty, "." or ".."
    QByteArray contentType;
    QByteArray content; // decoded
};

// One mail message taken apart into its subject and attachments.
struct MailMessage
{
    QList<QByteArray> header; // the header block as received
    QString subject;          // encoded words decoded, cut at the first ";"
    QList<MailAttachment> attachments;

    // lines: the message without line ends, as a POP3 server sends it once
    // unstuffed.
    static MailMessage parse(LineSpan lines);
};

// The text of a header field after its name (which includes the colon),
// with its continuation lines appended; empty when the header has none.
QByteArray headerField(LineSpan header, QByteArrayView name);

// A field's value: trimmed and cut at the first ";".
QByteArray headerValue(QByteArrayView field);

// The value of a "name=value" parameter of a field, unquoted and trimmed;
// empty when the field has none.
QByteArray headerParameter(QByteArrayView field, QByteArrayView name);

// A parameter as text: the plain "name=value" with its encoded words
// decoded, or when that is empty the RFC 2231 form ("name*=charset'lang'%xx"
// or the sections "name*0*=", "name*1*=", ..., "name*0=", ...) decoded in its
// character set; empty when the field has neither.
QString headerParameterText(QByteArrayView field, QByteArrayView name);

// A name fit to be a bare file name: \ / : * ? " < > | and control
// characters (C0, DEL and C1) removed.
QString safeFileName(const QString& name);

} // namespace oz
