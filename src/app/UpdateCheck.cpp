#include "app/UpdateCheck.h"

#include "platform/Clock.h"
#include "platform/Cp1250.h"
#include "platform/DateText.h"
#include "platform/Error.h"
#include "platform/ErrorReporter.h"
#include "platform/IniProfile.h"
#include "platform/MessageBox.h"
#include "platform/Processes.h"
#include "platform/ReplacingFile.h"
#include "update/VersionDownload.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#ifndef OZ_UPDATE_HOST
#define OZ_UPDATE_HOST ""
#endif

namespace oz {

namespace {

// Appends one line to the update log, keeping every earlier line.
void appendUpdateLog(const QString& path, const QString& line)
{
    QStringList lines;
    QFile in(path);
    if (in.open(QIODevice::ReadOnly)) {
        QString text = Cp1250::decode(in.readAll());
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        lines = text.split(u'\n');
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.removeLast();
        in.close();
    }
    lines << line;
    // Written anew and renamed into place: a link planted at the name is
    // replaced, not written through.
    ReplacingFile out(path);
    if (!out.open() ||
        !out.write(Cp1250::encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))) ||
        !out.commit())
        throw Error(QStringLiteral("Cannot create file \"%1\". %2")
                        .arg(QDir::toNativeSeparators(path), out.errorString()));
}

// The Update log's line for now: the date as the stamp comparison left the
// short date format, the long time, the text.
void logUpdate(const UpdateCheckNeeds& needs, const QString& text)
{
    const AppPaths& paths = needs.paths;
    QDir().mkpath(paths.file(QStringLiteral("../updlog")));
    const QDateTime now = needs.clock.now();
    const FormatSettings& formats = FormatSettings::process();
    appendUpdateLog(paths.file(QStringLiteral("../updlog/oznamky.log")),
                    formatDateTime(formats.shortDateFormat, now) + u' ' +
                        formatDateTime(formats.longTimeFormat, now) + QStringLiteral(" - ") + text);
}

} // namespace

void Aktualizaceprogr(const UpdateCheckNeeds& needs)
{
    QCoreApplication::processEvents();
    QChar outcome = u'N';

    const AppPaths& paths = needs.paths;
    const QString logOn = QStringLiteral("LogOn");
    // The suite's shared settings win over the program's own file.
    const auto read = [&](const QString& key, const QString& fallback) {
        return IniProfile::readString(
            paths.settingsFile(), logOn, key,
            IniProfile::readString(paths.programIni(), logOn, key, fallback));
    };
    VersionDownloadRequest request;
    request.host = read(QStringLiteral("FTP"), QStringLiteral(OZ_UPDATE_HOST));
    request.ftpUser = read(QStringLiteral("FTPuser"), QString());
    request.ftpPassword = read(QStringLiteral("FTPpassword"), QString());
    request.port = read(QStringLiteral("FTPport"), QStringLiteral("21"));
    request.passive = read(QStringLiteral("FTPpassive"), QStringLiteral("True")) == u"True";
    request.serverDir = QStringLiteral("lorkan/vorna05");
    request.versionFile = QStringLiteral("setupozk.ver");
    request.installer = QStringLiteral("setupozk.exe");

    UpdateContext context{paths.appDir, paths.programFile};
    context.updateKey = read(QStringLiteral("UpdateKey"), QString());
    UpdateReport report;
    DownloadNewVersion(request, outcome, context, &report);
    if (!report.refusal.isEmpty()) {
        // A refused installer is gone; the user is not troubled with it and
        // the start-up goes on.
        try {
            logUpdate(needs, report.refusal);
        } catch (const Error&) {
            // A log that cannot be written stops nothing either.
        }
        return;
    }
    if (outcome != u'A')
        return;

    logUpdate(needs, QStringLiteral("NOVÁ VERZE programu"));
    needs.messageBox.show(
        QStringLiteral("Vorna05"),
        QStringLiteral("Nyní bude aktualizován program Oznamky.\nNutný restart programu!"),
        MessageBox::Icon::Stop);
    QCoreApplication::processEvents();
    // The installer just fetched, by its full path: a file of the same name
    // elsewhere, stale or planted, is never the one that runs.
    if (!needs.processes.startDetached(report.installerPath)) {
        // Ending now would fetch the same build at every start and the
        // watcher would never run: say so and let the start-up go on.
        needs.errors.showText(QStringLiteral("Instalační program \"setupozk.exe\" nelze spustit"));
        return;
    }
    needs.requestEnd();
    QCoreApplication::processEvents();
    needs.hideWindows();
}

} // namespace oz
