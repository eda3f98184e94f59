// The INI reader and writer, on a file of any content. The input is
// "section\nkey\nvalue\n" followed by the file's bytes.
#include "platform/IniProfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace {

bool plainWord(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'_')
            return false;
    }
    return true;
}

QString takeLine(QByteArrayView& data)
{
    const qsizetype end = data.indexOf('\n');
    if (end < 0)
        return QString();
    const QString line = QString::fromLatin1(data.first(end));
    data = data.sliced(end + 1);
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    // Kept in memory where the system offers it: a file per run.
    static QTemporaryDir dir(QFile::exists(QStringLiteral("/dev/shm"))
                                 ? QStringLiteral("/dev/shm/fuzz_ini-XXXXXX")
                                 : QString());
    QByteArrayView data(reinterpret_cast<const char*>(bytes), qsizetype(size));
    const QString section = takeLine(data);
    const QString key = takeLine(data);
    const QString value = takeLine(data);
    const QString path = dir.filePath(QStringLiteral("f.ini"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        f.write(data.data(), data.size());
    }
    (void)oz::IniProfile::read(path, section, key);
    const bool written = oz::IniProfile::write(path, section, key, value);
    // Plain names and values always come back as written.
    if (plainWord(section) && plainWord(key) && plainWord(value)) {
        if (!written || oz::IniProfile::read(path, section, key) != value)
            abort();
    }
    return 0;
}
