#include "platform/Fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QStringList>

namespace oz::Fonts {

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
    const QDir dir(QStringLiteral("/usr/share/wine/fonts"));
    for (const Wanted& w : wanted) {
        if (families.contains(QLatin1String(w.family), Qt::CaseInsensitive))
            continue;
        for (const QString& file : w.files)
            QFontDatabase::addApplicationFont(dir.filePath(file));
    }
}

} // namespace oz::Fonts
