#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>

namespace oz {

// The system's own sort key of a text in a locale (Windows: LCMapStringEx),
// case-sensitive: keys compare as unsigned bytes, a key before any longer
// key it begins, in the order the system's collation gives the texts in the
// locale named (QCollator there takes the user's locale for one its own
// table lacks, such as Slovak). Only where the system offers such keys.
QByteArray systemSortKey(const QLocale& locale, const QString& text);

} // namespace oz
