// Taking apart a message with a 20 MB Base64 attachment: our MIME splitter
// beside Python's email package, time and peak memory of each. Each side
// runs in a process of its own, so that its peak memory is its own.
//   bench_mime                 the comparison
//   bench_mime --parse SPOOL   one run of ours: "seconds peak_kb attachments bytes"
//   bench_mime --make EML SPOOL   writes the message, plain and as spooled
#include "update/MailMessage.h"
#include "update/Pop3Reply.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace {

const int kRounds = 3;

long peakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int parseOnce(const char* path)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray data = file.readAll();
    const oz::MailMessage m = oz::MailMessage::parse(oz::pop3MessageLines(data));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    qint64 bytes = 0;
    for (const oz::MailAttachment& a : m.attachments)
        bytes += a.content.size();
    std::printf("%.3f %ld %lld %lld\n", seconds, peakKb(),
                static_cast<long long>(m.attachments.size()), static_cast<long long>(bytes));
    return 0;
}

int makeMessage(const QString& eml, const QString& spool)
{
    QByteArray payload(20 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(payload.data()),
                                          payload.size() / 4);
    const QByteArray b64 = payload.toBase64();
    QByteArray message =
        "From: vorna@example.cz\r\nSubject: Setupv08 build\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"=_b\"\r\n\r\n"
        "--=_b\r\nContent-Type: text/plain\r\n\r\nNova verze.\r\n"
        "--=_b\r\nContent-Type: application/octet-stream; name=\"setupozk.eee\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n";
    for (qsizetype i = 0; i < b64.size(); i += 76)
        message += b64.mid(i, 76) + "\r\n";
    message += "--=_b--\r\n";
    {
        QFile f(eml);
        f.open(QIODevice::WriteOnly);
        f.write(message);
    }
    {
        // As the POP3 client spools it: no line starts with "." here, and
        // the lone "." ends it.
        QFile f(spool);
        f.open(QIODevice::WriteOnly);
        f.write(message + ".\r\n");
    }
    return 0;
}

// Python's side: the message parsed with the email package and every
// attachment decoded.
const char* const kPython = R"(
import email, email.policy, resource, sys, time
start = time.perf_counter()
with open(sys.argv[1], "rb") as f:
    m = email.message_from_binary_file(f, policy=email.policy.default)
n = total = 0
for part in m.walk():
    if part.get_content_maintype() == "multipart":
        continue
    if part.get_filename() or part.get_content_maintype() != "text":
        total += len(part.get_payload(decode=True))
        n += 1
elapsed = time.perf_counter() - start
print("%.3f %d %d %d" % (elapsed, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, n, total))
)";

QList<QByteArray> run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(300000);
    return p.readAllStandardOutput().trimmed().split(' ');
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--parse") == 0)
        return parseOnce(argv[2]);
    if (argc == 4 && qstrcmp(argv[1], "--make") == 0)
        return makeMessage(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    QCoreApplication app(argc, argv);
    QTemporaryDir work;

    const QString eml = work.filePath(QStringLiteral("message.eml"));
    const QString spool = work.filePath(QStringLiteral("spool"));
    const qsizetype payloadSize = 20 * 1024 * 1024;
    // The message is made by a child too: a child's peak memory starts
    // from its parent's.
    run(QCoreApplication::applicationFilePath(), {QStringLiteral("--make"), eml, spool});

    for (int round = 1; round <= kRounds; ++round) {
        const QList<QByteArray> o =
            run(QCoreApplication::applicationFilePath(), {QStringLiteral("--parse"), spool});
        const QList<QByteArray> p = run(QStringLiteral("/usr/bin/python3"),
                                        {QStringLiteral("-c"), QString::fromLatin1(kPython), eml});
        if (o.size() != 4 || p.size() != 4 || o[3] != p[3] || o[3].toLongLong() != payloadSize) {
            std::fprintf(stderr, "round %d: the two sides disagree\n", round);
            return 1;
        }
        std::printf("round %d: ours %s s, peak %s kB; python email %s s, peak %s kB "
                    "(%s attachment of %s bytes)\n",
                    round, o[0].constData(), o[1].constData(), p[0].constData(), p[1].constData(),
                    o[2].constData(), o[3].constData());
    }
    return 0;
}
