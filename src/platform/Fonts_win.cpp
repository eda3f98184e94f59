#include "platform/Fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QStringList>

namespace oz::Fonts {

// Windows has "Tahoma" and "MS Sans Serif" of its own. A system without them
// (a stripped-down Windows, Wine without its fonts) gets the free fonts of
// those names and metrics that the installation carries in its "fonts"
// folder, loaded for this program only.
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
    const QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
    for (const Wanted& w : wanted) {
        if (families.contains(QLatin1String(w.family), Qt::CaseInsensitive))
            continue;
        for (const QString& file : w.files)
            QFontDatabase::addApplicationFont(dir.filePath(file));
    }
}

} // namespace oz::Fonts
