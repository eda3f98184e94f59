// The MIME splitter, on a message as the POP3 client spools it.
#include "update/MailMessage.h"
#include "update/Pop3Reply.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView spooled(reinterpret_cast<const char*>(data), qsizetype(size));
    const oz::MailMessage m = oz::MailMessage::parse(oz::pop3MessageLines(spooled));
    for (const oz::MailAttachment& a : m.attachments) {
        // Whatever the mail says, a name stays a bare file name.
        const QString& n = a.fileName;
        if (n.isEmpty() || n == QLatin1String(".") || n == QLatin1String("..") ||
            n.contains(u'/') || n.contains(u'\\') || n.contains(u':') || n.contains(QChar(0)))
            abort();
    }
    return 0;
}
