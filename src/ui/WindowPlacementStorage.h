#pragma once

#include "platform/Error.h"

#include <QString>
#include <functional>
#include <vector>

namespace oz {

// "Unable to write to <file>".
class IniWriteError : public Error
{
public:
    using Error::Error;
};

// The main window's access to its INI files: a current file (empty: the
// program INI file) and section (empty: the owner's class name), single
// values, and the fields it stores by itself.
class WindowPlacementStorage
{
public:
    WindowPlacementStorage(QString programIni, QString ownerSection);

    void setFileName(const QString& file) { m_fileName = file; }
    void setSection(const QString& section) { m_section = section; }
    QString fileName() const { return m_fileName; }
    QString section() const { return m_section; }
    QString currentFile() const;
    QString currentSection() const;

    // Files the program only reads (the suite's shared settings); a write
    // pointed at one of them is refused.
    void addReadOnlyFile(const QString& file) { m_readOnly.push_back(file); }

    QString readString(const QString& key, const QString& fallback) const;
    // Raises IniWriteError when the file cannot be written.
    void writeString(const QString& key, const QString& value);
    int readInteger(const QString& key, int fallback) const;
    void writeInteger(const QString& key, int value);

    // A field stored by itself under "<name>_<property>".
    struct StoredField
    {
        QString key;
        std::function<QString()> get;
        std::function<void(const QString&)> set;
    };
    void addStoredField(StoredField field) { m_fields.push_back(std::move(field)); }
    // Reads every stored field (trimmed, the field's value as default) from
    // the program INI file's owner section, unless "FormVersion" is negative,
    // and marks the storage restored.
    void restoreFields();
    // Writes "FormVersion" = 0 and then every stored field, once per run and
    // only after the fields were restored.
    void writeBackFields();
    bool restored() const { return m_restored; }

    // The quote rule: a value that begins and ends with the same quote
    // character is written inside one more pair of double quotes, so reading
    // it back gives it unchanged.
    static QString quoteForWrite(const QString& value);

private:
    QString m_programIni;
    QString m_ownerSection;
    QString m_fileName;
    QString m_section;
    std::vector<QString> m_readOnly;
    std::vector<StoredField> m_fields;
    bool m_restored = false;
    bool m_writtenBack = false;
};

} // namespace oz
