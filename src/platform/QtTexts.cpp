/*
 * Installs Qt's Czech translation once, as soon as an application object exists.
 */
#include "platform/QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace oz::QtTexts {

void ensureCzech()
{
    // Once set, the pointer stops every later call, including after a load that failed.
    static QTranslator* texts = nullptr;
    if (texts || !QCoreApplication::instance())
        return;
    // Parented to the application, so it is deleted along with it.
    texts = new QTranslator(QCoreApplication::instance());
    if (texts->load(QStringLiteral("qtbase_cs"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(texts);
}

} // namespace oz::QtTexts
