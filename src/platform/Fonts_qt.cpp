#include "platform/Fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QStringList>

namespace oz::Fonts {

namespace {
// Where the free fonts of those names lie: the installation's own folder on
// Windows (a stripped-down Windows, Wine without its fonts), Debian's
// fonts-wine elsewhere.
QString fontFolder()
{
#ifdef Q_OS_WIN
    return QCoreApplication::applicationDirPath() + QStringLiteral("/fonts");
#else
    return QStringLiteral("/usr/share/wine/fonts");
#endif
}
} // namespace

void ensureWindowsFonts()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const QStringList families = QFontDatabase::families();
    struct Wanted
    {
        const char* family;
        QStringList files;
    };
    const Wanted wanted[] = {
        {"Tahoma", {QStringLiteral("tahoma.ttf"), QStringLiteral("tahomabd.ttf")}},
        {"MS Sans Serif", {QStringLiteral("ms_sans_serif.ttf")}},
    };
    const QDir dir(fontFolder());
    for (const Wanted& w : wanted) {
        if (families.contains(QLatin1String(w.family), Qt::CaseInsensitive))
            continue;
        for (const QString& file : w.files)
            QFontDatabase::addApplicationFont(dir.filePath(file));
    }
}

} // namespace oz::Fonts
