// Taking one spooled POP3 message apart, timed, with the peak memory.
//   bench_mime SPOOL_FILE
// Prints "seconds peak_rss_kb attachments attachment_bytes".
#include "update/MailMessage.h"
#include "update/Pop3Reply.h"

#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    // No argument exits with 2; an unreadable file exits with 1, printing nothing.
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_mime SPOOL_FILE\n");
        return 2;
    }
    // The timer starts before the file is opened, so the seconds include reading the spool file as
    // well as parsing it.
    QElapsedTimer timer;
    timer.start();
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray data = file.readAll();
    const oz::MailMessage m = oz::MailMessage::parse(oz::pop3MessageLines(data));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    qint64 bytes = 0;
    for (const oz::MailAttachment& a : m.attachments)
        bytes += a.content.size();
    rusage usage{};
    // ru_maxrss is the peak resident size of this whole process, in kilobytes on Linux, so it
    // covers the raw file data and the parsed message together.
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.3f %ld %lld %lld\n", seconds, usage.ru_maxrss,
                static_cast<long long>(m.attachments.size()), static_cast<long long>(bytes));
    return 0;
}
