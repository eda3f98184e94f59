#include "app/UpdateCheck.h"

#include "app/MainWindow.h"
#include "platform/Clock.h"
#include "platform/Cp1250.h"
#include "platform/DateText.h"
#include "platform/Error.h"
#include "platform/MessageBox.h"
#include "platform/Processes.h"
#include "update/Novaver.h"
#include "platform/ReplacingFile.h"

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
void logUpdate(MainWindow& window, const QString& text)
{
    const AppPaths& paths = window.paths();
    QDir().mkpath(paths.file(QStringLiteral("../updlog")));
    const QDateTime now = window.services().clock->now();
    const FormatSettings& formats = FormatSettings::process();
    appendUpdateLog(paths.file(QStringLiteral("../updlog/oznamky.log")),
                    formatDateTime(formats.shortDateFormat, now) + u' ' +
                        formatDateTime(formats.longTimeFormat, now) + QStringLiteral(" - ") + text);
}

} // namespace

void Aktualizaceprogr(MainWindow& window)
{
    QCoreApplication::processEvents();
    QChar outcome = u'N';

    WindowPlacementStorage& storage = window.storage();
    const AppPaths& paths = window.paths();
    storage.setFileName({});
    storage.setSection(QStringLiteral("LogOn"));
    QString host = storage.readString(QStringLiteral("FTP"), QStringLiteral(OZ_UPDATE_HOST));
    QString user = storage.readString(QStringLiteral("FTPuser"), QString());
    QString password = storage.readString(QStringLiteral("FTPpassword"), QString());
    QString port = storage.readString(QStringLiteral("FTPport"), QStringLiteral("21"));
    QString passive = storage.readString(QStringLiteral("FTPpassive"), QStringLiteral("True"));
    QString updateKey = storage.readString(QStringLiteral("UpdateKey"), QString());
    // the suite's shared settings win over the program's own file
    storage.setFileName(paths.settingsFile());
    host = storage.readString(QStringLiteral("FTP"), host);
    user = storage.readString(QStringLiteral("FTPuser"), user);
    password = storage.readString(QStringLiteral("FTPpassword"), password);
    port = storage.readString(QStringLiteral("FTPport"), port);
    passive = storage.readString(QStringLiteral("FTPpassive"), passive);
    updateKey = storage.readString(QStringLiteral("UpdateKey"), updateKey);
    storage.setSection({});
    storage.setFileName({});

    UpdateContext context{paths.appDir, paths.programFile};
    context.updateKey = updateKey;
    UpdateReport report;
    DownloadNewVersion(host, port, user, password, QStringLiteral("lorkan/vorna05"),
                       QStringLiteral("setupozk.ver"), QStringLiteral("setupozk.exe"),
                       passive == u"True", QString(), QString(), QString(), false, QString(),
                       QString(), QString(), outcome, context, &report);
    if (!report.refusal.isEmpty()) {
        // A refused installer is gone; the user is not troubled with it and
        // the start-up goes on.
        try {
            logUpdate(window, report.refusal);
        } catch (const Error&) {
            // A log that cannot be written stops nothing either.
        }
        return;
    }
    if (outcome != u'A')
        return;

    logUpdate(window, QStringLiteral("NOVÁ VERZE programu"));
    window.services().messageBox->show(
        QStringLiteral("Vorna05"),
        QStringLiteral("Nyní bude aktualizován program Oznamky.\nNutný restart programu!"),
        MessageBox::Icon::Stop);
    QCoreApplication::processEvents();
    // The installer just fetched, by its full path: a file of the same name
    // elsewhere, stale or planted, is never the one that runs.
    if (!window.services().processes->startDetached(report.installerPath)) {
        // Ending now would fetch the same build at every start and the
        // watcher would never run: say so and let the start-up go on.
        window.errors().showText(
            QStringLiteral("Instalační program \"setupozk.exe\" nelze spustit"));
        return;
    }
    window.requestEnd();
    QCoreApplication::processEvents();
    window.hideWindows();
}

} // namespace oz
