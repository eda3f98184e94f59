/*
 * Formats dates and times in the program's own pattern notation. compile splits a pattern into
 * tokens, compiled keeps them per pattern, and formatDateTime walks the tokens, writing each field
 * through number. FormatSettings::process holds the run's short date and long time patterns,
 * converted once from the system locale by fromQtFormat, and dateTimeToString joins the two.
 */
#include "platform/DateText.h"

#include <QHash>
#include <QLocale>
#include <vector>

namespace oz {

namespace {

// Length of the run of s[i] ignoring case, so "DDd" is one run of three.
int runLength(const QString& s, int i)
{
    const QChar c = s[i].toLower();
    int n = 1;
    while (i + n < s.size() && s[i + n].toLower() == c)
        ++n;
    return n;
}

// The digit in a kind's name is its least width; Year2 prints only the last two digits of the
// year.
enum class Tok {
    Literal,
    Year2,
    Year4,
    Month1,
    Month2,
    Day1,
    Day2,
    Hour1,
    Hour2,
    Min1,
    Min2,
    Sec1,
    Sec2,
    Msec1,
    Msec3
};

struct Token
{
    Tok kind;
    QString literal;
};

// Patterns are few and used for every cell of a column: read each once.
std::vector<Token> compile(const QString& pattern)
{
    std::vector<Token> out;
    // An m run right after an hour token means minutes: "hh:mm" gives Hour2, ":", Min2, while
    // "dd.mm" gives a month. Literals leave the flag as it is; y, m and d clear it.
    bool lastWasHour = false;
    int i = 0;
    const auto add = [&out](Tok k) { out.push_back({k, {}}); };
    const auto literal = [&out](const QString& text) {
        // Neighbouring literal text merges into one token, so each gap between fields is appended
        // once.
        if (!out.empty() && out.back().kind == Tok::Literal)
            out.back().literal += text;
        else
            out.push_back({Tok::Literal, text});
    };
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        // Quoted text runs to the same quote, or to the end when there is none, and is copied
        // without its quotes.
        if (c == u'"' || c == u'\'') {
            const int end = pattern.indexOf(c, i + 1);
            const int stop = end < 0 ? pattern.size() : end;
            literal(pattern.mid(i + 1, stop - i - 1));
            i = stop + 1;
            continue;
        }
        const int n = runLength(pattern, i);
        switch (c.toLower().unicode()) {
        case 'y':
            add(n <= 2 ? Tok::Year2 : Tok::Year4);
            lastWasHour = false;
            break;
        case 'm':
            if (lastWasHour)
                add(n >= 2 ? Tok::Min2 : Tok::Min1);
            else
                add(n >= 2 ? Tok::Month2 : Tok::Month1);
            lastWasHour = false;
            break;
        case 'd':
            add(n >= 2 ? Tok::Day2 : Tok::Day1);
            lastWasHour = false;
            break;
        case 'h':
            add(n >= 2 ? Tok::Hour2 : Tok::Hour1);
            lastWasHour = true;
            break;
        case 'n':
            add(n >= 2 ? Tok::Min2 : Tok::Min1);
            break;
        case 's':
            add(n >= 2 ? Tok::Sec2 : Tok::Sec1);
            break;
        case 'z':
            add(n >= 3 ? Tok::Msec3 : Tok::Msec1);
            break;
        default:
            // Any other run, such as "." or ":", is copied whole as literal text.
            literal(pattern.mid(i, n));
            break;
        }
        i += n;
    }
    return out;
}

// The two most recent patterns are matched by buffer address and length, so passing the same
// QString again skips hashing. Any other pattern is looked up by value and compiled on its first
// use.
const std::vector<Token>& compiled(const QString& pattern)
{
    // The same few format strings come again and again; the last two are
    // kept by identity, the rest by value.
    struct Recent
    {
        const QChar* data = nullptr;
        qsizetype size = -1;
        const std::vector<Token>* tokens = nullptr;
    };
    static Recent recent[2];
    for (const Recent& r : recent)
        if (r.data == pattern.constData() && r.size == pattern.size())
            return *r.tokens;
    static QHash<QString, std::vector<Token>> cache;
    auto it = cache.constFind(pattern);
    if (it == cache.constEnd())
        it = cache.insert(pattern, compile(pattern));
    // The newest pattern goes in front, and the one before it moves back.
    recent[1] = recent[0];
    recent[0] = {pattern.constData(), pattern.size(), &it.value()};
    return it.value();
}

void number(QString& out, int value, int width)
{
    // Digits are gathered least significant first, then zero-padded up to width. For example, 7
    // with width 2 gives "07", and -5 gives "-05".
    char16_t buf[12];
    int n = 0;
    unsigned v = unsigned(value < 0 ? -value : value);
    do {
        buf[n++] = char16_t(u'0' + v % 10);
        v /= 10;
    } while (v);
    while (n < width)
        buf[n++] = u'0';
    if (value < 0)
        out += u'-';
    while (n)
        out += QChar(buf[--n]);
}

} // namespace

QString formatDateTime(const QString& pattern, QDate date, QTime time)
{
    return formatDateTime(pattern, DateTimeParts::of(date, time));
}

QString formatDateTime(const QString& pattern, const DateTimeParts& p)
{
    QString out;
    out.reserve(24);
    for (const Token& tok : compiled(pattern)) {
        switch (tok.kind) {
        case Tok::Literal:
            out += tok.literal;
            break;
        case Tok::Year2:
            // Two-digit year: 2024 becomes "24" and 2005 becomes "05".
            number(out, p.year % 100, 2);
            break;
        case Tok::Year4:
            // Padded to four digits but never cut.
            number(out, p.year, 4);
            break;
        case Tok::Month1:
        case Tok::Month2:
            number(out, p.month, tok.kind == Tok::Month2 ? 2 : 1);
            break;
        case Tok::Day1:
        case Tok::Day2:
            number(out, p.day, tok.kind == Tok::Day2 ? 2 : 1);
            break;
        case Tok::Hour1:
        case Tok::Hour2:
            number(out, p.hour, tok.kind == Tok::Hour2 ? 2 : 1);
            break;
        case Tok::Min1:
        case Tok::Min2:
            number(out, p.minute, tok.kind == Tok::Min2 ? 2 : 1);
            break;
        case Tok::Sec1:
        case Tok::Sec2:
            number(out, p.second, tok.kind == Tok::Sec2 ? 2 : 1);
            break;
        case Tok::Msec1:
        case Tok::Msec3:
            number(out, p.msec, tok.kind == Tok::Msec3 ? 3 : 1);
            break;
        }
    }
    return out;
}

QString formatDateTime(const QString& pattern, const QDateTime& value)
{
    return formatDateTime(pattern, value.date(), value.time());
}

FormatSettings& FormatSettings::process()
{
    // Built on the first call and kept for the run; callers change it through the returned
    // reference.
    static FormatSettings settings = fromSystemLocale();
    return settings;
}

FormatSettings FormatSettings::fromSystemLocale()
{
    const QLocale locale = QLocale::system();
    // Without a real locale the fallback formats are "d.m.yyyy" and "h:nn:ss".
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return {QStringLiteral("d.m.yyyy"), QStringLiteral("h:nn:ss")};
    return {fromQtFormat(locale.dateFormat(QLocale::ShortFormat)),
            fromQtFormat(locale.timeFormat(QLocale::LongFormat))};
}

QString dateTimeToString(const DateTimeParts& parts)
{
    const FormatSettings& f = FormatSettings::process();
    QString text = formatDateTime(f.shortDateFormat, parts);
    // Only an exact midnight drops the time; 00:00:00.001 still shows it.
    if (!parts.isMidnight()) {
        text += u' ';
        text += formatDateTime(f.longTimeFormat, parts);
    }
    return text;
}

QString dateTimeToString(const QDateTime& value)
{
    return dateTimeToString(DateTimeParts::of(value.date(), value.time()));
}

QString timestampText(const QDateTime& value)
{
    return formatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), value);
}

QDateTime zeroDateTime()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

// Qt's M maps to m, m to n, and H or h to h, each capped at two letters, so "dd.MM.yyyy HH:mm"
// becomes "dd.mm.yyyy hh:nn" and "MMMM" becomes the numeric "mm". Qt's '...' text is written as
// "...".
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
            // No 12-hour clock and no zone names in the stored formats; the
            // marker is "AP" or "A" ("ap" or "a").
            while (!out.isEmpty() && out.back() == u' ')
                out.chop(1);
            if (c != u't' && i + n < qtFormat.size() && qtFormat[i + n].toLower() == u'p')
                ++n;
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
