#pragma once

#include <QDateTime>
#include <QString>

namespace oz {

// Date and time patterns in the notation the program's formats are written
// in: yyyy yy, mm m (month), dd d, hh h, nn n (minutes), ss s, zzz; "mm" or
// "m" right after an hour token means minutes; text in '...' or "..." and any
// other character is copied.
struct DateTimeParts
{
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, msec = 0;
    static DateTimeParts of(QDate date, QTime time)
    {
        int y = 0, m = 0, d = 0;
        date.getDate(&y, &m, &d);
        return {y, m, d, time.hour(), time.minute(), time.second(), time.msec()};
    }
    QDate date() const { return QDate(year, month, day); }
    QTime time() const { return QTime(hour, minute, second, msec); }
    bool isMidnight() const { return hour == 0 && minute == 0 && second == 0 && msec == 0; }
};

QString formatDateTime(const QString& pattern, const QDateTime& value);
QString formatDateTime(const QString& pattern, QDate date, QTime time);
QString formatDateTime(const QString& pattern, const DateTimeParts& parts);

// The process-wide short date and long time formats. They start from the
// user's locale; the update check switches the short date format and the
// change is meant to last for the rest of the run.
struct FormatSettings
{
    QString shortDateFormat;
    QString longTimeFormat;

    static FormatSettings& process();
    static FormatSettings fromSystemLocale();
};

// Short date, a blank and the long time; the time is left out when it is
// exactly midnight.
QString dateTimeToString(const QDateTime& value);
QString dateTimeToString(const DateTimeParts& parts);

// "yyyy-mm-dd hh:nn:ss", the form every stamp is written in.
QString timestampText(const QDateTime& value);

// The zero date-time of the platform's date arithmetic (30 Dec 1899, 00:00).
QDateTime zeroDateTime();

// Converts a Qt date/time format ("dd.MM.yyyy", "HH:mm") into the notation
// above.
QString fromQtFormat(const QString& qtFormat);

} // namespace oz
