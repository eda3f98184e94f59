#include "db/CollationKeys.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>
#include <utility>

namespace oz {

namespace {

// A collator set as QCollator sets a case-sensitive one.
UCollator* openCollator(const QByteArray& name, UColAttributeValue normalization)
{
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(name.constData(), &status);
    if (U_FAILURE(status))
        return nullptr;
    const std::pair<UColAttribute, UColAttributeValue> attributes[] = {
        {UCOL_NORMALIZATION_MODE, normalization},
        {UCOL_STRENGTH, UCOL_DEFAULT_STRENGTH},
        {UCOL_NUMERIC_COLLATION, UCOL_OFF},
        {UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE}};
    for (const auto& [attribute, value] : attributes) {
        status = U_ZERO_ERROR;
        ucol_setAttribute(collator, attribute, value, &status);
    }
    return collator;
}

// Below U+0300 there are no combining marks: such a text is as
// normalization would leave it, and the plain collator is quicker.
bool needsNoNormalization(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300; });
}

// An element as the collator keeps it: the primary weight in the high 32
// bits, then 16 bits each of secondary and tertiary weight.
using Element = uint64_t;

// The elements the collator gives a text, in order. The iterator hands out
// each element in two halves when it does not fit 32 bits; the second one
// is marked as a continuation.
void collatorElements(const UCollator* collator, const UChar* text, int32_t length,
                      std::vector<Element>& out)
{
    UErrorCode status = U_ZERO_ERROR;
    UCollationElements* it = ucol_openElements(collator, text, length, &status);
    if (U_FAILURE(status))
        return;
    for (;;) {
        const int32_t half = ucol_next(it, &status);
        if (half == UCOL_NULLORDER || U_FAILURE(status))
            break;
        const auto h = uint32_t(half);
        if ((h & 0xc0) == 0xc0 && !out.empty()) {
            out.back() |= Element(h >> 16) << 32 | Element((h >> 8) & 0xff) << 16 | (h & 0x3f);
            continue;
        }
        out.push_back(Element(h & 0xffff0000) << 32 | Element((h >> 8) & 0xff) << 24 |
                      Element(h & 0xff) << 8);
    }
    ucol_closeElements(it);
}

} // namespace

// The elements of single characters (and contractions) for the Latin and
// punctuation ranges, taken from the collator as they are first met.
class CollationKeys::Elements
{
public:
    // The table for a locale, made on its first use and kept: null when
    // the collator compares in a way keys made of elements would not follow.
    static std::shared_ptr<const Elements> of(const QByteArray& locale, UCollator* collator)
    {
        static std::mutex mutex;
        static std::map<QByteArray, std::shared_ptr<const Elements>> made;
        const std::lock_guard lock(mutex);
        const auto known = made.find(locale);
        if (known != made.end())
            return known->second;
        std::shared_ptr<const Elements> elements;
        if (follows(collator)) {
            auto table = std::shared_ptr<Elements>(new Elements(collator));
            if (table->readContractions()) {
                table->readCharacters();
                elements = std::move(table);
            }
        }
        made.emplace(locale, elements);
        return elements;
    }

    // Appends the text's elements; false when a character of it is not in
    // the table (nothing useful is appended then).
    bool append(const char16_t* text, size_t length, std::vector<Element>& out) const
    {
        for (size_t i = 0; i < length;) {
            const char16_t c = text[i];
            if (!inRanges(c))
                return false;
            const Entry& e = m_table[c];
            if (e.kind == Kind::Outside)
                return false;
            size_t used = 1;
            uint32_t first = e.first, count = e.count;
            if (e.kind == Kind::Starts) {
                // The longest contraction that the text goes on with.
                for (const Contraction& k : m_contractions[e.contractions]) {
                    if (k.text.size() <= length - i &&
                        std::equal(k.text.begin(), k.text.end(), text + i)) {
                        used = k.text.size();
                        first = k.first;
                        count = k.count;
                        break;
                    }
                }
            }
            out.insert(out.end(), m_pool.begin() + first, m_pool.begin() + first + count);
            i += used;
        }
        return true;
    }

private:
    enum class Kind : uint8_t { Unknown, Single, Starts, Outside };
    struct Entry
    {
        Kind kind = Kind::Unknown;
        uint32_t first = 0, count = 0; // in the pool
        uint32_t contractions = 0;     // beginning with this character
    };
    struct Contraction
    {
        std::u16string text;
        uint32_t first, count;
    };

    explicit Elements(UCollator* collator) : m_collator(collator), m_table(Limit) {}

    // Latin letters, spacing accents, punctuation, currency and letter-like
    // symbols: no combining marks, no scripts that reorder.
    static constexpr char16_t Limit = 0x2150;
    static bool inRanges(char16_t c)
    {
        return c < 0x250 || (c >= 0x2b0 && c < 0x300) || (c >= 0x2000 && c < Limit);
    }

    std::pair<uint32_t, uint32_t> pooled(const std::u16string& text)
    {
        const auto first = uint32_t(m_pool.size());
        collatorElements(m_collator, reinterpret_cast<const UChar*>(text.data()),
                         int32_t(text.size()), m_pool);
        return {first, uint32_t(m_pool.size() - first)};
    }

    // Contractions within the ranges are looked up by their first
    // character.
    bool readContractions()
    {
        USet* with = uset_openEmpty();
        USet* without = uset_openEmpty();
        UErrorCode status = U_ZERO_ERROR;
        ucol_getContractionsAndExpansions(m_collator, with, nullptr, true, &status);
        ucol_getContractionsAndExpansions(m_collator, without, nullptr, false, &status);
        bool ok = U_SUCCESS(status);
        std::vector<std::u16string> contractions;
        const int32_t items = ok ? uset_getItemCount(with) : 0;
        for (int32_t i = 0; i < items && ok; ++i) {
            UChar32 start = 0, end = 0;
            UChar text[64];
            status = U_ZERO_ERROR;
            const int32_t length = uset_getItem(with, i, &start, &end, text, 64, &status);
            if (U_FAILURE(status)) {
                ok = false;
                break;
            }
            if (length == 0) { // characters on their own: keep them out
                for (UChar32 c = start; c <= end && c < Limit; ++c)
                    m_table[size_t(c)].kind = Kind::Outside;
                continue;
            }
            // One that goes on out of the ranges only meets texts that go
            // through the collator whole.
            if (!std::all_of(text, text + length, [](UChar c) { return inRanges(c); }))
                continue;
            if (uset_containsString(without, text, length)) {
                contractions.emplace_back(reinterpret_cast<const char16_t*>(text), size_t(length));
                continue;
            }
            // A character weighed by what comes before it (a middle dot
            // after an L, say): texts with it go through the collator.
            for (int32_t k = 1; k < length; ++k)
                m_table[text[k]].kind = Kind::Outside;
        }
        uset_close(with);
        uset_close(without);
        if (!ok)
            return false;
        std::sort(contractions.begin(), contractions.end(),
                  [](const std::u16string& a, const std::u16string& b) {
                      return a.size() > b.size(); // the longest tried first
                  });
        for (const std::u16string& text : contractions) {
            Entry& e = m_table[text.front()];
            if (e.kind == Kind::Outside)
                continue;
            if (e.kind == Kind::Unknown) {
                e.kind = Kind::Starts;
                e.contractions = uint32_t(m_contractions.size());
                m_contractions.emplace_back();
            }
            const auto [first, count] = pooled(text);
            m_contractions[e.contractions].push_back({text, first, count});
        }
        return true;
    }

    // Every character's own elements.
    void readCharacters()
    {
        for (char16_t c = 0; c < Limit; ++c) {
            Entry& e = m_table[c];
            if (!inRanges(c) || u_getCombiningClass(c) != 0)
                e.kind = Kind::Outside;
            if (e.kind == Kind::Outside)
                continue;
            const auto [first, count] = pooled(std::u16string(1, c));
            e.first = first;
            e.count = count;
            if (e.kind == Kind::Unknown)
                e.kind = Kind::Single;
        }
    }

    static bool follows(UCollator* collator)
    {
        const auto value = [&](UColAttribute attribute) {
            UErrorCode status = U_ZERO_ERROR;
            return ucol_getAttribute(collator, attribute, &status);
        };
        if (value(UCOL_FRENCH_COLLATION) != UCOL_OFF || value(UCOL_CASE_FIRST) != UCOL_OFF ||
            value(UCOL_CASE_LEVEL) != UCOL_OFF || value(UCOL_STRENGTH) != UCOL_TERTIARY ||
            value(UCOL_ALTERNATE_HANDLING) != UCOL_NON_IGNORABLE ||
            value(UCOL_NUMERIC_COLLATION) != UCOL_OFF)
            return false;
        UErrorCode status = U_ZERO_ERROR;
        return ucol_getReorderCodes(collator, nullptr, 0, &status) == 0;
    }

    UCollator* m_collator; // not owned, used while the table is made
    std::vector<Entry> m_table;
    std::vector<std::vector<Contraction>> m_contractions;
    std::vector<Element> m_pool;
};

CollationKeys::CollationKeys(const QLocale& locale) : m_locale(locale)
{
    if (locale.language() == QLocale::C) {
        m_codePoints = true;
        return;
    }
    const QByteArray name = locale.bcp47Name().replace(u'-', u'_').toLatin1();
    m_normalizing = openCollator(name, UCOL_ON);
    m_plain = openCollator(name, UCOL_OFF);
    if (m_plain)
        m_elements = Elements::of(name, m_plain);
}

CollationKeys::~CollationKeys()
{
    if (m_normalizing)
        ucol_close(m_normalizing);
    if (m_plain)
        ucol_close(m_plain);
}

void CollationKeys::reserve(size_t keys, size_t bytes)
{
    m_start.reserve(keys + 1);
    // A Latin letter makes about two bytes of a collator's key, and eight of
    // one made of elements.
    m_bytes.resize(m_codePoints ? bytes * 3 : m_elements ? bytes * 8 : bytes * 3 + keys * 8);
}

void CollationKeys::add(const QString& text)
{
    m_start.push_back(m_used);
    // An empty text comes before any other, also before one the collator
    // finds nothing in (control characters alone), as QCollator has it.
    if (text.isEmpty())
        return;
    if (m_codePoints) {
        const QByteArray utf8 = text.toUtf8();
        appendBytes(reinterpret_cast<const uchar*>(utf8.constData()), size_t(utf8.size()));
    } else if (m_elements) {
        addFromElements(text);
    } else {
        addCollatorKey(text);
    }
}

void CollationKeys::addCollatorKey(const QString& text)
{
    const UCollator* collator = needsNoNormalization(text) ? m_plain : m_normalizing;
    if (!collator)
        return; // a locale without collation: every text alike
    const auto* chars = reinterpret_cast<const UChar*>(text.utf16());
    const auto length = int32_t(text.size());
    int32_t size = ucol_getSortKey(collator, chars, length, room(), int32_t(roomSize()));
    if (size_t(size) > roomSize()) {
        grow(size_t(size));
        size = ucol_getSortKey(collator, chars, length, room(), int32_t(roomSize()));
    }
    // Without the closing zero, which adds nothing to the order.
    m_used += size_t(qMax(size - 1, 0));
}

// The key of elements is the primary weights, then the secondary and then the
// tertiary ones, leaving out zero weights, each level closed by a zero byte
// (less than any weight's first byte): the order in which the collator
// compares them. Primary weights have one to four bytes, as the collator
// writes them; the others have two. Case bits stay out of the tertiary
// weights, as they do when upper case is not put first.
void CollationKeys::addFromElements(const QString& text)
{
    m_textElements.clear();
    const auto* chars = reinterpret_cast<const char16_t*>(text.utf16());
    if (!m_elements->append(chars, size_t(text.size()), m_textElements)) {
        m_textElements.clear();
        collatorElements(needsNoNormalization(text) ? m_plain : m_normalizing,
                         reinterpret_cast<const UChar*>(chars), int32_t(text.size()),
                         m_textElements);
    }
    const size_t most = m_textElements.size() * 8 + 2;
    if (most > roomSize())
        grow(most);
    uchar* out = room();
    for (const Element e : m_textElements) {
        const auto p = uint32_t(e >> 32);
        if (p == 0)
            continue;
        *out++ = uchar(p >> 24);
        for (int shift = 16; shift >= 0 && ((p >> shift) & 0xff) != 0; shift -= 8)
            *out++ = uchar(p >> shift);
    }
    *out++ = 0;
    for (const Element e : m_textElements) {
        const auto s = uint32_t(e >> 16) & 0xffff;
        if (s == 0)
            continue;
        *out++ = uchar(s >> 8);
        *out++ = uchar(s);
    }
    *out++ = 0;
    for (const Element e : m_textElements) {
        const auto t = uint32_t(e) & 0x3f3f;
        if (t == 0)
            continue;
        *out++ = uchar(t >> 8);
        *out++ = uchar(t);
    }
    m_used = size_t(out - m_bytes.data());
}

} // namespace oz
