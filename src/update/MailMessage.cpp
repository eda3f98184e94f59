/*
 * Splits a received mail, given as lines without line ends, into its raw header, decoded subject
 * and decoded attachments. MailMessage::parse hands the lines to a MailParser. The parser finds
 * the header block and reads Content-Type, transfer encoding and file name in takePart. It then
 * does one of three things: recurses into multipart bodies and embedded messages up to maxDepth,
 * stores the body as an attachment, or scans plain text for uuencoded blocks. Every attachment
 * passes through add, which reduces its name to a bare file name, falling back to the subject and
 * then to "attachment".
 */
#include "update/MailMessage.h"

#include "platform/TextCodec.h"

#include <algorithm>
#include <map>
#include <optional>

namespace oz {

namespace {

// Parts nested deeper than this are left as plain text; real mail is never
// close to it and a hostile message cannot exhaust the stack.
constexpr int maxDepth = 32;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool startsWithNoCase(QByteArrayView text, QByteArrayView prefix)
{
    return text.size() >= prefix.size() &&
           text.first(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

// Used on boundary lines only, so a boundary followed by trailing blanks or a leftover CR still
// matches.
QByteArrayView rightTrimmed(QByteArrayView line)
{
    while (!line.isEmpty() && (isBlank(line.back()) || line.back() == '\r'))
        line.chop(1);
    return line;
}

// A dot counts only when it lies after the last \, / or :, so "x.txt" becomes "x.html" while
// "a.b/c" becomes "a.b/c.html" rather than being cut inside its directory part.
QString changeExtension(const QString& name, const QString& extension)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    qsizetype separator = -1;
    for (QChar c : {u'\\', u'/', u':'})
        separator = std::max(separator, name.lastIndexOf(c));
    if (dot > separator)
        return name.left(dot) + extension;
    return name + extension;
}

// Empty, "." and ".." are refused because none of them can stand as a file name inside a
// directory.
bool usableName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
}

// A uuencode "begin" line: longer than 10 characters, "begin" in any case,
// then a mode from 1 to 776 in characters 7 to 9.
bool isUuBegin(QByteArrayView line)
{
    // Characters 6 to 8 must all be digits; "begin 644 a.zip" has size 15 and mode 644, so it
    // passes. Requiring more than 10 characters leaves at least one byte for the name read from
    // position 10 on.
    if (line.size() <= 10 || !startsWithNoCase(line, "begin"))
        return false;
    int mode = 0;
    for (qsizetype i = 6; i < 9; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return false;
        mode = mode * 10 + (line[i] - '0');
    }
    return mode >= 1 && mode <= 776;
}

// Calls take(attribute, value) for every "attribute=value" after the
// field's first ";", a quoted value unquoted ("\\" escapes honoured).
template <class Take> void forEachParameter(QByteArrayView field, Take take)
{
    qsizetype i = field.indexOf(';');
    if (i < 0)
        return;
    // Each pass reads one parameter from i up to its ";". An attribute with no "=" is skipped by
    // jumping to that ";", and the loop's ++i then steps past it.
    for (++i; i < field.size(); ++i) {
        qsizetype j = i;
        while (j < field.size() && field[j] != '=' && field[j] != ';')
            ++j;
        const QByteArrayView attribute = field.sliced(i, j - i).trimmed();
        if (j == field.size() || field[j] == ';') {
            i = j;
            continue;
        }
        ++j;
        while (j < field.size() && isBlank(field[j]))
            ++j;
        QByteArray value;
        // Inside quotes a ";" does not end the value; an unclosed quote takes everything to the
        // field's end.
        const bool quoted = j < field.size() && field[j] == '"';
        if (quoted) {
            for (++j; j < field.size() && field[j] != '"'; ++j) {
                if (field[j] == '\\' && j + 1 < field.size())
                    ++j;
                value += field[j];
            }
        }
        // After a quoted value, anything up to the next ";" is ignored. When j already sits at the
        // end, indexOf returns -1 and end becomes the field's size.
        qsizetype end = field.indexOf(';', j);
        if (end < 0)
            end = field.size();
        if (!quoted)
            value = field.sliced(j, end - j).trimmed().toByteArray();
        take(attribute, value);
        i = end;
    }
}

// An RFC 2231 value ("charset'language'%xx..." when extended): its bytes
// and, through charset, the character set it names.
QByteArray extendedBytes(QByteArrayView value, QByteArrayView& charset)
{
    const qsizetype first = value.indexOf('\'');
    const qsizetype second = first < 0 ? -1 : value.indexOf('\'', first + 1);
    // Without two apostrophes the whole value is percent-decoded and charset is left as the caller
    // had it. For example, "utf-8'en'a%20b" gives charset "utf-8" and bytes "a b".
    if (second >= 0) {
        charset = value.first(first);
        value = value.sliced(second + 1);
    }
    return decodePercent(value);
}

// The RFC 2231 form of a parameter: "name*=" whole, or the sections
// "name*0", "name*1", ... in order up to the first one missing, each
// percent-encoded when its name ends in "*". Only an extended first part
// names the character set.
QString extendedParameter(QByteArrayView field, QByteArrayView name)
{
    constexpr int maxSections = 1000;
    std::optional<QByteArray> whole;
    std::map<int, std::pair<QByteArray, bool>> sections; // number: value, extended
    forEachParameter(field, [&](QByteArrayView attribute, QByteArray value) {
        // Only attributes made of the name plus "*" and more qualify, such as NAME*, NAME*0 or
        // NAME*0*; a bare NAME belongs to headerParameter.
        if (attribute.size() <= name.size() || !startsWithNoCase(attribute, name) ||
            attribute[name.size()] != '*')
            return;
        QByteArrayView number = attribute.sliced(name.size() + 1);
        // "name*" alone is the whole extended value; only its first occurrence is kept.
        if (number.isEmpty()) {
            if (!whole)
                whole = std::move(value);
            return;
        }
        const bool extended = number.endsWith('*');
        if (extended)
            number.chop(1);
        // One to three digits only, so section numbers stay below maxSections.
        if (number.isEmpty() || number.size() > 3 ||
            !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return;
        // try_emplace keeps the first of two sections with the same number.
        sections.try_emplace(number.toInt(), std::move(value), extended);
    });
    QByteArrayView charset;
    if (whole) {
        const QByteArray bytes = extendedBytes(*whole, charset);
        return decodeCharset(charset, bytes);
    }
    QByteArray bytes;
    bool extended = false;
    // Sections are joined from 0 upward and stop at the first gap, so sections 0, 1 and 3 yield
    // only 0 and 1.
    for (int n = 0; n < maxSections; ++n) {
        const auto it = sections.find(n);
        if (it == sections.end())
            break;
        const auto& [value, percent] = it->second;
        if (!percent)
            bytes += value;
        else if (n == 0)
            bytes += extendedBytes(value, charset);
        else
            bytes += decodePercent(value);
        extended = extended || percent;
    }
    // When no section was percent-encoded, the joined text may still hold encoded words, so it is
    // decoded like a plain parameter. No sections at all give empty text.
    return extended ? decodeCharset(charset, bytes) : decodeEncodedWords(bytes);
}

// Walks one message's structure and appends what it finds to the MailMessage it was built with.
class MailParser
{
public:
    explicit MailParser(MailMessage& message) : m_message(message) {}

    // A whole message: header from the first non-empty line to the first
    // empty one.
    void takeMessage(LineSpan lines, int depth, bool outermost)
    {
        qsizetype start = 0;
        while (start < lines.size() && lines[start].isEmpty())
            ++start;
        qsizetype end = start;
        while (end < lines.size() && !lines[end].isEmpty())
            ++end;
        const LineSpan header = lines.mid(start, end - start);
        // With no empty line, everything after the leading empties is header and the body is
        // empty.
        const LineSpan body = end < lines.size() ? lines.mid(end + 1) : LineSpan();
        const QString subject =
            decodeEncodedWords(headerValue(headerField(header, "SUBJECT:"))).trimmed();
        // Only the outermost header and subject are stored; a nested message's subject serves only
        // to name its own attachments.
        if (outermost) {
            for (QByteArrayView line : header)
                m_message.header.append(line.toByteArray());
            m_message.subject = subject;
        }
        takePart(header, body, depth, subject);
    }

private:
    void takePart(LineSpan header, LineSpan body, int depth, const QString& subject)
    {
        const QByteArray typeField = headerField(header, "CONTENT-TYPE:");
        QByteArray type = headerValue(typeField).toUpper();
        // A part without these fields is read as TEXT/PLAIN in 7BIT.
        if (type.isEmpty())
            type = "TEXT/PLAIN";
        QByteArray encoding =
            headerValue(headerField(header, "CONTENT-TRANSFER-ENCODING:")).toUpper();
        if (encoding.isEmpty())
            encoding = "7BIT";
        // The name comes from Content-Type's NAME, or failing that from Content-Disposition's
        // FILENAME.
        QString name = headerParameterText(typeField, "NAME");
        if (name.isEmpty())
            name = headerParameterText(headerField(header, "CONTENT-DISPOSITION:"), "FILENAME");

        // A multipart at maxDepth or without a boundary falls through and is handled as a leaf
        // part.
        if (type.contains("MULTIPART") && depth < maxDepth) {
            const QByteArray boundary = headerParameter(typeField, "BOUNDARY");
            if (!boundary.isEmpty()) {
                splitMultipart(body, "--" + boundary, depth, subject);
                return;
            }
        }
        const bool text = type.contains("TEXT");
        // Text parts become attachments only when named or HTML. Other types become attachments
        // when named or in a binary transfer encoding. An unnamed TEXT/PLAIN body in 7BIT is
        // therefore searched for uuencode, while an unnamed IMAGE/GIF in BASE64 is stored.
        const bool attachment = text ? (!name.isEmpty() || type == "TEXT/HTML")
                                     : (!name.isEmpty() || encoding == "X-UUENCODE" ||
                                        encoding == "BASE64" || encoding == "QUOTED-PRINTABLE");
        if (attachment) {
            add(name, type, decode(encoding, body), subject);
        } else if (type == "MESSAGE/RFC822" && depth < maxDepth) {
            // The embedded message is parsed with its own header, one level deeper.
            takeMessage(body, depth + 1, false);
        } else {
            takeUuencodedBlocks(body, subject);
        }
    }

    void splitMultipart(LineSpan body, const QByteArray& boundary, int depth,
                        const QString& subject)
    {
        const QByteArray closing = boundary + "--";
        qsizetype partStart = -1;
        // partStart stays -1 until the first boundary, so the preamble before it is never taken as
        // a part.
        auto finishPart = [&](qsizetype end) {
            if (partStart < 0)
                return;
            // The part's header follows its boundary line directly; an empty
            // line first means it has none.
            qsizetype headerEnd = partStart;
            while (headerEnd < end && !body[headerEnd].isEmpty())
                ++headerEnd;
            const LineSpan partHeader = body.mid(partStart, headerEnd - partStart);
            const LineSpan partBody =
                headerEnd < end ? body.mid(headerEnd + 1, end - headerEnd - 1) : LineSpan();
            takePart(partHeader, partBody, depth + 1, subject);
        };
        for (qsizetype i = 0; i < body.size(); ++i) {
            const QByteArrayView line = rightTrimmed(body[i]);
            // The closing boundary ends the scan, so any epilogue after it is ignored.
            if (line == closing) {
                finishPart(i);
                return;
            }
            if (line == boundary) {
                finishPart(i);
                partStart = i + 1;
            }
        }
        // Without a closing boundary, the last part runs to the body's end.
        finishPart(body.size());
    }

    void takeUuencodedBlocks(LineSpan body, const QString& subject)
    {
        for (qsizetype i = 0; i < body.size(); ++i) {
            if (!isUuBegin(body[i]))
                continue;
            qsizetype end = i + 1;
            // compare is nonzero until a line reads "end" in any case; with no such line the block
            // runs to the body's end.
            while (end < body.size() && body[end].trimmed().compare("end", Qt::CaseInsensitive))
                ++end;
            // The name is at most 64 bytes from position 10 of the begin line, read as
            // Windows-1250.
            const QString name =
                TextCodec::cp1250().decode(body[i]
                                               .sliced(10)
                                               .first(std::min<qsizetype>(64, body[i].size() - 10))
                                               .toByteArray());
            // The range includes the begin line but not the end line. The type is empty, so add
            // chooses no extension for a subject-based name.
            add(name, QByteArray(), decodeUuencodeLines(body.mid(i, end - i)), subject);
            // The loop's ++i resumes after the end line, so several blocks in one body each become
            // an attachment.
            i = end;
        }
    }

    static QByteArray decode(const QByteArray& encoding, LineSpan body)
    {
        if (encoding == "BASE64")
            return decodeBase64Lines(body);
        if (encoding == "QUOTED-PRINTABLE")
            return decodeQuotedPrintableLines(body);
        if (encoding == "X-UUENCODE" || encoding == "UUENCODE")
            return decodeUuencodeLines(body);
        // 7BIT, 8BIT and any unknown encoding give the lines rejoined with CR LF.
        return joinLines(body);
    }

    void add(const QString& givenName, const QByteArray& type, QByteArray content,
             const QString& subject)
    {
        // If trimming and stripping leave nothing usable, the subject takes the name's place, with
        // an extension chosen by type.
        QString name = safeFileName(givenName.trimmed());
        if (!usableName(name)) {
            name = subject;
            if (type == "TEXT/HTML")
                name = changeExtension(name, QStringLiteral(".html"));
            else if (type == "IMAGE/JPEG")
                name = changeExtension(name, QStringLiteral(".jpeg"));
            else if (type == "IMAGE/GIF")
                name = changeExtension(name, QStringLiteral(".gif"));
            name = safeFileName(name).trimmed();
        }
        // Both tries can fail, for instance with an empty subject, so a fixed name keeps fileName
        // never empty.
        if (!usableName(name))
            name = QStringLiteral("attachment");
        m_message.attachments.append({name, type, std::move(content)});
    }

    MailMessage& m_message;
};

} // namespace

// Only the first line starting with the name, in any case, is used. Continuation lines are trimmed
// and appended with no blank between, so "Subject: a" followed by " b" gives " ab".
QByteArray headerField(LineSpan header, QByteArrayView name)
{
    for (qsizetype i = 0; i < header.size(); ++i) {
        if (!startsWithNoCase(header[i], name))
            continue;
        QByteArray field = header[i].sliced(name.size()).toByteArray();
        for (qsizetype j = i + 1;
             j < header.size() && !header[j].isEmpty() && isBlank(header[j][0]); ++j)
            field += header[j].trimmed();
        return field;
    }
    return QByteArray();
}

QByteArray headerValue(QByteArrayView field)
{
    field = field.trimmed();
    if (const qsizetype semicolon = field.indexOf(';'); semicolon >= 0)
        field = field.first(semicolon);
    return field.trimmed().toByteArray();
}

QByteArray headerParameter(QByteArrayView field, QByteArrayView name)
{
    for (qsizetype i = 0; i + name.size() <= field.size(); ++i) {
        // The name counts only at the field's start or after ";" or a blank, so NAME does not
        // match inside FILENAME.
        if (i > 0 && field[i - 1] != ';' && !isBlank(field[i - 1]))
            continue;
        if (field.sliced(i, name.size()).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        qsizetype j = i + name.size();
        while (j < field.size() && isBlank(field[j]))
            ++j;
        // A match not followed by "=" (such as NAME*0) is passed over and the search goes on.
        if (j >= field.size() || field[j] != '=')
            continue;
        ++j;
        while (j < field.size() && isBlank(field[j]))
            ++j;
        QByteArrayView value;
        const char quote = j < field.size() ? field[j] : '\0';
        const qsizetype close =
            quote == '"' || quote == '\'' ? field.indexOf(quote, j + 1) : qsizetype(-1);
        if (close > j) {
            value = field.sliced(j + 1, close - j - 1);
        } else {
            const qsizetype semicolon = field.indexOf(';', j);
            value = field.sliced(j, (semicolon < 0 ? field.size() : semicolon) - j).trimmed();
            while (!value.isEmpty() && (value.front() == '"' || value.front() == '\''))
                value = value.sliced(1);
            while (!value.isEmpty() && (value.back() == '"' || value.back() == '\''))
                value.chop(1);
        }
        return value.trimmed().toByteArray();
    }
    return QByteArray();
}

QString headerParameterText(QByteArrayView field, QByteArrayView name)
{
    // The plain form wins; the RFC 2231 form is tried only when the plain form decodes to empty
    // text.
    const QString plain = decodeEncodedWords(headerParameter(field, name)).trimmed();
    if (!plain.isEmpty())
        return plain;
    return extendedParameter(field, name).trimmed();
}

QString safeFileName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        // Control characters of both ranges: names decoded from UTF-8 can
        // carry the second one (U+0080 to U+009F) as easily as the first.
        if (c.category() == QChar::Other_Control || QStringView(u"\\/:*?\"<>|").contains(c))
            continue;
        out += c;
    }
    return out;
}

// Each call builds a fresh message; the stored header lines, subject and attachments are all new
// QByteArray or QString values.
MailMessage MailMessage::parse(LineSpan lines)
{
    MailMessage message;
    MailParser(message).takeMessage(lines, 0, true);
    return message;
}

} // namespace oz
