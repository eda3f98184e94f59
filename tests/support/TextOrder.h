#pragma once

#include <QCollator>
#include <QLocale>
#include <QStringView>

namespace oz::test {

// The system's collation in a locale, case-sensitive: QCollator's, except
// on Windows, where Qt knows a locale to the system only from a table of its
// own and takes the user's locale for one missing there (Slovak); there the
// system is asked by the locale's name, as for the sort keys.
class TextOrder
{
public:
    explicit TextOrder(const QLocale& locale);
    // -1, 0 or 1
    int compare(QStringView a, QStringView b) const;

private:
    QLocale m_locale;
    QCollator m_collator;
};

} // namespace oz::test
