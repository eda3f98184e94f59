#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

struct UCollator;

namespace oz {

// The collation keys of a column's texts, one after the other in one block:
// keys compare as unsigned bytes, a key before any longer key it begins, in
// the order QCollator gives the texts in the locale (case-sensitive), or by
// code point in the C locale. Equal keys mean texts the collator calls equal.
//
// Running the collator over every text is most of a sort's work. So a key is
// put together from the collation elements of its characters, taken from
// the collator once per character (and per contraction such as Czech "ch")
// for the Latin letters and punctuation most texts here are made of; a text
// with any other character gets its elements from the collator whole. A
// locale whose settings that order does not follow (upper case first,
// French accents, reordered scripts) gets the collator's own keys.
class CollationKeys
{
public:
    explicit CollationKeys(const QLocale& locale);
    ~CollationKeys();
    CollationKeys(const CollationKeys&) = delete;
    CollationKeys& operator=(const CollationKeys&) = delete;

    // Room for this many keys of about this many bytes in all.
    void reserve(size_t keys, size_t bytes);
    void add(const QString& text);
    // Takes over the keys of another block (not finished) after its own.
    void append(const CollationKeys& other);
    // After the last key.
    void finish() { m_start.push_back(m_used); }

    size_t count() const { return m_start.empty() ? 0 : m_start.size() - 1; }
    const uchar* key(quint32 i) const { return m_bytes.data() + m_start[i]; }
    size_t length(quint32 i) const { return m_start[i + 1] - m_start[i]; }
    bool same(quint32 a, quint32 b) const;

private:
    class Elements;

    void addCollatorKey(const QString& text);
    void addFromElements(const QString& text);
    void appendBytes(const uchar* bytes, size_t size);
    uchar* room() { return m_bytes.data() + m_used; }
    size_t roomSize() const { return m_bytes.size() - m_used; }
    void grow(size_t need);

    QLocale m_locale;
    bool m_codePoints = false;
    UCollator* m_normalizing = nullptr;
    UCollator* m_plain = nullptr;
    std::shared_ptr<const Elements> m_elements; // null: the collator's own keys
    std::vector<uint64_t> m_textElements;       // of the text being added
    std::vector<uchar> m_bytes;
    size_t m_used = 0;
    std::vector<size_t> m_start;
};

} // namespace oz
