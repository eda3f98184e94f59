#include "platform/IniProfile.h"

#include "platform/Cp1250.h"
#include "platform/ReplacingFile.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <vector>

namespace oz::IniProfile {

namespace {

// Cp1250Utf8Mark: a UTF-8 mark in front of Windows-1250 bytes, as an editor
// leaves it that was once told to save the file "with BOM".
enum class Encoding { Cp1250, Utf8Bom, Utf16LeBom, Cp1250Utf8Mark };

// One line of the file as bytes: [begin, end) is the text, [end, next) its
// line break (empty for a last line without one).
struct Line
{
    qsizetype begin;
    qsizetype end;
    qsizetype next;
};

struct Document
{
    Encoding encoding = Encoding::Cp1250;
    QByteArray bytes; // without the byte order mark, UTF-16 turned into UTF-8
    std::vector<Line> lines;
};

bool isCp1250(const Document& doc)
{
    return doc.encoding == Encoding::Cp1250 || doc.encoding == Encoding::Cp1250Utf8Mark;
}

QString decode(const Document& doc, QByteArrayView raw)
{
    if (isCp1250(doc))
        return Cp1250::decode(raw);
    // A mark at the start of a line past the first is a character, as it is
    // in Windows-1250, not something to skip.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return utf8(raw);
}

QByteArray encode(const Document& doc, const QString& text)
{
    if (isCp1250(doc))
        return Cp1250::encode(text);
    return text.toUtf8();
}

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

bool isUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

Document load(const QByteArray& fileBytes)
{
    Document doc;
    if (fileBytes.startsWith("\xFF\xFE")) {
        doc.encoding = Encoding::Utf16LeBom;
        const QByteArrayView body(fileBytes.constData() + 2, fileBytes.size() - 2);
        doc.bytes =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(body.data()), body.size() / 2)
                .toUtf8();
    } else if (fileBytes.startsWith("\xEF\xBB\xBF")) {
        doc.bytes = fileBytes.mid(3);
        doc.encoding = isUtf8(doc.bytes) ? Encoding::Utf8Bom : Encoding::Cp1250Utf8Mark;
    } else {
        doc.bytes = fileBytes;
    }
    const QByteArray& b = doc.bytes;
    qsizetype i = 0;
    while (i < b.size()) {
        qsizetype end = i;
        while (end < b.size() && b[end] != '\r' && b[end] != '\n')
            ++end;
        qsizetype next = end;
        if (next < b.size()) {
            if (b[next] == '\r' && next + 1 < b.size() && b[next + 1] == '\n')
                next += 2;
            else
                next += 1;
        }
        doc.lines.push_back({i, end, next});
        i = next;
    }
    return doc;
}

QByteArray serialise(const Document& doc)
{
    switch (doc.encoding) {
    case Encoding::Cp1250:
        return doc.bytes;
    case Encoding::Cp1250Utf8Mark:
        // Once the bytes that were not UTF-8 are gone, the mark would make
        // the rest read as UTF-8 next time; without it they stay what they were.
        if (!isAscii(doc.bytes) && isUtf8(doc.bytes))
            return doc.bytes;
        return QByteArray("\xEF\xBB\xBF") + doc.bytes;
    case Encoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + doc.bytes;
    case Encoding::Utf16LeBom: {
        const QString text = QString::fromUtf8(doc.bytes);
        QByteArray out("\xFF\xFE");
        out.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        return out;
    }
    }
    return doc.bytes;
}

QByteArrayView lineText(const Document& doc, const Line& l)
{
    return QByteArrayView(doc.bytes.constData() + l.begin, l.end - l.begin);
}

// Section name when the line is a section header.
std::optional<QString> sectionName(const Document& doc, const Line& l)
{
    const QString t = decode(doc, lineText(doc, l)).trimmed();
    if (!t.startsWith(u'['))
        return std::nullopt;
    const int close = t.indexOf(u']');
    return (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
}

struct KeyLine
{
    QString key;
    QString value;
};

std::optional<KeyLine> keyLine(const Document& doc, const Line& l)
{
    const QString t = decode(doc, lineText(doc, l));
    const int eq = t.indexOf(u'=');
    if (eq < 0)
        return std::nullopt;
    return KeyLine{t.left(eq).trimmed(), t.mid(eq + 1).trimmed()};
}

struct Found
{
    std::optional<size_t> sectionLine;
    std::optional<size_t> keyLine;
    size_t lastContentLine = 0; // last non-blank line of the section
};

Found find(const Document& doc, const QString& section, const QString& key)
{
    Found f;
    bool inSection = false;
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        const Line& l = doc.lines[i];
        if (const auto name = sectionName(doc, l)) {
            if (inSection)
                break; // only the first section of that name counts
            if (name->compare(section, Qt::CaseInsensitive) == 0) {
                inSection = true;
                f.sectionLine = i;
                f.lastContentLine = i;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (!lineText(doc, l).trimmed().isEmpty())
            f.lastContentLine = i;
        if (f.keyLine)
            continue;
        if (const auto kl = keyLine(doc, l); kl && kl->key.compare(key, Qt::CaseInsensitive) == 0)
            f.keyLine = i;
    }
    return f;
}

QString unquote(const QString& value)
{
    if (value.size() >= 2) {
        const QChar q = value.front();
        if ((q == u'"' || q == u'\'') && value.back() == q)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

// False for anything but a regular file of at most maxFileSize bytes: a file
// that size is no settings file, and a device or pipe would never end.
bool readFile(const QString& file, QByteArray& bytes)
{
    const QFileInfo info(file);
    if (!info.isFile() || info.size() > maxFileSize)
        return false;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    bytes = f.read(maxFileSize + 1);
    return bytes.size() <= maxFileSize && f.error() == QFileDevice::NoError;
}

} // namespace

QString locate(const QString& file)
{
    const QFileInfo info(file);
    if (info.exists())
        return file;
    const QString name = info.fileName();
    QString found;
    QDirIterator it(info.absolutePath(), QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (!found.isEmpty())
            return file; // which one would be a guess
        found = it.filePath();
    }
    return found.isEmpty() ? file : found;
}

std::optional<QString> read(const QString& name, const QString& section, const QString& key)
{
    const QString file = locate(name);
    QByteArray bytes;
    if (!readFile(file, bytes))
        return std::nullopt;
    const Document doc = load(bytes);
    const Found f = find(doc, section, key);
    if (!f.keyLine)
        return std::nullopt;
    return unquote(keyLine(doc, doc.lines[*f.keyLine])->value);
}

QString readString(const QString& file, const QString& section, const QString& key,
                   const QString& fallback)
{
    return read(file, section, key).value_or(fallback);
}

bool write(const QString& name, const QString& section, const QString& key, const QString& value)
{
    const QString file = locate(name);
    QByteArray bytes;
    const QFileInfo info(file);
    if (info.exists() && (!info.isWritable() || !readFile(file, bytes)))
        return false;
    Document doc = load(bytes);
    const Found f = find(doc, section, key);
    const QByteArray crlf("\r\n");

    if (f.keyLine) {
        // Keep the key as the file spells it; replace the rest of the line.
        const Line& l = doc.lines[*f.keyLine];
        const QString existingKey = keyLine(doc, l)->key;
        doc.bytes.replace(l.begin, l.end - l.begin, encode(doc, existingKey + u'=' + value));
    } else if (f.sectionLine) {
        const Line& after = doc.lines[f.lastContentLine];
        QByteArray insert = encode(doc, key + u'=' + value) + crlf;
        if (after.next == after.end) // the section's last line has no line break
            insert.prepend(crlf);
        doc.bytes.insert(after.next, insert);
    } else {
        QByteArray add;
        if (!doc.bytes.isEmpty()) {
            if (!doc.bytes.endsWith('\n') && !doc.bytes.endsWith('\r'))
                add += crlf;
        }
        add += encode(doc, u'[' + section + u']') + crlf;
        add += encode(doc, key + u'=' + value) + crlf;
        doc.bytes += add;
    }

    const QByteArray data = serialise(doc);
    // A new file renamed into place: a link planted at the name is replaced,
    // never written through.
    ReplacingFile out(file);
    if (out.open())
        return out.write(data) && out.commit();
    // A folder that takes no new file: an existing regular file (no link) is
    // rewritten where it stands.
    if (info.isSymLink() || !info.isFile())
        return false;
    QFile direct(file);
    return direct.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           direct.write(data) == data.size() && direct.flush();
}

} // namespace oz::IniProfile
