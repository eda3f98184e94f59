/*
 * Checks for and fetches a newer build of the program over one of three transports (FTP, HTTP or
 * POP3 mail), chosen per request by DownloadNewVersion. Every path first gets the Version file,
 * then compareBuildStamps compares the server's Build stamp with the time of the local comparison
 * file and rewrites the Version log. Only when that yields 'A' is the Installer fetched, and
 * settleInstaller decides whether it may start or is deleted for a bad signature. Each path
 * collects its lines in one list and writes it as the Transfer log at the end, whatever the
 * outcome. Client exceptions are caught on every path, so a failed update never stops start-up.
 */
#include "update/VersionDownload.h"

#include "platform/Convert.h"
#include "platform/DateText.h"
#include "platform/Error.h"
#include "platform/MachineInfo.h"
#include "platform/ReplacingFile.h"
#include "platform/TextCodec.h"
#include "update/FtpClient.h"
#include "update/HttpClient.h"
#include "update/Pop3Client.h"
#include "update/Pop3DeleteClient.h"
#include "update/UpdateSignature.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace oz {

namespace {

const QString readError = QStringLiteral(" - chyba cteni, pripojeni");
const QString readOk = QStringLiteral(" - ok");

// Log files are Windows text: CR LF lines in the system's code page.
void writeLines(const QString& path, const QStringList& lines)
{
    // The whole log is built in memory and written in one go, so a failed encode or write never
    // leaves a half-written file under the name.
    QByteArray bytes;
    const TextCodec& codec = TextCodec::cp1250();
    for (const QString& line : lines)
        bytes += codec.encode(line) + "\r\n";
    // The file is committed only when both open and write succeed; otherwise nothing is committed.
    ReplacingFile file(path);
    if (file.open() && file.write(bytes))
        file.commit();
}

void writeTransferLog(const UpdateContext& context, const QStringList& lines)
{
    // The log sits in a sibling of the Application directory; cleanPath folds the "..", so an
    // applicationDir of ".../app/" gives ".../ftplog".
    const QString dir =
        QDir::cleanPath(QDir(context.applicationDir).filePath(QStringLiteral("../ftplog")));
    // mkpath succeeds quietly when the directory already exists, so this runs safely on every
    // update.
    QDir().mkpath(dir);
    writeLines(dir + QStringLiteral("/vvorna.log"), lines);
}

QString bareName(const QString& name)
{
    // Any directory part of a remote name is dropped, so a name such as "sub/x.txt" cannot place a
    // file outside the target directory.
    return QFileInfo(name).fileName();
}

QString inWorkingDir(const QString& name)
{
    // Relative to the process's current directory at call time, so a change of working directory
    // between fetch and comparison would make them look in different places.
    return QDir::current().filePath(bareName(name));
}

QString versionLogPath(const UpdateContext& context)
{
    return QDir(context.applicationDir).filePath(QStringLiteral("verze.log"));
}

QString comparisonPath(const QString& comparisonFile, const UpdateContext& context)
{
    return comparisonFile.isEmpty() ? context.programFile : comparisonFile;
}

// With an update key, the fetched Installer may start only when its
// signature verifies. Empty when it may; otherwise the Installer and its
// signature are deleted and the text is the Update log's reason.
QString refuseUnlessSigned(const UpdateContext& context, const QString& installerPath,
                           const QString& signaturePath, bool signatureFetched, QStringList& log)
{
    // Bare names are used only for log text; the files themselves are removed by their full paths
    // below.
    const QString installer = bareName(installerPath);
    const QString signature = bareName(signaturePath);
    QString logLine;
    QString reason;
    // A key that does not decode to an Ed25519 public key refuses the Installer outright, before
    // the signature is even looked at.
    if (const std::optional<QByteArray> key = ed25519PublicKey(context.updateKey); !key) {
        logLine = QStringLiteral("UpdateKey - neplatny klic");
        reason = QStringLiteral("neplatný klíč UpdateKey");
    } else {
        // When the signature file was not fetched, no verification runs and the case is treated as
        // a missing signature.
        const SignatureCheck check = signatureFetched
                                         ? verifyFileSignature(*key, installerPath, signaturePath)
                                         : SignatureCheck::Missing;
        if (check == SignatureCheck::Valid) {
            log << signature + QStringLiteral(" - podpis ok");
            return QString();
        }
        if (check == SignatureCheck::Missing) {
            logLine = signature + QStringLiteral(" - podpis chybi");
            reason = QStringLiteral("chybí podpis ") + signature;
        } else {
            logLine = signature + QStringLiteral(" - podpis nesouhlasi");
            reason = QStringLiteral("podpis ") + signature + QStringLiteral(" nesouhlasí");
        }
    }
    // Both files are removed on every refusal path, whichever reason applies, so a later run
    // cannot start an unverified Installer left behind.
    QFile::remove(installerPath);
    QFile::remove(signaturePath);
    log << logLine + QStringLiteral(", ") + installer + QStringLiteral(" smazan");
    return QStringLiteral("NOVÁ VERZE programu odmítnuta: ") + reason;
}

// The outcome once the Installer has come: 'A' when it may start, 'E' when
// the signature check refused it.
QChar settleInstaller(const UpdateContext& context, const QString& installerPath,
                      const QString& signaturePath, bool signatureFetched, QStringList& log,
                      UpdateReport& report)
{
    // Without an update key no check runs and any fetched Installer is accepted.
    if (!context.updateKey.isEmpty()) {
        report.refusal =
            refuseUnlessSigned(context, installerPath, signaturePath, signatureFetched, log);
        if (!report.refusal.isEmpty())
            return u'E';
    }
    // installerPath is set only on the 'A' path, so a caller can rely on it being empty after a
    // refusal.
    report.installerPath = installerPath;
    return u'A';
}

QChar ftpPath(const VersionDownloadRequest& r, const UpdateContext& context, UpdateReport& report)
{
    // One client serves the whole session: login, directory change, the Version file, the
    // Installer and its signature all travel over the same connection.
    FtpClient ftp;
    ftp.setHostName(r.host);
    ftp.setPort(r.port);
    ftp.setPassWord(r.ftpPassword);
    ftp.setUserName(r.ftpUser);
    ftp.setPassive(r.passive);
    if (!r.proxyHost.isEmpty()) {
        ftp.setProxyServer(r.proxyHost);
        // A proxy given without a port falls back to the standard FTP control port.
        ftp.setProxyPort(r.proxyPort.isEmpty() ? QStringLiteral("21") : r.proxyPort);
        ftp.setConnectionType(FtpClient::ftpProxy);
    }
    ftp.setLocalAddr(MachineInfo::localIpText());
    ftp.setTimeout(60);
    // The limit applies to each retrieval separately, as the client gets no total to count
    // against.
    ftp.setSizeLimit(context.downloadLimit);

    // The signature is fetched only for signed updates and only after the Installer has arrived.
    const bool signedUpdate = !context.updateKey.isEmpty();
    const QString signature = signatureFileName(r.installer);
    bool gotInstaller = false;
    bool gotSignature = false;
    // 'N' stands when the Version file arrived but its stamp was not newer; only a login,
    // retrieval or client failure turns it into 'E'.
    QChar outcome = u'N';
    // The first log lines record the request itself, in this order; the FTP password is not among
    // them.
    QStringList log = {r.host,
                       r.port,
                       r.ftpUser,
                       r.serverDir,
                       r.versionFile,
                       r.installer,
                       r.passive ? QStringLiteral("true") : QStringLiteral("false")};
    // A retrieval's status line, then what the client did otherwise than
    // the server asked.
    const auto retrieve = [&](const QString& name) {
        ftp.setHostFileName(name);
        ftp.setLocalFileName(inWorkingDir(name));
        const bool ok = ftp.retrieve();
        log << ftp.errorMessage() << ftp.notices();
        return ok;
    };
    try {
        // Each client step's status text is logged right after the step, so the Transfer log reads
        // as a transcript of the session.
        const bool loggedIn = ftp.connectAndLogin();
        log << ftp.errorMessage();
        if (!loggedIn) {
            outcome = u'E';
        } else {
            ftp.setHostDirName(r.serverDir);
            // The result of the directory change is only logged; a failure shows up as a failed
            // retrieval next.
            ftp.changeDirectory();
            log << ftp.errorMessage();
            // Binary type keeps the Installer byte-exact; ASCII mode could alter line ends inside
            // it.
            ftp.rawCommand(QStringLiteral("TYPE I"));
            log << ftp.errorMessage();
            if (!retrieve(r.versionFile)) {
                outcome = u'E';
            } else if (compareBuildStamps(inWorkingDir(r.versionFile),
                                          comparisonPath(r.comparisonFile, context),
                                          versionLogPath(context)) == u'A') {
                gotInstaller = retrieve(r.installer);
                // The signature's absence does not change the outcome here; settleInstaller judges
                // it below.
                outcome = gotInstaller ? u'A' : u'E';
                if (gotInstaller && signedUpdate)
                    gotSignature = retrieve(signature);
            }
        }
    } catch (const std::exception& e) {
        // Nothing the client raises may stop the start-up.
        log << QString::fromUtf8(e.what());
        outcome = u'E';
    }
    // Runs on every path, including after an exception, so the connection is always torn down
    // before the log is written.
    ftp.abort();
    log << ftp.errorMessage();
    // settleInstaller runs outside the try block, so refusing and deleting the files happen only
    // after the connection is closed.
    if (outcome == u'A') {
        outcome = settleInstaller(context, inWorkingDir(r.installer), inWorkingDir(signature),
                                  gotSignature, log, report);
    }
    writeTransferLog(context, log);
    return outcome;
}

bool tryHttpDownload(const QString& url, const QString& localFile, const QString& proxyHost,
                     const QString& proxyPort, qint64 sizeLimit)
{
    try {
        // HttpDownloadFile returns false for an HTTP-level failure and throws for the rest; both
        // end as false here.
        return HttpDownloadFile(url, localFile, proxyHost, proxyPort, sizeLimit);
    } catch (const std::exception&) {
        // A file that cannot be created, a malformed or oversized answer:
        // the update counts it as a failed fetch and start-up goes on.
        return false;
    }
}

QChar httpPath(const VersionDownloadRequest& r, const UpdateContext& context, UpdateReport& report)
{
    QChar outcome = u'N';
    QStringList log = {r.host, r.port, r.serverDir, r.versionFile, r.installer};
    // The URL is built by plain joining: host "H", serverDir "D" and name "F" give "H/D/F"; host
    // must therefore carry the scheme if one is needed.
    const QString base = r.host + u'/' + r.serverDir + u'/';
    const auto fetch = [&](const QString& name) {
        const bool ok = tryHttpDownload(base + name, inWorkingDir(name), r.proxyHost, r.proxyPort,
                                        context.downloadLimit);
        log << name + (ok ? readOk : readError);
        return ok;
    };
    // Short-circuiting keeps the order strict: no stamp comparison without the Version file and no
    // Installer fetch unless the server's build is newer. Any HTTP failure leaves outcome at 'N',
    // unlike FTP's 'E'.
    if (fetch(r.versionFile) &&
        compareBuildStamps(inWorkingDir(r.versionFile), comparisonPath(r.comparisonFile, context),
                           versionLogPath(context)) == u'A' &&
        fetch(r.installer)) {
        const QString signature = signatureFileName(r.installer);
        // When updates are unsigned, no request for a signature is made and gotSignature stays
        // false, which settleInstaller ignores in that case.
        const bool gotSignature = !context.updateKey.isEmpty() && fetch(signature);
        outcome = settleInstaller(context, inWorkingDir(r.installer), inWorkingDir(signature),
                                  gotSignature, log, report);
    }
    writeTransferLog(context, log);
    return outcome;
}

QChar pop3Path(const VersionDownloadRequest& r, const UpdateContext& context, UpdateReport& report)
{
    QChar outcome = u'N';
    // The mail password stays out of a log anyone can read.
    QStringList log = {r.host,        r.port,     r.mailUser, QStringLiteral("****"),
                       r.versionFile, r.installer};
    const bool signedUpdate = !context.updateKey.isEmpty();
    // An empty name tells Pop3FetchAttachments that no attachment is a signature, so every
    // attachment counts toward the two or three it expects.
    const QString signature = signedUpdate ? signatureFileName(r.installer) : QString();
    const QString signaturePath =
        QDir(context.applicationDir).filePath(signatureFileName(r.installer));
    // A signature left from an earlier update must not stand in for one
    // this mail lacks.
    if (signedUpdate)
        QFile::remove(signaturePath);
    // Any exception from the mail client counts as a failed fetch, the same as a false return.
    bool fetched = false;
    try {
        // The mail server travels in the proxy's place.
        fetched = Pop3FetchAttachments(r.versionFile, r.proxyHost, r.proxyPort, r.mailUser,
                                       r.mailPassword, context.applicationDir, signature,
                                       context.downloadLimit);
    } catch (const std::exception&) {
        fetched = false;
    }
    if (!fetched) {
        log << r.versionFile + readError;
    } else {
        log << r.versionFile + readOk;
        // The stamp comparison's 'N' becomes the outcome directly, so a mail whose build is not
        // newer ends as 'N'.
        outcome =
            compareBuildStamps(inWorkingDir(r.versionFile),
                               comparisonPath(r.comparisonFile, context), versionLogPath(context));
        if (outcome == u'A') {
            // Mail attachments land in the Application directory, so the Installer path is taken
            // from there rather than from the working directory.
            outcome = settleInstaller(context, QDir(context.applicationDir).filePath(r.installer),
                                      signaturePath, QFile::exists(signaturePath), log, report);
        }
    }
    writeTransferLog(context, log);
    return outcome;
}

} // namespace

void DownloadNewVersion(const VersionDownloadRequest& request, QChar& outcome,
                        const UpdateContext& context, UpdateReport* report)
{
    UpdateReport unused;
    // With no report asked for, the paths still write to a local one, so none of them needs a null
    // check.
    UpdateReport& r = report ? *report : unused;
    // Cleared first, so fields from an earlier run never leak into this one's result.
    r = UpdateReport();
    if (!request.alternativeTransport)
        outcome = ftpPath(request, context, r);
    else if (request.transport == QLatin1String("http"))
        outcome = httpPath(request, context, r);
    else if (request.transport == QLatin1String("pop3"))
        outcome = pop3Path(request, context, r);
}

QString signatureFileName(const QString& installer)
{
    // Only the last extension is replaced: "a.b.exe" gives "a.b.sig", and a name without an
    // extension just gains ".sig".
    return QFileInfo(installer).completeBaseName() + QStringLiteral(".sig");
}

bool HttpDownloadFile(const QString& url, const QString& localFile, const QString& proxyHost,
                      const QString& proxyPort, qint64 sizeLimit)
{
    HttpClient http;
    http.setUrl(url);
    http.setProxy(proxyHost);
    http.setProxyPort(proxyPort);
    http.setSizeLimit(sizeLimit);
    // The local file is opened before the request is sent, so a target that cannot be created
    // fails before any network traffic.
    ReplacingFile file(localFile);
    if (!file.open())
        throw Error(QStringLiteral("Cannot create file %1: %2").arg(localFile, file.errorString()));
    http.setReceiver(file.device());
    bool fetched = true;
    try {
        // An HttpError is caught as an ordinary failure: the method returns false, and whatever
        // arrived is still committed below.
        http.get();
    } catch (const HttpError&) {
        fetched = false;
    } catch (...) {
        // What has arrived stays under the name, as after an HTTP failure.
        file.commit();
        throw;
    }
    // A failed commit raises even when the request itself failed, since the file could not take
    // the bytes that did arrive.
    if (!file.commit())
        throw Error(QStringLiteral("Cannot write file %1: %2").arg(localFile, file.errorString()));
    return fetched;
}

bool Pop3FetchAttachments(const QString& /*versionFile*/, const QString& host, const QString& port,
                          const QString& user, const QString& password,
                          const QString& applicationDir, const QString& signatureFile,
                          qint64 sizeLimit)
{
    Pop3Client pop;
    pop.setHost(host);
    pop.setPort(port);
    pop.setSizeLimit(sizeLimit);
    pop.setUserName(user);
    pop.setPassWord(password);
    // A failed connection or login returns false rather than raising; only saving and deleting
    // raise.
    if (!pop.connectToServer() || !pop.login())
        return false;
    const int count = pop.readMessageCount();
    // retrieveAll is skipped for an empty mailbox, and count also gates the delete session below.
    if (count > 0)
        pop.retrieveAll();
    // Lets queued events run once after the possibly long retrieval before the attachments are
    // processed.
    QCoreApplication::processEvents();

    bool saved = false;
    QList<const Pop3Message*> update;
    for (const Pop3Message& message : pop.messages()) {
        const QList<MailAttachment>& attachments = message.mail.attachments;
        if (!message.mail.subject.contains(QLatin1String("SETUPV08"), Qt::CaseInsensitive))
            continue;
        const auto isSignature = [&](const MailAttachment& a) {
            return !signatureFile.isEmpty() && a.fileName == signatureFile;
        };
        // Example: with signatureFile "s.sig" and attachments "v.txt", "setup.eee", "s.sig",
        // counted is 2 and the message qualifies; without a signatureFile all three count and it
        // still qualifies.
        const qsizetype counted =
            attachments.size() - std::count_if(attachments.begin(), attachments.end(), isSignature);
        if (counted != 2 && counted != 3)
            continue;
        for (const MailAttachment& a : attachments) {
            QString name = a.fileName;
            // The match is case-sensitive but the replacement is not, so only names ending in
            // lowercase ".eee" are renamed.
            if (name.endsWith(QLatin1String(".eee")))
                name.replace(QLatin1String(".eee"), QLatin1String(".exe"), Qt::CaseInsensitive);
            ReplacingFile file(QDir(applicationDir).filePath(name));
            // The first attachment that fails to save raises at once, before the delete session,
            // so the update mail stays in the mailbox.
            if (!file.open() || !file.write(a.content) || !file.commit()) {
                throw Error(QStringLiteral("Cannot write file %1: %2")
                                .arg(file.fileName(), file.errorString()));
            }
            saved = true;
        }
        // Messages are kept by address into pop.messages(), which stays alive until the function
        // returns.
        update.append(&message);
    }
    pop.quit();

    // A second session is needed for deletion, because the first one has already been closed by
    // quit.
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
            // A message without a UIDL, or whose number is now past the mailbox end, cannot be
            // matched and is left alone.
            if (message->uid.isEmpty() || message->number > deleter.messageCount())
                continue;
            if (deleter.uidOf(message->number) == message->uid)
                deleter.deleteMessage(message->number);
        }
        deleter.quit();
    }
    return saved;
}

// Example: "a\r\nb\rc\n" gives "a", "b", "c"; with maxLines 2 it gives "a", "b", and the rest is
// never scanned.
QByteArrayList textLines(const QByteArray& bytes, qsizetype maxLines)
{
    QByteArrayList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // The limit is checked before each byte, so scanning stops as soon as the last allowed
        // line is complete.
        if (maxLines >= 0 && lines.size() >= maxLines)
            return lines;
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        lines.append(bytes.mid(start, i - start));
        // A CR directly followed by LF ends one line, not two, so CR LF files do not yield empty
        // lines between their lines.
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // A final line without a terminator is still returned.
    if (start < bytes.size())
        lines.append(bytes.mid(start));
    return lines;
}

QByteArray serverBuildStamp(const QByteArrayList& versionFileLines)
{
    if (versionFileLines.size() < 2)
        return QByteArray();
    const QByteArrayList fields = versionFileLines[1].split('\t');
    if (fields.size() < 3)
        return QByteArray();
    // The width of a "YYYY-MM-DD hh:mm:ss" stamp is 19 characters; a shorter field is returned
    // whole.
    return fields[2].left(19);
}

QByteArray localBuildStamp(const QDateTime& fileTime)
{
    // The file system the stamps were made for keeps times to two seconds.
    const QTime t = fileTime.time();
    // Example: a time of 9:05:37 becomes 9:05:36.
    const QDateTime even(fileTime.date(), QTime(t.hour(), t.minute(), t.second() & ~1));
    const FormatSettings& formats = FormatSettings::process();
    const QString date = formatDateTime(formats.shortDateFormat, even);
    // Pads a one-digit hour: "9:05:36" becomes "09:05:36", while "10:05:36" becomes "010:05:36"
    // and is cut back to "10:05:36".
    const QString time = (u'0' + formatDateTime(formats.longTimeFormat, even)).right(8);
    return (date + u' ' + time).toLatin1();
}

bool serverIsNewer(const QByteArray& serverStamp, const QByteArray& localStamp)
{
    const auto strip = [](QByteArray s) {
        s.replace(' ', "");
        s.replace('-', "");
        s.replace(':', "");
        return s;
    };
    // Once separators are stripped, equal-length digit strings that put the year first compare in
    // time order. An empty local stamp (no comparison file) loses against any non-empty server
    // stamp, and an empty server stamp never wins.
    return strip(serverStamp) > strip(localStamp);
}

QChar compareBuildStamps(const QString& versionFilePath, const QString& comparisonFile,
                         const QString& versionLogPath)
{
    // Only the second line counts: a long file costs no more than its
    // first bytes.
    QByteArray content;
    // A Version file that cannot be opened leaves content empty, so the server stamp is empty and
    // the result is 'N'.
    if (QFile file(versionFilePath); file.open(QIODevice::ReadOnly))
        content = file.read(versionFileReadLimit);
    const QByteArray server = serverBuildStamp(textLines(content, 2));

    QByteArray local;
    if (const std::optional<QDateTime> time = MachineInfo::fileModified(comparisonFile)) {
        FormatSettings& formats = FormatSettings::process();
        // localBuildStamp reads the process-wide format, so it is set right before the call and
        // changed again right after.
        formats.shortDateFormat = QStringLiteral("yyyy-mm-dd");
        local = localBuildStamp(*time);
        // The rest of the run keeps this format; the Update log's date uses it.
        formats.shortDateFormat = QStringLiteral("dd.mm.yyyy");
    }

    // The Version log is rewritten on every comparison, even when one or both stamps are empty.
    ReplacingFile log(versionLogPath);
    if (log.open() &&
        log.write("Verze programu: " + local + "\r\nVerze internet: " + server + "\r\n"))
        log.commit();

    return serverIsNewer(server, local) ? u'A' : u'N';
}

} // namespace oz
