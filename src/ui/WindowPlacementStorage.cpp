/*
 * Reads and writes single INI values for the main window through a current file and section, each
 * falling back to the program INI file or the owner section when empty. A write to any file
 * registered as read-only is refused, and a refused or failed write raises IniWriteError.
 * restoreFields and writeBackFields clear the current file and section while they run, so stored
 * fields always use the fallback pair. Both methods put the previous values back afterwards, and
 * writeBackFields does so when a write throws as well.
 */
#include "ui/WindowPlacementStorage.h"

#include "platform/Convert.h"
#include "platform/FileIdentity.h"
#include "platform/IniProfile.h"

namespace oz {

WindowPlacementStorage::WindowPlacementStorage(QString programIni, QString ownerSection)
    : m_programIni(std::move(programIni)), m_ownerSection(std::move(ownerSection))
{}

QString WindowPlacementStorage::currentFile() const
{
    return m_fileName.isEmpty() ? m_programIni : m_fileName;
}

QString WindowPlacementStorage::currentSection() const
{
    return m_section.isEmpty() ? m_ownerSection : m_section;
}

QString WindowPlacementStorage::readString(const QString& key, const QString& fallback) const
{
    return IniProfile::readString(currentFile(), currentSection(), key, fallback);
}

QString WindowPlacementStorage::quoteForWrite(const QString& value)
{
    // Example: 'abc' with its single quotes is written as "'abc'", while a value whose two ends
    // differ, or a lone quote character, is written unchanged.
    if (value.size() >= 2) {
        const QChar q = value.front();
        if ((q == u'"' || q == u'\'') && value.back() == q)
            return u'"' + value + u'"';
    }
    return value;
}

void WindowPlacementStorage::writeString(const QString& key, const QString& value)
{
    const QString file = currentFile();
    // Compared as found on disk: names that differ only in case can be one
    // file.
    const QString found = IniProfile::locate(file);
    bool readOnly = false;
    for (const QString& ro : m_readOnly)
        readOnly = readOnly || sameFile(IniProfile::locate(ro), found);
    // A refused write and a failed write raise the same error.
    if (readOnly || !IniProfile::write(file, currentSection(), key, quoteForWrite(value)))
        throw IniWriteError(QStringLiteral("Unable to write to %1").arg(file));
}

int WindowPlacementStorage::readInteger(const QString& key, int fallback) const
{
    // The fallback is passed as text too, so a missing key yields its digits and an unparsable
    // value falls back again through strToIntDef.
    return strToIntDef(readString(key, QString::number(fallback)), fallback);
}

void WindowPlacementStorage::writeInteger(const QString& key, int value)
{
    writeString(key, QString::number(value));
}

void WindowPlacementStorage::restoreFields()
{
    const QString file = m_fileName, section = m_section;
    m_fileName.clear();
    m_section.clear();
    // A missing FormVersion reads as 0, so restoring goes ahead; only a negative stored value
    // skips the fields and leaves m_restored false.
    if (readInteger(QStringLiteral("FormVersion"), 0) >= 0) {
        for (const StoredField& f : m_fields)
            f.set(readString(f.key, f.get().trimmed()).trimmed());
        m_restored = true;
    }
    m_fileName = file;
    m_section = section;
}

void WindowPlacementStorage::writeBackFields()
{
    // The flag is set before anything is written, so after a failed write-back a second call does
    // not try again.
    if (!m_restored || m_writtenBack)
        return;
    m_writtenBack = true;
    const QString file = m_fileName, section = m_section;
    m_fileName.clear();
    m_section.clear();
    try {
        writeInteger(QStringLiteral("FormVersion"), 0);
        for (const StoredField& f : m_fields)
            writeString(f.key, f.get().trimmed());
    } catch (...) {
        m_fileName = file;
        m_section = section;
        throw;
    }
    m_fileName = file;
    m_section = section;
}

} // namespace oz
