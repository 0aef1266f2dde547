#include "text/SearchTextQuery.h"

#include "core/Log.h"
#include "text/ChineseScriptConverter.h"
#include "text/CollationLocale.h"

#include <QByteArray>

#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uchar.h>
#include <unicode/usearch.h>
#include <unicode/uset.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The two conversions of a query: Taiwan-standard Traditional to Simplified
// and Simplified to Taiwan-standard Traditional, both with phrases. Either
// is absent when its configuration cannot be loaded.
struct ChineseConverters {
    std::shared_ptr<const ChineseScriptConverter> simplified;
    std::shared_ptr<const ChineseScriptConverter> traditional;

    static const ChineseConverters& shared() {
        static const ChineseConverters converters{ChineseScriptConverter::shared(u"tw2sp"),
                                                  ChineseScriptConverter::shared(u"s2twp")};
        return converters;
    }

    static ChineseConverters fromFolder(const QString& folder) {
        return {ChineseScriptConverter::load(u"tw2sp", folder), ChineseScriptConverter::load(u"s2twp", folder)};
    }
};

const UChar* utf16(QStringView text) {
    return reinterpret_cast<const UChar*>(text.utf16());
}

bool searchable(QStringView text) {
    // ICU counts in 32 bits.
    return !text.isEmpty() && text.size() <= std::numeric_limits<int32_t>::max();
}

using Weight = uint16_t;
using Weights = std::vector<Weight>;

// The primary weights of a text in order, ignorables left out. A match at
// primary strength is a run of the text's weights equal to the pattern's,
// so a text whose weights do not hold the pattern's cannot match it; that
// check costs less than the search itself.
bool iteratedWeights(UCollationElements* elements, QStringView text, Weights& weights) {
    weights.clear();
    UErrorCode status = U_ZERO_ERROR;
    ucol_setText(elements, utf16(text), static_cast<int32_t>(text.size()), &status);
    while (U_SUCCESS(status)) {
        const int32_t element = ucol_next(elements, &status);
        if (element == UCOL_NULLORDER)
            break;
        if (const auto primary = static_cast<Weight>(ucol_primaryOrder(element)))
            weights.push_back(primary);
    }
    return U_SUCCESS(status);
}

// The weights of each BMP code unit on its own. A text's weights are those
// of its units one after the other unless a contraction forms, which needs
// both its first character and a later one: the later ones are marked (or
// the first, when it is a noncharacter that text never holds), and a text
// with a marked unit or a surrogate is iterated instead. Looking units up
// costs a fraction of ICU's iteration.
class UnitWeightTable {
public:
    static std::unique_ptr<const UnitWeightTable> build(const UCollator* collator) {
        UErrorCode status = U_ZERO_ERROR;
        static const UChar kNothing = 0;
        UCollationElements* elements = ucol_openElements(collator, &kNothing, 0, &status);
        if (U_FAILURE(status))
            return nullptr;
        auto table = std::unique_ptr<UnitWeightTable>(new UnitWeightTable);
        table->m_offsets.reserve(kUnits + 1);
        table->m_offsets.push_back(0);
        Weights unitWeights;
        bool complete = true;
        for (uint32_t unit = 0; unit < kUnits && complete; ++unit) {
            // A unit with a leading combining class can make the text one
            // that ICU normalises before collating it.
            if (U16_IS_SURROGATE(unit) || u_getIntPropertyValue(static_cast<UChar32>(unit),
                                                                UCHAR_LEAD_CANONICAL_COMBINING_CLASS) != 0) {
                table->m_contextual[unit] = true;
            } else {
                const auto character = static_cast<char16_t>(unit);
                complete = iteratedWeights(elements, QStringView(&character, 1), unitWeights);
                table->m_weights.insert(table->m_weights.end(), unitWeights.begin(), unitWeights.end());
            }
            table->m_offsets.push_back(static_cast<uint32_t>(table->m_weights.size()));
        }
        ucol_closeElements(elements);
        if (!complete || !table->markContractions(collator))
            return nullptr;
        return table;
    }

    // False when the text must be iterated. `edges` marks each weight that
    // begins a unit (kUnitStart) and each that ends one (kUnitEnd); it is
    // left empty when a unit of the text can join the one before into one
    // character as the search sees it (a spacing mark, a conjoining jamo),
    // where a run of whole units is no proof of a match.
    bool weightsOf(QStringView text, Weights& weights, std::vector<uint8_t>& edges) const {
        weights.clear();
        edges.clear();
        // Most units have one weight or none; the lists keep their capacity
        // from one text to the next.
        weights.reserve(static_cast<std::size_t>(text.size()));
        edges.reserve(static_cast<std::size_t>(text.size()));
        uint8_t joining = 0;
        for (const QChar character : text) {
            const char16_t unit = character.unicode();
            if (m_contextual[unit])
                return false;
            joining |= m_joining[unit];
            const uint32_t first = m_offsets[unit];
            const uint32_t end = m_offsets[unit + 1u];
            if (end == first + 1) {
                weights.push_back(m_weights[first]);
                edges.push_back(kUnitStart | kUnitEnd);
                continue;
            }
            for (uint32_t at = first; at < end; ++at) {
                weights.push_back(m_weights[at]);
                edges.push_back(static_cast<uint8_t>((at == first ? kUnitStart : 0) | (at + 1 == end ? kUnitEnd : 0)));
            }
        }
        if (joining)
            edges.clear();
        return true;
    }

    static constexpr uint8_t kUnitStart = 1;
    static constexpr uint8_t kUnitEnd = 2;

private:
    static constexpr uint32_t kUnits = 0x10000;

    UnitWeightTable() : m_contextual(kUnits, 0), m_joining(kUnits, 0) {
        for (uint32_t unit = 0; unit < kUnits; ++unit) {
            const auto breakClass = static_cast<UGraphemeClusterBreak>(
                u_getIntPropertyValue(static_cast<UChar32>(unit), UCHAR_GRAPHEME_CLUSTER_BREAK));
            m_joining[unit] = breakClass != U_GCB_OTHER && breakClass != U_GCB_CONTROL && breakClass != U_GCB_CR &&
                              breakClass != U_GCB_LF;
        }
    }

    void markCodePoint(UChar32 codePoint) {
        // A supplementary one is made of surrogates, which are marked already.
        if (codePoint < static_cast<UChar32>(kUnits))
            m_contextual[static_cast<std::size_t>(codePoint)] = true;
    }

    bool markContractions(const UCollator* collator) {
        UErrorCode status = U_ZERO_ERROR;
        USet* contractions = uset_openEmpty();
        ucol_getContractionsAndExpansions(collator, contractions, nullptr, true, &status);
        const int32_t items = uset_getItemCount(contractions);
        std::vector<UChar> string(64);
        for (int32_t item = 0; item < items && U_SUCCESS(status); ++item) {
            UChar32 first = 0;
            UChar32 last = 0;
            int32_t length = uset_getItem(contractions, item, &first, &last, string.data(),
                                          static_cast<int32_t>(string.size()), &status);
            if (status == U_BUFFER_OVERFLOW_ERROR) {
                status = U_ZERO_ERROR;
                string.resize(static_cast<std::size_t>(length));
                length = uset_getItem(contractions, item, &first, &last, string.data(), length, &status);
            }
            if (U_FAILURE(status))
                break;
            if (length == 0) {
                for (UChar32 codePoint = first; codePoint <= last; ++codePoint)
                    markCodePoint(codePoint);
                continue;
            }
            int32_t at = 0;
            UChar32 starter = 0;
            U16_NEXT(string.data(), at, length, starter);
            if (u_hasBinaryProperty(starter, UCHAR_NONCHARACTER_CODE_POINT)) {
                markCodePoint(starter);
                continue;
            }
            while (at < length) {
                UChar32 later = 0;
                U16_NEXT(string.data(), at, length, later);
                markCodePoint(later);
            }
        }
        uset_close(contractions);
        return U_SUCCESS(status);
    }

    std::vector<uint32_t> m_offsets;
    Weights m_weights;
    std::vector<uint8_t> m_contextual;
    // Units that join the one before into one user-perceived character.
    std::vector<uint8_t> m_joining;
};

// A locale's collation at primary strength, which ignores case, diacritics
// and width. Built once per locale and kept for the process; searches use
// clones, so no two threads share a collator.
struct LocaleCollation {
    LocaleCollation() = default;
    ~LocaleCollation() {
        if (collator)
            ucol_close(collator);
    }
    LocaleCollation(const LocaleCollation&) = delete;
    LocaleCollation& operator=(const LocaleCollation&) = delete;

    // Null when none could be opened: the queries then match case-folded
    // text.
    UCollator* collator = nullptr;
    // Whether a text's weights tell which variants can occur: not under
    // shifted handling (Thai's default, for one), where the search ignores
    // spaces and punctuation that still have weights.
    bool weightsTellMatches = false;
    // Null where a text's weights need ICU's iteration (numeric collation
    // turns runs of digits into one weight).
    std::unique_ptr<const UnitWeightTable> units;
};

std::mutex collationsLock;

UCollator* openIcuCollator(const char* locale, QString& failure) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(locale, &status);
    if (U_SUCCESS(status))
        return collator;
    if (collator)
        ucol_close(collator);
    failure = QString::fromLatin1(u_errorName(status));
    return nullptr;
}

// The collation of `locale` as `open` gives it. One that cannot be opened is
// said once, here, and leaves the collation without a collator.
std::unique_ptr<LocaleCollation> openCollation(const std::string& locale,
                                               const SearchTextQuery::CollatorOpener& open) {
    auto entry = std::make_unique<LocaleCollation>();
    QString failure;
    entry->collator = open(locale.c_str(), failure);
    if (!entry->collator) {
        logLine(u"SearchTextQuery",
                u"no collator for locale \"%1\" (%2); searches match case-folded text instead"_s.arg(
                    locale.empty() ? u"root"_s : QString::fromStdString(locale),
                    failure.isEmpty() ? u"unknown error"_s : failure));
        return entry;
    }
    UErrorCode status = U_ZERO_ERROR;
    ucol_setStrength(entry->collator, UCOL_PRIMARY);
    // Canonically equivalent texts match alike, also where marks stand in
    // an order that is not the canonical one.
    ucol_setAttribute(entry->collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    entry->weightsTellMatches =
        ucol_getAttribute(entry->collator, UCOL_ALTERNATE_HANDLING, &status) == UCOL_NON_IGNORABLE;
    const bool numeric = ucol_getAttribute(entry->collator, UCOL_NUMERIC_COLLATION, &status) == UCOL_ON;
    if (U_FAILURE(status))
        entry->weightsTellMatches = false;
    if (entry->weightsTellMatches && !numeric)
        entry->units = UnitWeightTable::build(entry->collator);
    return entry;
}

const LocaleCollation& localeCollation(const std::string& locale) {
    static std::map<std::string, std::unique_ptr<LocaleCollation>> built;
    std::lock_guard guard(collationsLock);
    std::unique_ptr<LocaleCollation>& entry = built[locale];
    if (!entry)
        entry = openCollation(locale, openIcuCollator);
    return *entry;
}

UCollator* cloneOf(const LocaleCollation& collation) {
    if (!collation.collator)
        return nullptr;
    std::lock_guard guard(collationsLock);
    UErrorCode status = U_ZERO_ERROR;
    UCollator* clone = ucol_clone(collation.collator, &status);
    if (U_FAILURE(status)) {
        if (clone)
            ucol_close(clone);
        return nullptr;
    }
    return clone;
}

QByteArray primarySortKey(const UCollator* collator, QStringView text) {
    const auto length = static_cast<int32_t>(text.size());
    QByteArray key(64, Qt::Uninitialized);
    int32_t needed = ucol_getSortKey(collator, utf16(text), length, reinterpret_cast<uint8_t*>(key.data()),
                                     static_cast<int32_t>(key.size()));
    if (needed > key.size()) {
        key.resize(needed);
        needed = ucol_getSortKey(collator, utf16(text), length, reinterpret_cast<uint8_t*>(key.data()), needed);
    }
    key.resize(needed);
    return key;
}

// One query's search state for one thread at a time: a collator of its own,
// an element iterator for the weights of a text and one string search per
// variant, opened on first use and then pointed at each new text.
struct Searcher {
    const LocaleCollation& collation;
    UCollator* collator = nullptr;
    UCollationElements* elements = nullptr;
    std::vector<UStringSearch*> searches;
    Weights textWeights;
    bool textWeightsKnown = false;
    // Where the text's units begin and end among its weights; empty when
    // the weights came from iteration or the units do not tell.
    std::vector<uint8_t> unitEdges;

    Searcher(const LocaleCollation& collation, UCollator* owned, std::size_t variantCount)
        : collation(collation), collator(owned), searches(variantCount, nullptr) {
        UErrorCode status = U_ZERO_ERROR;
        static const UChar kNothing = 0;
        elements = ucol_openElements(collator, &kNothing, 0, &status);
        if (U_FAILURE(status))
            elements = nullptr;
    }
    ~Searcher() {
        for (UStringSearch* search : searches)
            if (search)
                usearch_close(search);
        if (elements)
            ucol_closeElements(elements);
        ucol_close(collator);
    }
    Searcher(const Searcher&) = delete;
    Searcher& operator=(const Searcher&) = delete;

    void takeWeightsOf(QStringView text) {
        textWeightsKnown = false;
        unitEdges.clear();
        if (!collation.weightsTellMatches)
            return;
        if (collation.units && collation.units->weightsOf(text, textWeights, unitEdges)) {
            textWeightsKnown = true;
        } else {
            unitEdges.clear();
            textWeightsKnown = elements && iteratedWeights(elements, text, textWeights);
        }
    }
};

} // namespace

struct SearchTextQuery::Matcher {
    const LocaleCollation* collation = nullptr;
    // The collation of a query built with an opener of its own.
    std::shared_ptr<const LocaleCollation> ownCollation;
    // Built without a collator: the variants match case-folded text.
    bool caseFolded = false;
    QStringList variants;
    // Per variant; empty for a variant of ignorable characters only, which
    // matches nothing.
    std::vector<Weights> variantWeights;

    mutable std::mutex lock;
    mutable std::vector<std::unique_ptr<Searcher>> idle;

    std::unique_ptr<Searcher> checkOut() const {
        {
            std::lock_guard guard(lock);
            if (!idle.empty()) {
                std::unique_ptr<Searcher> searcher = std::move(idle.back());
                idle.pop_back();
                return searcher;
            }
        }
        UCollator* collator = cloneOf(*collation);
        if (!collator)
            return nullptr;
        return std::make_unique<Searcher>(*collation, collator, static_cast<std::size_t>(variants.size()));
    }

    void checkIn(std::unique_ptr<Searcher> searcher) const {
        if (!searcher)
            return;
        std::lock_guard guard(lock);
        idle.push_back(std::move(searcher));
    }
};

namespace {

using Range = SearchTextQuery::Range;
using Matcher = SearchTextQuery::Matcher;

// A searcher borrowed from the query for one call on one text.
class Lease {
public:
    Lease(const Matcher& matcher, QStringView text) : m_matcher(matcher), m_searcher(matcher.checkOut()), m_text(text) {
        if (m_searcher)
            m_searcher->takeWeightsOf(text);
    }
    ~Lease() { m_matcher.checkIn(std::move(m_searcher)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    bool usable() const { return m_searcher != nullptr; }

    enum class Occurrence { absent, present, unsure };
    // What the weights alone tell of the variant in the text: absent when
    // its weights are nowhere among the text's; present when they stand as
    // a run of whole units of a text whose units each make a character of
    // their own, which is the match the search would find; otherwise only
    // the search can tell.
    Occurrence occurrence(qsizetype variant) const {
        const Weights& pattern = m_matcher.variantWeights[static_cast<std::size_t>(variant)];
        if (pattern.empty())
            return Occurrence::absent;
        if (!m_searcher->textWeightsKnown)
            return Occurrence::unsure;
        const Weights& weights = m_searcher->textWeights;
        const std::vector<uint8_t>& edges = m_searcher->unitEdges;
        bool found = false;
        for (auto at = weights.begin();
             (at = std::search(at, weights.end(), pattern.begin(), pattern.end())) != weights.end(); ++at) {
            found = true;
            if (edges.empty())
                break;
            const auto first = static_cast<std::size_t>(at - weights.begin());
            const std::size_t last = first + pattern.size() - 1;
            if ((edges[first] & UnitWeightTable::kUnitStart) && (edges[last] & UnitWeightTable::kUnitEnd))
                return Occurrence::present;
        }
        return found ? Occurrence::unsure : Occurrence::absent;
    }

    // The variant's search set to the text; null when the variant cannot
    // occur in it.
    UStringSearch* search(qsizetype variant) {
        const Weights& pattern = m_matcher.variantWeights[static_cast<std::size_t>(variant)];
        if (pattern.empty())
            return nullptr;
        if (m_searcher->textWeightsKnown) {
            const Weights& weights = m_searcher->textWeights;
            if (std::search(weights.begin(), weights.end(), pattern.begin(), pattern.end()) == weights.end())
                return nullptr;
        }
        UStringSearch*& search = m_searcher->searches[static_cast<std::size_t>(variant)];
        UErrorCode status = U_ZERO_ERROR;
        if (!search) {
            const QString& variantText = m_matcher.variants.at(variant);
            search = usearch_openFromCollator(utf16(variantText), static_cast<int32_t>(variantText.size()),
                                              utf16(m_text), static_cast<int32_t>(m_text.size()),
                                              m_searcher->collator, nullptr, &status);
            if (U_FAILURE(status)) {
                if (search)
                    usearch_close(search);
                search = nullptr;
            }
            return search;
        }
        usearch_setText(search, utf16(m_text), static_cast<int32_t>(m_text.size()), &status);
        return U_SUCCESS(status) ? search : nullptr;
    }

private:
    const Matcher& m_matcher;
    std::unique_ptr<Searcher> m_searcher;
    QStringView m_text;
};

std::optional<Range> occurrence(UStringSearch* search, int32_t position, UErrorCode status) {
    if (U_FAILURE(status) || position == USEARCH_DONE)
        return std::nullopt;
    const int32_t length = usearch_getMatchedLength(search);
    // An empty match would never advance.
    if (length <= 0)
        return std::nullopt;
    return Range{position, length};
}

std::optional<Range> firstOccurrence(UStringSearch* search) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t position = usearch_first(search, &status);
    return occurrence(search, position, status);
}

// Occurrences of one variant do not overlap: the search goes on from the
// end of the last one.
std::optional<Range> nextOccurrence(UStringSearch* search) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t position = usearch_next(search, &status);
    return occurrence(search, position, status);
}

struct Cursor {
    qsizetype variant = 0;
    Range at;
    UStringSearch* search = nullptr;
};

// Earliest start first, then the longer occurrence, then the variant listed first.
template <typename AnyCursor>
bool precedes(const AnyCursor& a, const AnyCursor& b) {
    if (a.at.start != b.at.start)
        return a.at.start < b.at.start;
    if (a.at.length != b.at.length)
        return a.at.length > b.at.length;
    return a.variant < b.variant;
}

bool overlap(const Range& a, const Range& b) {
    return std::max(a.start, b.start) < std::min(a.start + a.length, b.start + b.length);
}

// Without a collator: a variant where Qt's simple case folding finds it,
// which maps each character to one character, so a match covers as many
// code units of the text as the variant has.
std::optional<Range> plainOccurrence(QStringView text, const QString& variant, qsizetype from) {
    const qsizetype at = text.indexOf(variant, from, Qt::CaseInsensitive);
    if (at < 0)
        return std::nullopt;
    return Range{at, std::min(variant.size(), text.size() - at)};
}

struct PlainCursor {
    qsizetype variant = 0;
    Range at;
};

std::vector<PlainCursor> plainFirstOccurrences(QStringView text, const QStringList& variants) {
    std::vector<PlainCursor> cursors;
    for (qsizetype variant = 0; variant < variants.size(); ++variant) {
        if (const std::optional<Range> first = plainOccurrence(text, variants.at(variant), 0))
            cursors.push_back({variant, *first});
    }
    return cursors;
}

std::optional<Range> plainFirstMatch(QStringView text, const QStringList& variants) {
    const std::vector<PlainCursor> cursors = plainFirstOccurrences(text, variants);
    if (cursors.empty())
        return std::nullopt;
    return std::min_element(cursors.begin(), cursors.end(), precedes<PlainCursor>)->at;
}

// Every variant's occurrences merged in text order, the earliest (then the
// longest) first, each dropped that overlaps the one kept before it.
// `next` gives a cursor's following occurrence.
template <typename AnyCursor, typename Next>
QList<Range> mergedOccurrences(std::vector<AnyCursor> cursors, Next&& next) {
    QList<Range> results;
    while (!cursors.empty() && results.size() < SearchTextQuery::kMaximumRanges) {
        const auto chosen = std::min_element(cursors.begin(), cursors.end(), precedes<AnyCursor>);
        const Range candidate = chosen->at;
        if (const std::optional<Range> following = next(*chosen))
            chosen->at = *following;
        else
            cursors.erase(chosen);
        if (!results.isEmpty() && overlap(results.constLast(), candidate))
            continue;
        results.append(candidate);
    }
    return results;
}

QList<Range> plainMatchRanges(QStringView text, const QStringList& variants) {
    return mergedOccurrences(plainFirstOccurrences(text, variants), [&](const PlainCursor& cursor) {
        return plainOccurrence(text, variants.at(cursor.variant), cursor.at.start + cursor.at.length);
    });
}

// A collator that cannot be cloned for a search (memory ran out) leaves that
// search to the case-folded match; said once per process.
void noteUnusableSearcher() {
    static std::atomic_bool said{false};
    if (!said.exchange(true))
        logLine(u"SearchTextQuery", u"no collator for a search; it matches case-folded text instead"_s);
}

std::vector<Cursor> firstOccurrences(Lease& lease, qsizetype variantCount) {
    std::vector<Cursor> cursors;
    for (qsizetype variant = 0; variant < variantCount; ++variant) {
        UStringSearch* search = lease.search(variant);
        if (!search)
            continue;
        if (const std::optional<Range> first = firstOccurrence(search))
            cursors.push_back({variant, *first, search});
    }
    return cursors;
}

} // namespace

SearchTextQuery::SearchTextQuery() = default;

SearchTextQuery::SearchTextQuery(QStringList variants, std::shared_ptr<const Matcher> matcher)
    : m_variants(std::move(variants)), m_matcher(std::move(matcher)) {}

namespace {

struct Built {
    QStringList variants;
    std::shared_ptr<Matcher> matcher;
};

// `ownCollation` is the query's own collation; without it the query takes
// the process's collation of the current locale.
Built build(const QString& query, const ChineseConverters& converters,
            std::shared_ptr<const LocaleCollation> ownCollation = {}) {
    if (query.isEmpty())
        return {};
    QStringList candidates{query};
    if (converters.simplified)
        candidates.append(converters.simplified->convert(query));
    if (converters.traditional)
        candidates.append(converters.traditional->convert(query));

    auto matcher = std::make_shared<Matcher>();
    matcher->collation = ownCollation ? ownCollation.get() : &localeCollation(collationLocale());
    matcher->ownCollation = std::move(ownCollation);
    UCollator* collator = cloneOf(*matcher->collation);
    std::set<QByteArray> seen;
    for (const QString& candidate : candidates) {
        if (candidate.isEmpty())
            continue;
        // Without a collator the variants fold as the case-folded match
        // compares them.
        const QByteArray folded =
            collator ? primarySortKey(collator, candidate) : candidate.toCaseFolded().toUtf8();
        if (!seen.insert(folded).second)
            continue;
        matcher->variants.append(candidate);
    }
    if (!collator) {
        if (matcher->collation->collator)
            noteUnusableSearcher();
        matcher->caseFolded = true;
        return {matcher->variants, std::move(matcher)};
    }

    UErrorCode status = U_ZERO_ERROR;
    static const UChar kNothing = 0;
    UCollationElements* elements = ucol_openElements(collator, &kNothing, 0, &status);
    for (const QString& variant : std::as_const(matcher->variants)) {
        Weights weights;
        if (U_FAILURE(status) || !iteratedWeights(elements, variant, weights))
            weights.clear();
        matcher->variantWeights.push_back(std::move(weights));
    }
    if (elements)
        ucol_closeElements(elements);
    ucol_close(collator);
    return {matcher->variants, std::move(matcher)};
}

} // namespace

void SearchTextQuery::prepareShared() {
    ChineseConverters::shared();
    localeCollation(collationLocale());
}

SearchTextQuery SearchTextQuery::scriptVariants(const QString& query) {
    Built built = build(query, ChineseConverters::shared());
    return SearchTextQuery(std::move(built.variants), std::move(built.matcher));
}

SearchTextQuery SearchTextQuery::scriptVariants(const QString& query, const QString& converterDataFolder) {
    Built built = build(query, ChineseConverters::fromFolder(converterDataFolder));
    return SearchTextQuery(std::move(built.variants), std::move(built.matcher));
}

SearchTextQuery SearchTextQuery::scriptVariants(const QString& query, const QString& converterDataFolder,
                                                const CollatorOpener& open) {
    if (query.isEmpty())
        return {};
    std::shared_ptr<const LocaleCollation> collation = openCollation(collationLocale(), open);
    Built built = build(query, ChineseConverters::fromFolder(converterDataFolder), std::move(collation));
    return SearchTextQuery(std::move(built.variants), std::move(built.matcher));
}

bool SearchTextQuery::matches(QStringView text) const {
    if (!m_matcher || !searchable(text))
        return false;
    if (m_matcher->caseFolded)
        return plainFirstMatch(text, m_variants).has_value();
    Lease lease(*m_matcher, text);
    if (!lease.usable()) {
        noteUnusableSearcher();
        return plainFirstMatch(text, m_variants).has_value();
    }
    for (qsizetype variant = 0; variant < m_variants.size(); ++variant) {
        switch (lease.occurrence(variant)) {
        case Lease::Occurrence::present:
            return true;
        case Lease::Occurrence::absent:
            break;
        case Lease::Occurrence::unsure:
            if (UStringSearch* search = lease.search(variant); search && firstOccurrence(search))
                return true;
            break;
        }
    }
    return false;
}

std::optional<SearchTextQuery::Range> SearchTextQuery::firstMatchRange(QStringView text) const {
    if (!m_matcher || !searchable(text))
        return std::nullopt;
    if (m_matcher->caseFolded)
        return plainFirstMatch(text, m_variants);
    Lease lease(*m_matcher, text);
    if (!lease.usable()) {
        noteUnusableSearcher();
        return plainFirstMatch(text, m_variants);
    }
    const std::vector<Cursor> cursors = firstOccurrences(lease, m_variants.size());
    if (cursors.empty())
        return std::nullopt;
    return std::min_element(cursors.begin(), cursors.end(), precedes<Cursor>)->at;
}

QList<SearchTextQuery::Range> SearchTextQuery::matchRanges(QStringView text) const {
    if (!m_matcher || !searchable(text))
        return {};
    if (m_matcher->caseFolded)
        return plainMatchRanges(text, m_variants);
    Lease lease(*m_matcher, text);
    if (!lease.usable()) {
        noteUnusableSearcher();
        return plainMatchRanges(text, m_variants);
    }
    return mergedOccurrences(firstOccurrences(lease, m_variants.size()),
                             [](const Cursor& cursor) { return nextOccurrence(cursor.search); });
}
