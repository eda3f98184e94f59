// The update's FTP client beside curl: RETR of the same 200 MB file from the
// same local FTP server (pyftpdlib), passive mode, alternating rounds, each
// timed from login to the end of the transfer.
#include "update/FtpClient.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

const int kRounds = 5;
const qint64 kBytes = 200LL * 1024 * 1024;

QByteArray sha1(const QString& path)
{
    QFile f(path);
    QCryptographicHash h(QCryptographicHash::Sha1);
    if (!f.open(QIODevice::ReadOnly) || !h.addData(&f))
        return QByteArray();
    return h.result();
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double ours(quint16 port, const QString& target)
{
    oz::FtpClient ftp;
    ftp.setHostName(QStringLiteral("127.0.0.1"));
    ftp.setPort(QString::number(port));
    ftp.setUserName(QStringLiteral("oz"));
    ftp.setPassWord(QStringLiteral("ozheslo"));
    ftp.setPassive(true);
    ftp.setTimeout(60);
    QElapsedTimer timer;
    timer.start();
    bool ok = ftp.connectAndLogin();
    ok = ok && ftp.rawCommand(QStringLiteral("TYPE I"));
    ftp.setHostFileName(QStringLiteral("big.bin"));
    ftp.setLocalFileName(target);
    ok = ok && ftp.retrieve();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    ftp.abort();
    if (!ok)
        std::fprintf(stderr, "our RETR failed: %s\n", qPrintable(ftp.errorMessage()));
    return ok ? seconds : -1;
}

double curl(quint16 port, const QString& target)
{
    QProcess p;
    p.start(QStringLiteral("curl"),
            {"-s", "--ftp-pasv", "--disable-epsv", "-o", target, "-w", "%{time_total}",
             QStringLiteral("ftp://oz:ozheslo@127.0.0.1:%1/big.bin").arg(port)});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return p.readAllStandardOutput().trimmed().toDouble();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("big.bin"));
    {
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
        for (qint64 done = 0; done < kBytes; done += block.size()) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()),
                                                  block.size() / 4);
            f.write(block);
        }
    }
    const QByteArray digest = sha1(source);

    QProcess server;
    server.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(OZ_SOURCE_DIR "/scripts/ftp-server.py"), work.path(),
                  QStringLiteral("oz"), QStringLiteral("ozheslo")});
    if (!server.waitForReadyRead(30000)) {
        std::fprintf(stderr, "the FTP server did not start\n");
        return 1;
    }
    const quint16 port = quint16(server.readLine().trimmed().mid(5).toUInt());

    QList<double> mine, theirs;
    for (int round = 1; round <= kRounds; ++round) {
        const QString a = work.filePath(QStringLiteral("ours.bin"));
        const QString b = work.filePath(QStringLiteral("curl.bin"));
        const double o = ours(port, a);
        const double c = curl(port, b);
        if (o < 0 || c < 0 || sha1(a) != digest || sha1(b) != digest) {
            std::fprintf(stderr, "round %d: a transfer failed or its copy differs\n", round);
            return 1;
        }
        std::printf("round %d: ours %.3f s, curl %.3f s\n", round, o, c);
        mine << o;
        theirs << c;
        QFile::remove(a);
        QFile::remove(b);
    }
    server.terminate();
    server.waitForFinished(5000);

    const double mb = double(kBytes) / (1024 * 1024);
    const double o = median(mine), c = median(theirs);
    std::printf("RETR of %.0f MB, passive, median of %d: ours %.3f s (%.0f MB/s), "
                "curl %.3f s (%.0f MB/s); throughput ours/curl %.2f\n",
                mb, kRounds, o, mb / o, c, mb / c, c / o);
    return 0;
}
