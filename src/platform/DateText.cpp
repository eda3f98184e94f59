#include "platform/DateText.h"

#include <QLocale>

namespace oz {

namespace {

int runLength(const QString& s, int i)
{
    const QChar c = s[i].toLower();
    int n = 1;
    while (i + n < s.size() && s[i + n].toLower() == c)
        ++n;
    return n;
}

QString pad(int value, int width)
{
    return QString::number(value).rightJustified(width, u'0');
}

} // namespace

QString formatDateTime(const QString& pattern, const QDateTime& value)
{
    const QDate d = value.date();
    const QTime t = value.time();
    QString out;
    out.reserve(pattern.size() + 8);
    bool lastWasHour = false;
    int i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        const QChar lc = c.toLower();
        if (c == u'"' || c == u'\'') {
            const int end = pattern.indexOf(c, i + 1);
            const int stop = end < 0 ? pattern.size() : end;
            out += pattern.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        const int n = runLength(pattern, i);
        switch (lc.unicode()) {
        case 'y':
            out += n <= 2 ? pad(d.year() % 100, 2) : pad(d.year(), 4);
            lastWasHour = false;
            break;
        case 'm':
            if (lastWasHour)
                out += n >= 2 ? pad(t.minute(), 2) : QString::number(t.minute());
            else
                out += n >= 2 ? pad(d.month(), 2) : QString::number(d.month());
            lastWasHour = false;
            break;
        case 'd':
            out += n >= 2 ? pad(d.day(), 2) : QString::number(d.day());
            lastWasHour = false;
            break;
        case 'h':
            out += n >= 2 ? pad(t.hour(), 2) : QString::number(t.hour());
            lastWasHour = true;
            break;
        case 'n':
            out += n >= 2 ? pad(t.minute(), 2) : QString::number(t.minute());
            break;
        case 's':
            out += n >= 2 ? pad(t.second(), 2) : QString::number(t.second());
            break;
        case 'z':
            out += n >= 3 ? pad(t.msec(), 3) : QString::number(t.msec());
            break;
        default:
            out += pattern.mid(i, n);
            break;
        }
        i += n;
    }
    return out;
}

FormatSettings& FormatSettings::process()
{
    static FormatSettings settings = fromSystemLocale();
    return settings;
}

FormatSettings FormatSettings::fromSystemLocale()
{
    const QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return {QStringLiteral("d.m.yyyy"), QStringLiteral("h:nn:ss")};
    return {fromQtFormat(locale.dateFormat(QLocale::ShortFormat)),
            fromQtFormat(locale.timeFormat(QLocale::LongFormat))};
}

QString dateTimeToString(const QDateTime& value)
{
    const FormatSettings& f = FormatSettings::process();
    QString text = formatDateTime(f.shortDateFormat, value);
    if (value.time() != QTime(0, 0))
        text += u' ' + formatDateTime(f.longTimeFormat, value);
    return text;
}

QString timestampText(const QDateTime& value)
{
    return formatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), value);
}

QDateTime zeroDateTime()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

QString fromQtFormat(const QString& qtFormat)
{
    QString out;
    int i = 0;
    while (i < qtFormat.size()) {
        const QChar c = qtFormat[i];
        if (c == u'\'') {
            const int end = qtFormat.indexOf(u'\'', i + 1);
            const int stop = end < 0 ? qtFormat.size() : end;
            out += u'"' + qtFormat.mid(i + 1, stop - i - 1) + u'"';
            i = stop + 1;
            continue;
        }
        int n = 1;
        while (i + n < qtFormat.size() && qtFormat[i + n] == c)
            ++n;
        switch (c.unicode()) {
        case 'M':
            out += QString(qMin(n, 2), u'm');
            break;
        case 'm':
            out += QString(qMin(n, 2), u'n');
            break;
        case 'H':
        case 'h':
            out += QString(qMin(n, 2), u'h');
            break;
        case 'A':
        case 'a':
        case 't':
            // No 12-hour clock and no zone names in the stored formats.
            while (!out.isEmpty() && out.back() == u' ')
                out.chop(1);
            break;
        default:
            out += qtFormat.mid(i, n);
            break;
        }
        i += n;
    }
    return out.trimmed();
}

} // namespace oz
