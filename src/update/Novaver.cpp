/*
 * Checks at start-up for a newer program build and fetches it over FTP, HTTP or POP3 mail.
 * DownloadNewVersion picks one path, and each path first brings the version file into the working
 * directory. compareBuildStamps then compares the stamp in that file with the modification time of
 * the program file or a given comparison file, and records both in verze.log. FTP and HTTP fetch
 * the installer only when it returns 'A'. Each path catches exceptions so start-up goes on,
 * records its steps in ftplog/vvorna.log beside the application directory, and returns 'A', 'N'
 * or, on FTP only, 'E'.
 */
#include "update/Novaver.h"

#include "db/TextCodec.h"
#include "platform/Convert.h"
#include "platform/DateText.h"
#include "platform/Error.h"
#include "platform/MachineInfo.h"
#include "update/FtpClient.h"
#include "update/HttpClient.h"
#include "update/Pop3Client.h"
#include "update/Pop3DeleteClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace oz {

namespace {

const QString readError = QStringLiteral(" - chyba cteni, pripojeni");
const QString readOk = QStringLiteral(" - ok");

// Log files are Windows text: CR LF lines in the system's code page.
void writeLines(const QString& path, const QStringList& lines)
{
    QByteArray bytes;
    const TextCodec& codec = TextCodec::cp1250();
    for (const QString& line : lines)
        bytes += codec.encode(line) + "\r\n";
    // A log file that cannot be opened is skipped without error.
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// Every transport overwrites the same vvorna.log, so only the latest attempt's steps remain.
void writeTransferLog(const UpdateContext& context, const QStringList& lines)
{
    const QString dir =
        QDir::cleanPath(QDir(context.applicationDir).filePath(QStringLiteral("../ftplog")));
    QDir().mkpath(dir);
    writeLines(dir + QStringLiteral("/vvorna.log"), lines);
}

// Drops any directory part of a server-side name so a download lands directly in the current
// directory.
QString bareName(const QString& name)
{
    return QFileInfo(name).fileName();
}

QString inWorkingDir(const QString& name)
{
    return QDir::current().filePath(bareName(name));
}

QString versionLogPath(const UpdateContext& context)
{
    return QDir(context.applicationDir).filePath(QStringLiteral("verze.log"));
}

// An empty comparison file means the program's own file is compared.
QString comparisonPath(const QString& comparisonFile, const UpdateContext& context)
{
    return comparisonFile.isEmpty() ? context.programFile : comparisonFile;
}

QChar ftpPath(const QString& host, const QString& port, const QString& user,
              const QString& password, const QString& serverDir, const QString& versionFile,
              const QString& installer, bool passive, const QString& comparisonFile,
              const QString& proxyHost, const QString& proxyPort, const UpdateContext& context)
{
    FtpClient ftp;
    ftp.setHostName(host);
    ftp.setPort(port);
    ftp.setPassWord(password);
    ftp.setUserName(user);
    ftp.setPassive(passive);
    if (!proxyHost.isEmpty()) {
        ftp.setProxyServer(proxyHost);
        // A proxy without a port is reached on port 21.
        ftp.setProxyPort(proxyPort.isEmpty() ? QStringLiteral("21") : proxyPort);
        ftp.setConnectionType(FtpClient::ftpProxy);
    }
    ftp.setLocalAddr(MachineInfo::localIpText());
    ftp.setTimeout(60);

    // 'N' stays when login and the version file succeed but the server's build is not newer.
    QChar outcome = u'N';
    QStringList log = {host,
                       port,
                       user,
                       serverDir,
                       versionFile,
                       installer,
                       passive ? QStringLiteral("true") : QStringLiteral("false")};
    // Steps run in order: login, change directory, binary mode, version file, then the installer
    // only on 'A'. Each step's client message is appended to the log.
    try {
        const bool loggedIn = ftp.connectAndLogin();
        log << ftp.errorMessage();
        if (!loggedIn) {
            outcome = u'E';
        } else {
            ftp.setHostDirName(serverDir);
            ftp.changeDirectory();
            log << ftp.errorMessage();
            // The raw command's text is handed over through setLocalFileName before rawCommand
            // sends it.
            ftp.setLocalFileName(QStringLiteral("TYPE I"));
            ftp.rawCommand();
            log << ftp.errorMessage();
            ftp.setHostFileName(versionFile);
            ftp.setLocalFileName(inWorkingDir(versionFile));
            const bool gotVersion = ftp.retrieve();
            log << ftp.errorMessage();
            if (!gotVersion) {
                outcome = u'E';
            } else if (compareBuildStamps(inWorkingDir(versionFile),
                                          comparisonPath(comparisonFile, context),
                                          versionLogPath(context)) == u'A') {
                ftp.setHostFileName(installer);
                ftp.setLocalFileName(inWorkingDir(installer));
                const bool gotInstaller = ftp.retrieve();
                log << ftp.errorMessage();
                outcome = gotInstaller ? u'A' : u'E';
            }
        }
    } catch (const std::exception& e) {
        // Nothing the client raises may stop the start-up.
        log << QString::fromUtf8(e.what());
        outcome = u'E';
    }
    // Runs after success and after a caught exception alike, and its message is logged too.
    ftp.abort();
    log << ftp.errorMessage();
    writeTransferLog(context, log);
    return outcome;
}

bool tryHttpDownload(const QString& url, const QString& localFile, const QString& proxyHost,
                     const QString& proxyPort)
{
    try {
        return HttpDownloadFile(url, localFile, proxyHost, proxyPort);
    } catch (const std::exception&) {
        // A file that cannot be created, a malformed answer: the update
        // counts it as a failed fetch and start-up goes on.
        return false;
    }
}

QChar httpPath(const QString& host, const QString& port, const QString& serverDir,
               const QString& versionFile, const QString& installer, const QString& comparisonFile,
               const QString& proxyHost, const QString& proxyPort, const UpdateContext& context)
{
    QChar outcome = u'N';
    QStringList log = {host, port, serverDir, versionFile, installer};
    // The URL is host, directory and file joined by "/": host "h", directory "d" and "v.txt" give
    // "h/d/v.txt". The port is logged but not part of the URL.
    const QString base = host + u'/' + serverDir + u'/';
    if (!tryHttpDownload(base + versionFile, inWorkingDir(versionFile), proxyHost, proxyPort)) {
        log << versionFile + readError;
    } else {
        log << versionFile + readOk;
        if (compareBuildStamps(inWorkingDir(versionFile), comparisonPath(comparisonFile, context),
                               versionLogPath(context)) == u'A') {
            if (tryHttpDownload(base + installer, inWorkingDir(installer), proxyHost, proxyPort)) {
                log << installer + readOk;
                outcome = u'A';
            } else {
                log << installer + readError;
            }
        }
    }
    writeTransferLog(context, log);
    return outcome;
}

QChar pop3Path(const QString& host, const QString& port, const QString& versionFile,
               const QString& installer, const QString& comparisonFile, const QString& mailHost,
               const QString& mailPort, const QString& mailUser, const QString& mailPassword,
               const UpdateContext& context)
{
    QChar outcome = u'N';
    // The mail password stays out of a log anyone can read.
    QStringList log = {host, port, mailUser, QStringLiteral("****"), versionFile, installer};
    bool fetched = false;
    // Attachments are saved inside Pop3FetchAttachments; any exception it raises counts as a
    // failed fetch.
    try {
        fetched = Pop3FetchAttachments(versionFile, mailHost, mailPort, mailUser, mailPassword,
                                       context.applicationDir);
    } catch (const std::exception&) {
        fetched = false;
    }
    if (!fetched) {
        log << versionFile + readError;
    } else {
        log << versionFile + readOk;
        // The comparison result itself is the outcome, because the update mail's attachments are
        // already on disk and nothing more is fetched.
        outcome =
            compareBuildStamps(inWorkingDir(versionFile), comparisonPath(comparisonFile, context),
                               versionLogPath(context));
    }
    writeTransferLog(context, log);
    return outcome;
}

} // namespace

void DownloadNewVersion(const QString& host, const QString& port, const QString& ftpUser,
                        const QString& ftpPassword, const QString& serverDir,
                        const QString& versionFile, const QString& installer, bool passive,
                        const QString& comparisonFile, const QString& proxyHost,
                        const QString& proxyPort, bool alternativeTransport,
                        const QString& transport, const QString& mailUser,
                        const QString& mailPassword, QChar& outcome, const UpdateContext& context)
{
    if (!alternativeTransport) {
        outcome = ftpPath(host, port, ftpUser, ftpPassword, serverDir, versionFile, installer,
                          passive, comparisonFile, proxyHost, proxyPort, context);
        return;
    }
    // transport must match exactly in lower case; any other value leaves outcome as the caller set
    // it.
    if (transport == QLatin1String("http")) {
        outcome = httpPath(host, port, serverDir, versionFile, installer, comparisonFile, proxyHost,
                           proxyPort, context);
    }
    if (transport == QLatin1String("pop3")) {
        outcome = pop3Path(host, port, versionFile, installer, comparisonFile, proxyHost, proxyPort,
                           mailUser, mailPassword, context);
    }
}

bool HttpDownloadFile(const QString& url, const QString& localFile, const QString& proxyHost,
                      const QString& proxyPort)
{
    HttpClient http;
    http.setUrl(url);
    http.setProxy(proxyHost);
    http.setProxyPort(proxyPort);
    QFile file(localFile);
    // A file that cannot be created throws Error; only HttpError from get turns into false, and
    // other exceptions reach the caller.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Error(QStringLiteral("Cannot create file %1: %2").arg(localFile, file.errorString()));
    http.setReceiver(&file);
    try {
        http.get();
    } catch (const HttpError&) {
        return false;
    }
    return true;
}

bool Pop3FetchAttachments(const QString& /*versionFile*/, const QString& host, const QString& port,
                          const QString& user, const QString& password,
                          const QString& applicationDir)
{
    Pop3Client pop;
    pop.setHost(host);
    pop.setPort(port);
    pop.setUserName(user);
    pop.setPassWord(password);
    // login runs only when connectToServer succeeded.
    if (!pop.connectToServer() || !pop.login())
        return false;
    const int count = pop.readMessageCount();
    if (count > 0)
        pop.retrieveAll();
    QCoreApplication::processEvents();

    bool saved = false;
    QList<const Pop3Message*> update;
    for (const Pop3Message& message : pop.messages()) {
        const QList<MailAttachment>& attachments = message.mail.attachments;
        // Only mail whose subject contains SETUPV08 in any case and has two or three attachments
        // qualifies; other messages are neither saved nor deleted.
        if (!message.mail.subject.contains(QLatin1String("SETUPV08"), Qt::CaseInsensitive))
            continue;
        if (attachments.size() != 2 && attachments.size() != 3)
            continue;
        for (const MailAttachment& a : attachments) {
            QString name = a.fileName;
            // A name ending in ".eee" is written with ".exe" instead.
            if (name.endsWith(QLatin1String(".eee")))
                name.replace(QLatin1String(".eee"), QLatin1String(".exe"), Qt::CaseInsensitive);
            QFile file(QDir(applicationDir).filePath(name));
            // A failed or short write throws, leaving the function before quit and before any
            // message is deleted.
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                file.write(a.content) != a.content.size()) {
                throw Error(QStringLiteral("Cannot write file %1: %2")
                                .arg(file.fileName(), file.errorString()));
            }
            saved = true;
        }
        // Pointers into pop.messages() stay valid because pop lives until the function returns.
        update.append(&message);
    }
    pop.quit();

    if (count > 0 && !update.isEmpty()) {
        // Only the update mail goes, and only a message whose UIDL is still
        // the one read in the first session: anything that arrived or moved
        // in between stays in the mailbox.
        Pop3DeleteClient deleter;
        deleter.setHost(host);
        deleter.setPort(strToInt(port));
        deleter.setUserName(user);
        deleter.setPassWord(password);
        deleter.connectAndLogin();
        for (const Pop3Message* message : update) {
            // A message without a UIDL, or whose number the new session no longer has, is left
            // alone.
            if (message->uid.isEmpty() || message->number > deleter.messageCount())
                continue;
            if (deleter.uidOf(message->number) == message->uid)
                deleter.deleteMessage(message->number);
        }
        deleter.quit();
    }
    // True once any qualifying message was written; since each has at least two attachments, any
    // qualifying message sets it.
    return saved;
}

// CR, LF and CR LF each end one line. A final line without an ending is kept, and an ending at the
// very end adds no empty line: "a\r\nb\n\nc" gives "a", "b", "" and "c".
QByteArrayList textLines(const QByteArray& bytes)
{
    QByteArrayList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        lines.append(bytes.mid(start, i - start));
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < bytes.size())
        lines.append(bytes.mid(start));
    return lines;
}

// The stamp is the third tab-separated field of the second line, cut to 19 bytes. Too few lines or
// fields give an empty stamp, which serverIsNewer never ranks above a local one.
QByteArray serverBuildStamp(const QByteArrayList& versionFileLines)
{
    if (versionFileLines.size() < 2)
        return QByteArray();
    const QByteArrayList fields = versionFileLines[1].split('\t');
    if (fields.size() < 3)
        return QByteArray();
    return fields[2].left(19);
}

QByteArray localBuildStamp(const QDateTime& fileTime)
{
    // The file system the stamps were made for keeps times to two seconds.
    const QTime t = fileTime.time();
    // Seconds are rounded down to even, so 12:30:45 becomes 12:30:44.
    const QDateTime even(fileTime.date(), QTime(t.hour(), t.minute(), t.second() & ~1));
    const FormatSettings& formats = FormatSettings::process();
    const QString date = formatDateTime(formats.shortDateFormat, even);
    // A "0" is put in front and the last 8 characters kept, so "9:05:07" becomes "09:05:07".
    const QString time = (u'0' + formatDateTime(formats.longTimeFormat, even)).right(8);
    return (date + u' ' + time).toLatin1();
}

bool serverIsNewer(const QByteArray& serverStamp, const QByteArray& localStamp)
{
    // Blanks, dashes and colons are removed and the rest compared byte by byte. Two stamps of the
    // same layout thus compare digit by digit from the most significant end, and an empty local
    // stamp loses to any non-empty server stamp.
    const auto strip = [](QByteArray s) {
        s.replace(' ', "");
        s.replace('-', "");
        s.replace(':', "");
        return s;
    };
    return strip(serverStamp) > strip(localStamp);
}

QChar compareBuildStamps(const QString& versionFilePath, const QString& comparisonFile,
                         const QString& versionLogPath)
{
    QByteArray content;
    // An unreadable version file leaves content empty, which makes the server stamp empty and the
    // result 'N'.
    if (QFile file(versionFilePath); file.open(QIODevice::ReadOnly))
        content = file.readAll();
    const QByteArray server = serverBuildStamp(textLines(content));

    QByteArray local;
    // Without a modification time, the local stamp stays empty.
    if (const std::optional<QDateTime> time = MachineInfo::fileModified(comparisonFile)) {
        FormatSettings& formats = FormatSettings::process();
        // Set before localBuildStamp, which reads the process-wide settings for its date part.
        formats.shortDateFormat = QStringLiteral("yyyy-mm-dd");
        local = localBuildStamp(*time);
        // The rest of the run keeps this format; the Update log's date uses it.
        formats.shortDateFormat = QStringLiteral("dd.mm.yyyy");
    }

    QFile log(versionLogPath);
    // Written even when either stamp is empty, so the log shows which side was missing.
    if (log.open(QIODevice::WriteOnly | QIODevice::Truncate))
        log.write("Verze programu: " + local + "\r\nVerze internet: " + server + "\r\n");

    return serverIsNewer(server, local) ? u'A' : u'N';
}

} // namespace oz
