#pragma once

// The transfer side of the update (the old system's unit novaver).

#include "update/DownloadLimit.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QChar>
#include <QDateTime>
#include <QString>
#include <optional>

namespace oz {

// Where the update routines put and find their files.
struct UpdateContext
{
    // The Application directory, ending in a separator: the Version log,
    // the Transfer log (in "../ftplog/") and POP3 attachments go here.
    QString applicationDir;
    // The running program's own file: its time is the local Build stamp
    // when no comparison file is named.
    QString programFile;
    // The Base64 text of the update key (Ed25519 public key); empty: updates
    // are not signed. With a key, the Installer's detached signature (its
    // name with the extension ".sig") is fetched beside it, and an Installer
    // whose signature is missing or wrong is deleted (outcome 'E').
    QString updateKey = QString();
    // Bytes one download may bring.
    qint64 downloadLimit = defaultDownloadLimit();
};

// What a run of DownloadNewVersion leaves for its caller besides the
// outcome.
struct UpdateReport
{
    QString installerPath; // the fetched Installer's full path, with outcome 'A'
    QString refusal;       // why a fetched Installer was deleted; empty when none was
};

// The name of the detached signature of an Installer: "setupozk.exe" is
// signed in "setupozk.sig".
QString signatureFileName(const QString& installer);

// What DownloadNewVersion is asked to fetch, and how.
struct VersionDownloadRequest
{
    QString host;        // the FTP server; the start of the HTTP URL; POP3: only logged
    QString port;        // the FTP control port; HTTP and POP3: only logged
    QString ftpUser;     // the FTP login
    QString ftpPassword; // the FTP login
    QString serverDir;   // the FTP directory; the middle part of the HTTP URL
    QString versionFile; // remote and local name of the Version file
    QString installer;   // remote and local name of the Installer
    bool passive = true; // FTP data connections the client opens
    // The file whose time is the local Build stamp; empty: the running
    // program's own file.
    QString comparisonFile;
    // The FTP or HTTP proxy (empty: none; FTP's port "21" when empty).
    // POP3: the mail server and its port.
    QString proxyHost;
    QString proxyPort;
    // Off: FTP. On: the transport named exactly "http" or "pop3".
    bool alternativeTransport = false;
    QString transport;
    QString mailUser; // the POP3 login
    QString mailPassword;
};

// Fetches the Version file of a build over FTP, HTTP or POP3, compares its
// Build stamp with the local one and fetches the Installer when the
// server's build is newer. The Version file and Installer land in the
// working directory under their bare names (POP3: attachments in the
// Application directory). outcome becomes 'A' (newer Installer fetched),
// 'N' (not newer, or an HTTP or POP3 failure) or 'E' (FTP failed); with
// the alternative transport on and a transport name other than exactly
// "http" or "pop3" nothing happens and outcome keeps its value. Never
// raises: every failure ends in the outcome and the Transfer log. Files are
// replaced, never written through a link planted at their names.
void DownloadNewVersion(const VersionDownloadRequest& request, QChar& outcome,
                        const UpdateContext& context, UpdateReport* report = nullptr);

// GET url into localFile (created, or emptied, before the request). False
// on an HTTP failure; other failures (a file that cannot be created, a
// malformed response, a document over sizeLimit) raise Error. A failed fetch
// leaves the file empty or partly written.
bool HttpDownloadFile(const QString& url, const QString& localFile, const QString& proxyHost,
                      const QString& proxyPort, qint64 sizeLimit = defaultDownloadLimit());

// Reads the whole mailbox and saves the attachments of every message whose
// subject contains "SETUPV08" (any case) and that has exactly two or three
// attachments into applicationDir; a name ending in ".eee" is saved with
// ".exe". Then deletes exactly those messages. True when at least one
// attachment was saved. versionFile is accepted and not used. Raises Error
// when an attachment cannot be saved or the delete session fails.
// A signed update mail carries the signature as one more attachment named
// signatureFile, which is saved and not counted among the two or three;
// without a signatureFile every attachment counts. A message larger than
// sizeLimit is left out.
bool Pop3FetchAttachments(const QString& versionFile, const QString& host, const QString& port,
                          const QString& user, const QString& password,
                          const QString& applicationDir, const QString& signatureFile = QString(),
                          qint64 sizeLimit = defaultDownloadLimit());

// Pieces of the stamp comparison.

// The lines of a text file cut at CR LF, LF or a lone CR; at most maxLines
// of them when maxLines is not negative.
QByteArrayList textLines(const QByteArray& bytes, qsizetype maxLines = -1);

// Bytes of the Version file the comparison reads: its first two lines are
// all it needs.
constexpr qint64 versionFileReadLimit = 64 * 1024;

// The server's Build stamp: the first 19 characters of the third TAB
// field of the second line; empty when there is none.
QByteArray serverBuildStamp(const QByteArrayList& versionFileLines);

// The local Build stamp of a file time: seconds truncated to even, the
// date in the process-wide short date format, a blank, the long time with
// a "0" put in front and cut to its last eight characters.
QByteArray localBuildStamp(const QDateTime& fileTime);

// Whether the server's build is newer: both stamps without blanks, "-"
// and ":", compared byte by byte.
bool serverIsNewer(const QByteArray& serverStamp, const QByteArray& localStamp);

// The whole comparison: reads the first two lines of the Version file
// within its first 64 KiB, stamps the comparison file, rewrites the
// Version log; 'A' when the server's build is newer,
// else 'N'. Leaves the short date format at "dd.mm.yyyy" when the
// comparison file exists.
QChar compareBuildStamps(const QString& versionFilePath, const QString& comparisonFile,
                         const QString& versionLogPath);

} // namespace oz
