// One RETR with the update's FTP client, timed.
//   bench_ftp_retr HOST PORT USER PASSWORD REMOTE_FILE LOCAL_FILE [active]
// Prints "seconds bytes".
#include "update/FtpClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 7) {
        std::fprintf(stderr,
                     "usage: bench_ftp_retr HOST PORT USER PASSWORD REMOTE LOCAL [active]\n");
        return 2;
    }
    oz::FtpClient ftp;
    ftp.setHostName(a[1]);
    ftp.setPort(a[2]);
    ftp.setUserName(a[3]);
    ftp.setPassWord(a[4]);
    ftp.setPassive(a.size() < 8 || a[7] != QLatin1String("active"));
    ftp.setTimeout(60);
    // Timed like curl's total: login, transfer type, data connection, RETR.
    QElapsedTimer timer;
    timer.start();
    if (!ftp.connectAndLogin()) {
        std::fprintf(stderr, "login: %s\n", qPrintable(ftp.errorMessage()));
        return 1;
    }
    ftp.setLocalFileName(QStringLiteral("TYPE I"));
    ftp.rawCommand();
    ftp.setHostFileName(a[5]);
    ftp.setLocalFileName(a[6]);
    const bool ok = ftp.retrieve();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    ftp.abort();
    if (!ok) {
        std::fprintf(stderr, "retrieve: %s\n", qPrintable(ftp.errorMessage()));
        return 1;
    }
    std::printf("%.3f %lld\n", seconds, static_cast<long long>(QFileInfo(a[6]).size()));
    return 0;
}
