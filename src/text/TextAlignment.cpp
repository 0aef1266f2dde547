/*
 * Relates two versions of a text, raw and display, by recording for each character of one its
 * counterpart in the other, if it has one. Characters are turned into integer codes first, and the
 * comparisons run on codes, so both sides must be coded through one CharacterCodes table. The two
 * align functions strip the common start and end, then handle the differing middle by containment,
 * a character difference or a word difference, and give nothing when the limits are exceeded.
 * Timestamped lines take a second path: their text is located in the raw text, and those ranges
 * are carried over to the display through the offset maps. Segment texts can also be located in
 * the display directly, by their letters and numbers alone.
 */
#include "text/TextAlignment.h"

#include "core/GraphemeClusters.h"
#include "core/Redaction.h"
#include "text/EditDifference.h"
#include "text/IcuRegex.h"
#include "text/TextCharacters.h"
#include "text/TimestampedTranscriptLines.h"
#include "text/UnicodeNormalization.h"

#include <QHash>

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>
#include <unordered_map>

namespace TextAlignment {
namespace {

// Middles up to this length get a plain character difference in alignText,
// and the budgeted one in alignCharacters; longer ones take the fallbacks.
constexpr qsizetype kPlainDifferenceLimit = 10'000;
// Limits the number of edits, not the length: two long middles that differ little still fit. In
// alignWords the changed stretches draw on one such budget together.
constexpr qsizetype kCharacterEditBudget = 4'000;
// Applies to every word alignment, also when the character budget is not enforced.
constexpr qsizetype kTokenEditBudget = 2'000;
// Longest run of changed words, in characters, that is still compared character by character; a
// longer run on either side fails the whole word alignment.
constexpr qsizetype kWordGapLimit = 10'000;
// Share of the longer token list that must occur in the other one before a word difference is
// tried.
constexpr double kMinimumTokenOverlap = 0.8;
// Counted in the display's letters and numbers, not in its characters.
constexpr qsizetype kMiddleSearchSlack = 2'000;
// Above every scalar value: the codes of characters whose normal form is
// more than one scalar.
constexpr int kFirstSequenceCode = 0x110000;

// Past the end this gives 0, and a lone surrogate comes back as its own value. Loops that step two
// units for values above 0xFFFF and one otherwise therefore always move on and stay on scalar
// boundaries.
char32_t scalarAt(QStringView text, qsizetype at) {
    if (at >= text.size())
        return 0;
    const QChar unit = text[at];
    if (unit.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(unit, text[at + 1]);
    return unit.unicode();
}

// The character classes of a character are those of its first scalar.
bool isWhiteSpace(char32_t c) {
    return isWhitespaceScalar(c);
}
// The mask covers the punctuation categories but not the symbols, so "+" or "$" does not end a
// token in wordRanges.
bool isPunctuation(char32_t c) {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_P_MASK) != 0;
}
// The Alphabetic property is wider than the letter categories: it also takes in many dependent
// vowel signs and the letterlike numerals.
bool isLetter(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}
// Any numeric type counts, not just decimal digits, so a fraction such as "½" is a number here.
bool isNumber(char32_t c) {
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}
bool isLetterOrNumber(char32_t c) {
    // The ASCII letters and digits are the only ASCII characters with either
    // property; a transcript is mostly these.
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    return isLetter(c) || isNumber(c);
}

// Alone, a scalar is in normal form C unless its quick check says no (a
// "maybe" scalar only composes with one before it).
bool isNormalizedAlone(char32_t scalar) {
    return u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_NFC_QUICK_CHECK) != UNORM_NO;
}

// A text as characters: where each begins and its code.
struct Characters {
    // Held here because at() gives views into it; those views last no longer than this text.
    QString text;
    // One start per character, then the text's length.
    std::vector<qsizetype> starts;
    // Comparable only with codes from the same table, since characters without a single-scalar
    // form are numbered in the order the table meets them.
    std::vector<int> codes;

    qsizetype count() const { return static_cast<qsizetype>(codes.size()); }
    char32_t first(qsizetype i) const { return scalarAt(text, starts[static_cast<std::size_t>(i)]); }
    // Reading starts[i + 1] works for the last character too, because of the closing entry.
    QStringView at(qsizetype i) const {
        const auto from = starts[static_cast<std::size_t>(i)];
        return QStringView(text).mid(from, starts[static_cast<std::size_t>(i) + 1] - from);
    }
    std::span<const int> span(qsizetype from, qsizetype length) const {
        return std::span<const int>(codes).subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(length));
    }
};

// The boundaries must hold at least one entry even for an empty text: with none, the size minus
// one below would wrap round to a huge reservation.
Characters charactersOf(const QString& text, CharacterCodes& table) {
    Characters characters;
    characters.text = text;
    const QList<qsizetype> boundaries = graphemeClusterBoundaries(text);
    characters.starts.assign(boundaries.cbegin(), boundaries.cend());
    characters.codes.reserve(characters.starts.size() - 1);
    for (qsizetype i = 0; i + 1 < static_cast<qsizetype>(characters.starts.size()); ++i)
        characters.codes.push_back(table.code(characters.at(i)));
    return characters;
}

// Takes the list's elements as the characters, without regrouping them: two elements that would
// join into one cluster stay two. Offsets in the resulting maps are therefore indexes into the
// caller's list.
Characters charactersOf(const QStringList& list, CharacterCodes& table) {
    Characters characters;
    characters.starts.reserve(static_cast<std::size_t>(list.size()) + 1);
    characters.codes.reserve(static_cast<std::size_t>(list.size()));
    for (const QString& character : list) {
        characters.starts.push_back(characters.text.size());
        characters.text += character;
        characters.codes.push_back(table.code(character));
    }
    characters.starts.push_back(characters.text.size());
    return characters;
}

// Character i of a text whose boundaries are given.
QStringView characterAt(QStringView text, const QList<qsizetype>& boundaries, qsizetype i) {
    return text.sliced(boundaries[i], boundaries[i + 1] - boundaries[i]);
}

// Entries start out empty, which means "no counterpart"; link fills in the pairs that are found.
OffsetMaps emptyMaps(qsizetype rawCount, qsizetype displayCount) {
    OffsetMaps maps;
    maps.rawToDisplay.resize(static_cast<std::size_t>(rawCount));
    maps.displayToRaw.resize(static_cast<std::size_t>(displayCount));
    return maps;
}

// Both directions are written together, which keeps the two maps inverse to each other as long as
// a character is linked once. The offsets are absolute and must lie within the maps.
void link(OffsetMaps& maps, qsizetype raw, qsizetype display) {
    maps.rawToDisplay[static_cast<std::size_t>(raw)] = display;
    maps.displayToRaw[static_cast<std::size_t>(display)] = raw;
}

// Lengths in characters, not offsets; the suffix is counted back from each text's own end.
struct Ends {
    qsizetype prefix = 0;
    qsizetype suffix = 0;
};

// The suffix never overlaps either text's prefix.
Ends commonEnds(const std::vector<int>& raw, const std::vector<int>& display) {
    const auto rawCount = static_cast<qsizetype>(raw.size());
    const auto displayCount = static_cast<qsizetype>(display.size());
    Ends ends;
    const qsizetype shorter = std::min(rawCount, displayCount);
    while (ends.prefix < shorter && raw[ends.prefix] == display[ends.prefix])
        ++ends.prefix;
    // Keeps both middles from going negative. For raw "aa" and display "aaa" the prefix is 2 and
    // the room 0; without this limit the suffix would be 2 as well, and the raw middle 2 - 2 - 2 =
    // -2.
    const qsizetype room = shorter - ends.prefix;
    while (ends.suffix < room && raw[rawCount - 1 - ends.suffix] == display[displayCount - 1 - ends.suffix])
        ++ends.suffix;
    return ends;
}

OffsetMaps mapsWithEnds(qsizetype rawCount, qsizetype displayCount, Ends ends) {
    OffsetMaps maps = emptyMaps(rawCount, displayCount);
    for (qsizetype i = 0; i < ends.prefix; ++i)
        link(maps, i, i);
    // The suffix is aligned from the ends, so its offsets shift by the difference in length: with
    // 5 raw and 7 display characters and a suffix of 2, raw 3 and 4 go with display 5 and 6.
    for (qsizetype k = 0; k < ends.suffix; ++k)
        link(maps, rawCount - ends.suffix + k, displayCount - ends.suffix + k);
    return maps;
}

// Maps the characters that the minimal difference of the two stretches
// keeps; gives the number of removals plus insertions.
qsizetype mapDifference(const Characters& raw, qsizetype rawStart, qsizetype rawLength, const Characters& display,
                        qsizetype displayStart, qsizetype displayLength, OffsetMaps& maps) {
    // Against an empty stretch each character of the other one is an edit, and there is nothing to
    // link.
    if (rawLength == 0 || displayLength == 0)
        return rawLength + displayLength;
    const EditScript script = editDifference(raw.span(rawStart, rawLength), display.span(displayStart, displayLength),
                                             DifferenceItems::characters);
    qsizetype j = 0;
    qsizetype k = 0;
    // Characters that are neither removed nor inserted occur in the same order on both sides, so
    // the walk pairs them off. For raw "abc" and display "xac", "x" is skipped, raw 0 goes with
    // display 1, "b" is passed over, and raw 2 goes with display 2: two edits.
    while (j < rawLength && k < displayLength) {
        while (k < displayLength && script.inserted[static_cast<std::size_t>(k)])
            ++k;
        if (k == displayLength)
            break;
        if (script.removed[static_cast<std::size_t>(j)]) {
            ++j;
            continue;
        }
        link(maps, rawStart + j, displayStart + k);
        ++j;
        ++k;
    }
    return script.edits;
}

// Containment needs a needle strictly shorter than the haystack, so two
// middles of equal length never take this path.
std::optional<qsizetype> findOccurrence(std::span<const int> needle, std::span<const int> haystack) {
    if (needle.empty() || needle.size() >= haystack.size())
        return std::nullopt;
    return firstOccurrence(haystack, needle);
}

// Maps the shorter middle onto its first occurrence inside the other.
bool mapContainment(const Characters& raw, const Characters& display, qsizetype start, qsizetype rawMiddle,
                    qsizetype displayMiddle, OffsetMaps& maps) {
    // The occurrence is relative to the middle, hence the added start. With start 2, raw middle
    // "xaby" and display middle "ab", the occurrence is at 1, so raw 3 and 4 go with display 2 and
    // 3, while "x" and "y" keep no counterpart. The strict length test lets at most one of the two
    // searches run.
    const auto rawSpan = raw.span(start, rawMiddle);
    const auto displaySpan = display.span(start, displayMiddle);
    if (const auto v = findOccurrence(displaySpan, rawSpan)) {
        for (qsizetype k = 0; k < displayMiddle; ++k)
            link(maps, start + *v + k, start + k);
        return true;
    }
    if (const auto w = findOccurrence(rawSpan, displaySpan)) {
        for (qsizetype k = 0; k < rawMiddle; ++k)
            link(maps, start + k, start + *w + k);
        return true;
    }
    return false;
}

// Offsets are absolute in the text, not relative to the middle, so they go to span and link
// unchanged.
struct Token {
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype end() const { return start + length; }
};

// Each token runs up to and including the first white space or punctuation
// character; what follows the last one is the final token.
std::vector<Token> wordRanges(const Characters& characters, qsizetype start, qsizetype length) {
    // "Hi, you" gives "Hi,", " " and "you": the blank after the comma is a token of its own. The
    // tokens cover the stretch without holes, which lets alignWords measure a run of them from the
    // first start to the last end.
    std::vector<Token> tokens;
    qsizetype tokenStart = start;
    for (qsizetype i = start; i < start + length; ++i) {
        const char32_t c = characters.first(i);
        if (isWhiteSpace(c) || isPunctuation(c)) {
            tokens.push_back({tokenStart, i + 1 - tokenStart});
            tokenStart = i + 1;
        }
    }
    if (tokenStart < start + length)
        tokens.push_back({tokenStart, start + length - tokenStart});
    return tokens;
}

// One code per distinct token text (equal character codes, equal text).
class TokenCodes {
public:
    std::vector<int> codesOf(const Characters& characters, const std::vector<Token>& tokens) {
        std::vector<int> codes;
        codes.reserve(tokens.size());
        for (const Token& token : tokens) {
            // The key is a view of the bytes of the character codes, not a copy. The Characters
            // passed in must outlive this table, and their codes must not change meanwhile.
            const std::string_view key(reinterpret_cast<const char*>(characters.codes.data() + token.start),
                                       static_cast<std::size_t>(token.length) * sizeof(int));
            // The size is read before the insertion, so new tokens are numbered 0, 1, 2 and so on
            // without holes. tokensOverlapEnough uses the codes as vector indexes.
            const auto [found, inserted] = m_codes.try_emplace(key, static_cast<int>(m_codes.size()));
            codes.push_back(found->second);
        }
        return codes;
    }
    std::size_t count() const { return m_codes.size(); }

private:
    std::unordered_map<std::string_view, int> m_codes;
};

// Compares the lists as bags, ignoring order: a repeated token counts as often as it occurs on
// both sides. With 10 raw and 9 display tokens, 8 shared ones pass (0.8 * 10) and 7 do not.
// `distinct` must cover the codes of both lists, so both have to be coded before the table's count
// is taken.
bool tokensOverlapEnough(const std::vector<int>& raw, const std::vector<int>& display, std::size_t distinct) {
    std::vector<qsizetype> available(distinct, 0);
    for (const int code : raw)
        ++available[static_cast<std::size_t>(code)];
    qsizetype shared = 0;
    for (const int code : display) {
        if (available[static_cast<std::size_t>(code)] > 0) {
            --available[static_cast<std::size_t>(code)];
            ++shared;
        }
    }
    const auto larger = static_cast<double>(std::max(raw.size(), display.size()));
    return !(static_cast<double>(shared) < kMinimumTokenOverlap * larger);
}

// Word-level alignment of two middles into maps that hold the ends already;
// all or nothing. With `enforceBudget` the character edits inside changed
// words share one budget.
bool alignWords(const Characters& raw, const Characters& display, qsizetype start, qsizetype rawMiddle,
                qsizetype displayMiddle, OffsetMaps& maps, bool enforceBudget) {
    // Links of earlier words may already be in the maps when a later stretch fails, so a caller
    // that gets false has to drop the maps. Both callers do so by returning nothing.
    const std::vector<Token> rawTokens = wordRanges(raw, start, rawMiddle);
    const std::vector<Token> displayTokens = wordRanges(display, start, displayMiddle);
    TokenCodes table;
    const std::vector<int> rawCodes = table.codesOf(raw, rawTokens);
    const std::vector<int> displayCodes = table.codesOf(display, displayTokens);
    // Linear in the number of tokens, so middles with little in common are turned away before a
    // difference is attempted.
    if (!tokensOverlapEnough(rawCodes, displayCodes, table.count()))
        return false;
    if (!fitsEditBudget(rawCodes, displayCodes, kTokenEditBudget))
        return false;
    const EditScript script = editDifference(rawCodes, displayCodes, DifferenceItems::tokens);

    qsizetype budget = kCharacterEditBudget;
    std::size_t r = 0;
    std::size_t d = 0;
    // Each turn takes the run of removed raw tokens and the run of inserted display tokens that
    // meet at one point, aligns the two by characters, and then links the one kept token that
    // follows them.
    for (;;) {
        const std::size_t rawGapFirst = r;
        while (r < rawTokens.size() && script.removed[r])
            ++r;
        const std::size_t displayGapFirst = d;
        while (d < displayTokens.size() && script.inserted[d])
            ++d;
        // The 0 for an empty run is a placeholder: the length is then 0 too, and the start is not
        // used.
        const qsizetype rawGapStart = r > rawGapFirst ? rawTokens[rawGapFirst].start : 0;
        const qsizetype rawGap = r > rawGapFirst ? rawTokens[r - 1].end() - rawGapStart : 0;
        const qsizetype displayGapStart = d > displayGapFirst ? displayTokens[displayGapFirst].start : 0;
        const qsizetype displayGap = d > displayGapFirst ? displayTokens[d - 1].end() - displayGapStart : 0;
        if (rawGap > kWordGapLimit || displayGap > kWordGapLimit)
            return false;
        // With one side empty the change is a pure insertion or deletion. Nothing can be linked,
        // and the budget is not charged for it.
        if (rawGap > 0 && displayGap > 0) {
            if (enforceBudget) {
                // Tested against what earlier changes have left: after one that cost 1,500 edits,
                // the next must fit in 2,500.
                if (!fitsEditBudget(raw.span(rawGapStart, rawGap), display.span(displayGapStart, displayGap), budget))
                    return false;
                budget -= mapDifference(raw, rawGapStart, rawGap, display, displayGapStart, displayGap, maps);
            } else {
                mapDifference(raw, rawGapStart, rawGap, display, displayGapStart, displayGap, maps);
            }
        }
        // Must come after the runs above, so that changes behind the last kept token are still
        // aligned, and before the link below, which reads a token from both lists.
        if (r == rawTokens.size() || d == displayTokens.size())
            return true;
        // Not removed and not inserted: the same token on both sides.
        for (qsizetype k = 0; k < rawTokens[r].length; ++k)
            link(maps, rawTokens[r].start + k, displayTokens[d].start + k);
        ++r;
        ++d;
    }
}

// Slides a pure insertion or deletion among repeated characters left onto
// the first boundary it can reach; leaves it where it is otherwise.
Ends slideToBoundary(const std::vector<int>& raw, const std::vector<int>& display, Ends ends,
                     const BoundaryTest& boundary) {
    const auto d = static_cast<qsizetype>(raw.size());
    const auto e = static_cast<qsizetype>(display.size());
    const qsizetype a = ends.prefix;
    // The raw text is used up by prefix and suffix, so the display merely adds e - d characters at
    // a.
    if (d < e && a + ends.suffix == d) {
        if (a == 0 || boundary(a))
            return ends;
        // Each step hands one character from the prefix to the suffix, which is allowed while it
        // equals the display character that lies the inserted length further on. For raw "xaay"
        // and display "xaaay" the insertion starts at 3 and can move to 2 or 1, but not to 0,
        // because "x" differs from "a". The prefix and suffix still add up to the raw length.
        for (qsizetype i = a - 1; i >= 0; --i) {
            if (raw[i] != display[i + e - d])
                break;
            if (boundary(i))
                return {i, d - i};
        }
        return ends;
    }
    // The reverse case: raw characters i up to i + gone are missing from the display. Either edge
    // of that stretch may lie on the boundary, so both are tested, as raw offsets.
    if (e < d && a + ends.suffix == e) {
        const qsizetype gone = d - e;
        qsizetype i = a;
        if (!boundary(i)) {
            for (;;) {
                // The test for i < 1 has to precede the read of raw[i - 1]. For raw "xaaay" and
                // display "xaay" one character is gone at 3; if 1 is the only boundary, i moves
                // over the equal "a"s to 1 and the result is a prefix of 1 and a suffix of 3.
                if (boundary(i + gone) || i < 1 || raw[i - 1] != raw[i - 1 + gone])
                    break;
                --i;
                if (boundary(i))
                    break;
            }
        }
        if (boundary(i) || boundary(i + gone))
            return {i, e - i};
    }
    return ends;
}

// Two or more hour digits: the writer widens the hour field past 99 hours,
// and such lines must read back.
const IcuRegex* bracketPattern() {
    // Compiled once, on the first call. A null result means the pattern did not compile, and
    // parseTimestampLine then gives nothing.
    static const std::optional<IcuRegex> pattern =
        IcuRegex::compile(u"\\[\\d{2,}:\\d{2}:\\d{2}\\.\\d{3} --> \\d{2,}:\\d{2}:\\d{2}\\.\\d{3}\\]");
    return pattern ? &*pattern : nullptr;
}

// Matches a single time; parseTimestampLine runs it twice inside a bracket that has already
// matched.
const IcuRegex* fieldPattern() {
    static const std::optional<IcuRegex> pattern = IcuRegex::compile(u"\\d{2,}:\\d{2}:\\d{2}\\.\\d{3}");
    return pattern ? &*pattern : nullptr;
}

// A piece of decimal digits of any script, by their values; anything else
// (an empty piece, a blank, another character) reads as 0.
double decimalValue(QStringView piece) {
    // One character that is no digit voids the whole piece: "1a2" reads as 0, not as 1 or 12.
    // Summing in a double keeps a very long run of digits from overflowing an integer.
    if (piece.isEmpty())
        return 0;
    double value = 0;
    for (qsizetype i = 0; i < piece.size();) {
        const char32_t c = scalarAt(piece, i);
        i += c > 0xFFFF ? 2 : 1;
        if (u_charType(static_cast<UChar32>(c)) != U_DECIMAL_DIGIT_NUMBER)
            return 0;
        value = value * 10 + u_charDigitValue(static_cast<UChar32>(c));
    }
    return value;
}

// Counts scalars rather than units, since a decimal digit outside the basic plane takes two units
// but is one decimal place.
qsizetype scalarCount(QStringView piece) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < piece.size(); ++count)
        i += scalarAt(piece, i) > 0xFFFF ? 2 : 1;
    return count;
}

// Reads hours:minutes:seconds, or minutes:seconds when there are two parts; without a colon the
// result is 0. "01:02:03.500" gives 3 + 500 / 1000 for the seconds, plus 2 * 60 and 1 * 3600,
// which is 3723.5.
double parseTimestamp(QStringView field) {
    const QList<QStringView> parts = field.split(u':');
    if (parts.size() < 2)
        return 0;
    const bool withHours = parts.size() >= 3;
    const QStringView hours = withHours ? parts[0] : QStringView();
    const QStringView minutes = withHours ? parts[1] : parts[0];
    const QList<QStringView> secondPieces = (withHours ? parts[2] : parts[1]).split(u'.');
    double seconds = decimalValue(secondPieces[0]);
    if (secondPieces.size() > 1) {
        const QStringView fraction = secondPieces[1];
        // The number of digits sets the scale, so leading zeros count: "05" is 5 / 100, not 5 /
        // 10.
        seconds = seconds + decimalValue(fraction) / std::pow(10.0, static_cast<double>(scalarCount(fraction)));
    }
    return seconds + (decimalValue(minutes) * 60 + decimalValue(hours) * 3600);
}

} // namespace

// Canonically equivalent spellings get one code: "e" followed by a combining acute accent composes
// to U+00E9 and gives 0xE9, the same as the ready-made letter. A character whose normal form is
// one scalar has that scalar as its code.
int CharacterCodes::code(QStringView character) {
    if (character.size() == 1) {
        const char16_t unit = character.front().unicode();
        // Scalars below U+0300 are unchanged by normal form C, so the common case needs neither a
        // property lookup nor a normalization.
        if (unit < 0x300 || (!QChar::isSurrogate(unit) && isNormalizedAlone(unit)))
            return unit;
    } else if (character.size() == 2 && character[0].isHighSurrogate() && character[1].isLowSurrogate()) {
        const char32_t scalar = QChar::surrogateToUcs4(character[0], character[1]);
        if (isNormalizedAlone(scalar))
            return static_cast<int>(scalar);
    }
    // Reached by clusters of several scalars, by scalars that normalization changes, and by lone
    // surrogates, which end up in the sequence table.
    const QString normal = normalizedNFC(character);
    if (normal.size() == 1 && !normal.front().isSurrogate())
        return normal.front().unicode();
    if (normal.size() == 2 && normal[0].isHighSurrogate() && normal[1].isLowSurrogate())
        return static_cast<int>(QChar::surrogateToUcs4(normal[0], normal[1]));
    const auto found = m_sequences.constFind(normal);
    if (found != m_sequences.cend())
        return *found;
    // Numbered by first appearance, so such a code has no meaning outside this table.
    const int next = kFirstSequenceCode + static_cast<int>(m_sequences.size());
    m_sequences.insert(normal, next);
    return next;
}

int CharacterCodes::foldedCode(QStringView character) {
    if (character.size() != 1)
        return code(foldCase(character.toString()));
    // ASCII is folded by arithmetic, "A" (65) to "a" (97), and does not enter the cache.
    const char16_t unit = character.front().unicode();
    if (unit < 0x80)
        return unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit;
    // Folding asks ICU twice over; a transcript repeats the same few
    // characters outside ASCII thousands of times.
    const auto found = m_foldedUnits.constFind(unit);
    if (found != m_foldedUnits.cend())
        return *found;
    const int folded = code(foldCase(character.toString()));
    m_foldedUnits.insert(unit, folded);
    return folded;
}

// "[00:00:01.000 --> 00:00:02.500] hello" gives 1, 2.5 and the text behind the bracket. The first
// bracket in the line is used wherever it stands: what precedes it is dropped, and a later one
// stays part of the text.
std::optional<TimestampLine> parseTimestampLine(QStringView line) {
    const IcuRegex* bracket = bracketPattern();
    const IcuRegex* field = fieldPattern();
    if (!bracket || !field)
        return std::nullopt;
    const QList<IcuRegex::Match> brackets = bracket->matches(line);
    if (brackets.isEmpty())
        return std::nullopt;
    const QStringView stamp = line.mid(brackets.front().start, brackets.front().length);
    const QList<IcuRegex::Match> starts = field->matches(stamp);
    if (starts.isEmpty())
        return std::nullopt;
    // The end field is searched from the character after the blank that
    // follows the start field.
    const qsizetype afterStart = starts.front().start + starts.front().length + 1;
    if (afterStart > stamp.size())
        return std::nullopt;
    const QList<IcuRegex::Match> ends = field->matches(stamp.mid(afterStart));
    if (ends.isEmpty())
        return std::nullopt;
    TimestampLine parsed;
    parsed.start = parseTimestamp(stamp.mid(starts.front().start, starts.front().length));
    // The second search ran on a shortened view, so its offset needs afterStart added back.
    parsed.end = parseTimestamp(stamp.mid(afterStart + ends.front().start, ends.front().length));
    parsed.text = trimmedBlanks(line.mid(brackets.front().start + brackets.front().length)).toString();
    return parsed;
}

QList<RawSegment> rawSegments(const QString& rawText, const std::optional<QString>& timestampedText) {
    QList<RawSegment> segments;
    if (!timestampedText || timestampedText->isEmpty())
        return segments;
    // Shared by the raw text and the lines, so that their codes can be compared.
    CharacterCodes table;
    const Characters raw = charactersOf(rawText, table);
    qsizetype cursor = 0;
    for (const QStringView line : timedTranscriptLines(*timestampedText)) {
        const std::optional<TimestampLine> parsed = parseTimestampLine(line);
        if (!parsed)
            continue;
        const QString text = trimmedWhitespace(parsed->text).toString();
        if (text.isEmpty())
            continue;
        const Characters needle = charactersOf(text, table);
        // Searching from the cursor keeps the segments in order and apart, and lets repeated lines
        // find successive occurrences: for raw "yes yes" two lines "yes" give 0 to 3 and 4 to 7. A
        // line that is not found is left out and does not move the cursor, so later lines can
        // still match.
        const std::optional<qsizetype> found = firstOccurrence(raw.codes, needle.codes, cursor);
        if (!found)
            continue;
        cursor = *found + needle.count();
        segments.append({text, {*found, cursor}, parsed->start, parsed->end});
    }
    return segments;
}

std::optional<OffsetMaps> alignText(const QString& rawText, const QString& displayText, bool allowFallback) {
    CharacterCodes table;
    const Characters raw = charactersOf(rawText, table);
    const Characters display = charactersOf(displayText, table);
    // Equal codes do not require equal strings: texts that differ only in composed and decomposed
    // spelling count as identical.
    if (raw.codes == display.codes)
        return identityAlignment(raw.count());
    const Ends ends = commonEnds(raw.codes, display.codes);
    OffsetMaps maps = mapsWithEnds(raw.count(), display.count(), ends);
    const qsizetype start = ends.prefix;
    const qsizetype rawMiddle = raw.count() - ends.prefix - ends.suffix;
    const qsizetype displayMiddle = display.count() - ends.prefix - ends.suffix;
    // Both middles must be within the limit. An empty one is fine here, as mapDifference then adds
    // no links to the ends.
    if (rawMiddle <= kPlainDifferenceLimit && displayMiddle <= kPlainDifferenceLimit) {
        mapDifference(raw, start, rawMiddle, display, start, displayMiddle, maps);
        return maps;
    }
    // Without the fallback, a middle over the limit gives no result, even where containment would
    // have settled it.
    if (!allowFallback)
        return std::nullopt;
    if (rawMiddle == 0 || displayMiddle == 0 || mapContainment(raw, display, start, rawMiddle, displayMiddle, maps))
        return maps;
    // Runs without the character budget; the token overlap, the token budget and the gap limit
    // still apply.
    if (!alignWords(raw, display, start, rawMiddle, displayMiddle, maps, false))
        return std::nullopt;
    return maps;
}

std::optional<OffsetMaps> alignCharacters(const QStringList& rawCharacters, const QStringList& displayCharacters,
                                          const BoundaryTest& boundary) {
    CharacterCodes table;
    const Characters raw = charactersOf(rawCharacters, table);
    const Characters display = charactersOf(displayCharacters, table);
    if (raw.codes == display.codes)
        return identityAlignment(raw.count());
    Ends ends = commonEnds(raw.codes, display.codes);
    // The test may be absent, in which case the change stays where commonEnds put it. A slide
    // happens before the maps are built, because the links of both ends depend on the final split.
    // It leaves one middle empty, so the function then returns right after linking the ends.
    if (boundary)
        ends = slideToBoundary(raw.codes, display.codes, ends, boundary);
    OffsetMaps maps = mapsWithEnds(raw.count(), display.count(), ends);
    const qsizetype start = ends.prefix;
    const qsizetype rawMiddle = raw.count() - ends.prefix - ends.suffix;
    const qsizetype displayMiddle = display.count() - ends.prefix - ends.suffix;
    // Unlike alignText, this tries containment before any difference, also for short middles. A
    // middle found whole inside the other is thus linked as one block instead of being scattered
    // by a minimal difference.
    if (rawMiddle == 0 || displayMiddle == 0 || mapContainment(raw, display, start, rawMiddle, displayMiddle, maps))
        return maps;
    if (rawMiddle > kPlainDifferenceLimit || displayMiddle > kPlainDifferenceLimit) {
        if (!alignWords(raw, display, start, rawMiddle, displayMiddle, maps, true))
            return std::nullopt;
        return maps;
    }
    // Checked before the difference is computed: too many edits give no alignment rather than a
    // partial one.
    if (!fitsEditBudget(raw.span(start, rawMiddle), display.span(start, displayMiddle), kCharacterEditBudget))
        return std::nullopt;
    mapDifference(raw, start, rawMiddle, display, start, displayMiddle, maps);
    return maps;
}

OffsetMaps identityAlignment(qsizetype count) {
    OffsetMaps maps = emptyMaps(count, count);
    for (qsizetype i = 0; i < count; ++i)
        link(maps, i, i);
    return maps;
}

// Chains raw to middle text with middle text to display. A character keeps a counterpart only if
// both steps have one: raw 4 to middle 6 to display 5 gives raw 4 to display 5, but nothing if
// middle 6 is unlinked. Each result has the length of the map it starts from, the first one's raw
// side and the second one's display side.
OffsetMaps composeAlignments(const OffsetMaps& first, const OffsetMaps& second) {
    // Looks through one map into the other; an offset outside the other map
    // (maps of texts whose lengths disagree) reads as empty.
    auto through = [](const std::optional<qsizetype>& entry, const std::vector<std::optional<qsizetype>>& next) {
        if (!entry || *entry < 0 || *entry >= static_cast<qsizetype>(next.size()))
            return std::optional<qsizetype>();
        return next[static_cast<std::size_t>(*entry)];
    };
    OffsetMaps composed;
    composed.rawToDisplay.reserve(first.rawToDisplay.size());
    for (const auto& entry : first.rawToDisplay)
        composed.rawToDisplay.push_back(through(entry, second.rawToDisplay));
    composed.displayToRaw.reserve(second.displayToRaw.size());
    for (const auto& entry : second.displayToRaw)
        composed.displayToRaw.push_back(through(entry, first.displayToRaw));
    return composed;
}

// The raw ranges are character offsets already, so the raw text is not
// needed to convert them.
QList<ProjectedSegment> projectSegments(const QList<RawSegment>& segments, [[maybe_unused]] const QString& rawText,
                                        const std::vector<std::optional<qsizetype>>& rawToDisplay,
                                        const QString& displayText) {
    const qsizetype displayCount = userPerceivedCharacterCount(displayText);
    const auto mapCount = static_cast<qsizetype>(rawToDisplay.size());
    QList<ProjectedSegment> projected;
    projected.reserve(segments.size());
    for (const RawSegment& segment : segments) {
        ProjectedSegment result {std::nullopt, segment.startTime, segment.endTime};
        const qsizetype m = segment.rawRange.start;
        const qsizetype e = segment.rawRange.end;
        // An empty, reversed or out-of-bounds range skips the lookup; the segment still gets an
        // entry with its times and no display range.
        if (m >= 0 && m < e && e <= mapCount) {
            std::optional<qsizetype> smallest;
            std::optional<qsizetype> largest;
            // The result spans the smallest to the largest counterpart. Raw characters that map to
            // 5, nothing and 8 give the range 5 to 9, which takes in the unlinked display
            // characters 6 and 7.
            for (qsizetype i = m; i < e; ++i) {
                if (const auto& target = rawToDisplay[static_cast<std::size_t>(i)]) {
                    smallest = smallest ? std::min(*smallest, *target) : *target;
                    largest = largest ? std::max(*largest, *target) : *target;
                }
            }
            if (smallest) {
                const qsizetype lo = std::max<qsizetype>(*smallest, 0);
                // Limits the range to the display's length, in case the map was made for a longer
                // text.
                const qsizetype hi = std::min(*largest + 1, displayCount);
                if (lo < hi)
                    result.displayRange = CharacterRange {lo, hi};
            }
        }
        projected.append(result);
    }
    return projected;
}

QList<std::optional<CharacterRange>> projectRanges(const QStringList& segmentTexts, const QString& displayText) {
    return projectRanges(segmentTexts, displayText, graphemeClusterBoundaries(displayText));
}

// Compares letters and numbers without regard to case, so differences in punctuation and spacing
// do not matter. Segments are placed from the front, then from the back, and what remains between
// is searched for. The result has one entry per segment text, in order, empty where nothing was
// found. `display` must hold the boundaries of displayText, including the closing one.
QList<std::optional<CharacterRange>> projectRanges(const QStringList& segmentTexts, QStringView displayText,
                                                   const QList<qsizetype>& display) {
    CharacterCodes table;
    // Only letters and numbers take part, so only they are coded: every
    // line of a long transcript passes through here.
    const qsizetype displayCount = display.size() - 1;
    const auto displayFirst = [&](qsizetype i) { return scalarAt(displayText, display[i]); };
    // The display's letters and numbers, folded, and where each stands.
    std::vector<int> normalized;
    // Leads from an index in the folded letters back to a display character: "Hi, Bo" folds to h,
    // i, b, o with positions 0, 1, 4, 5.
    std::vector<qsizetype> positions;
    normalized.reserve(static_cast<std::size_t>(displayCount));
    positions.reserve(static_cast<std::size_t>(displayCount));
    for (qsizetype i = 0; i < displayCount; ++i) {
        if (isLetterOrNumber(displayFirst(i))) {
            normalized.push_back(table.foldedCode(characterAt(displayText, display, i)));
            positions.push_back(i);
        }
    }
    std::vector<std::vector<int>> segments;
    segments.reserve(static_cast<std::size_t>(segmentTexts.size()));
    // A text without letters or numbers still gets an empty entry, which keeps the indexes in step
    // with segmentTexts; the searches skip it and its range stays empty.
    for (const QString& text : segmentTexts) {
        const QList<qsizetype> boundaries = graphemeClusterBoundaries(text);
        std::vector<int> folded;
        folded.reserve(static_cast<std::size_t>(boundaries.size() - 1));
        for (qsizetype i = 0; i + 1 < boundaries.size(); ++i) {
            if (isLetterOrNumber(scalarAt(text, boundaries[i])))
                folded.push_back(table.foldedCode(characterAt(text, boundaries, i)));
        }
        segments.push_back(std::move(folded));
    }

    const auto total = static_cast<qsizetype>(normalized.size());
    // The bounds must be tested first, as the comparison reads the segment's full length from p
    // on.
    auto matchesAt = [&](const std::vector<int>& segment, qsizetype p) {
        const auto length = static_cast<qsizetype>(segment.size());
        return p >= 0 && p + length <= total && std::equal(segment.begin(), segment.end(), normalized.begin() + p);
    };
    const auto count = static_cast<qsizetype>(segments.size());
    std::vector<std::optional<std::pair<qsizetype, qsizetype>>> found(static_cast<std::size_t>(count));

    // The first letter or number not yet taken by a located segment. The forward pass accepts a
    // segment only exactly here, and stops at the first one that does not fit.
    qsizetype o = 0;
    qsizetype forwardStop = 0;
    for (; forwardStop < count; ++forwardStop) {
        const auto& segment = segments[static_cast<std::size_t>(forwardStop)];
        if (segment.empty())
            continue;
        if (!matchesAt(segment, o))
            break;
        const auto length = static_cast<qsizetype>(segment.size());
        found[static_cast<std::size_t>(forwardStop)] = std::pair(o, o + length);
        o += length;
    }
    if (forwardStop < count) {
        qsizetype b = total;
        qsizetype backwardStop = count - 1;
        // Mirrors the forward pass: each segment has to end exactly at b, where the one after it
        // begins. Segments behind a changed passage are thus placed without a search, and b bounds
        // the search for the rest.
        for (; backwardStop >= forwardStop; --backwardStop) {
            const auto& segment = segments[static_cast<std::size_t>(backwardStop)];
            if (segment.empty())
                continue;
            const auto length = static_cast<qsizetype>(segment.size());
            // Keeps the back from reusing letters the front has taken. For display "yes" and two
            // segments "yes", the first takes 0 to 3; the second would start at 0, before o = 3,
            // and stays unlocated.
            if (b - length < o || !matchesAt(segment, b - length))
                break;
            found[static_cast<std::size_t>(backwardStop)] = std::pair(b - length, b);
            b -= length;
        }
        // Between the two passes, each segment is looked for within a bounded
        // window after the cursor.
        for (qsizetype s = forwardStop; s <= backwardStop; ++s) {
            const auto& segment = segments[static_cast<std::size_t>(s)];
            if (segment.empty())
                continue;
            const auto length = static_cast<qsizetype>(segment.size());
            // With o = 100 and a segment of 10, the starts tried run to 100 + 20 + 2,000 = 2,120,
            // or to b - 10 if that is smaller. The second bound also keeps the index below within
            // `normalized`. A segment that is not found leaves o alone, so the next one searches
            // from the same place.
            const qsizetype latest = std::min(o + 2 * length + kMiddleSearchSlack, b - length);
            for (qsizetype p = o; p <= latest; ++p) {
                if (normalized[static_cast<std::size_t>(p)] == segment.front() && matchesAt(segment, p)) {
                    found[static_cast<std::size_t>(s)] = std::pair(p, p + length);
                    o = p + length;
                    break;
                }
            }
        }
    }

    // Widens each range over the punctuation that clings to its first and
    // last word, without reaching back into the previous located segment.
    auto wordlike = [&](qsizetype i) {
        // Symbols count as clinging too, because only white space, letters and numbers stop the
        // widening.
        const char32_t c = displayFirst(i);
        return isWhiteSpace(c) || isLetterOrNumber(c);
    };
    QList<std::optional<CharacterRange>> ranges;
    ranges.reserve(count);
    qsizetype previousEnd = 0;
    for (const auto& range : found) {
        if (!range) {
            ranges.append(std::nullopt);
            continue;
        }
        // `found` holds indexes into the folded letters, which positions turns into display
        // characters. For "Hi, (Bo)." with segments "hi" and "bo" the ranges become 0 to 3, with
        // the comma, and 4 to 9, with the brackets and the full stop.
        qsizetype start = positions[static_cast<std::size_t>(range->first)];
        // Punctuation between two adjoining segments goes to the earlier one: in "one-two" the
        // first range ends after the hyphen at 4, and the second cannot reach back past that.
        while (start > previousEnd && !wordlike(start - 1))
            --start;
        // The range's end is exclusive, so its last letter is at second - 1; the 1 added makes the
        // display end exclusive again.
        qsizetype end = positions[static_cast<std::size_t>(range->second - 1)] + 1;
        while (end < displayCount && !wordlike(end))
            ++end;
        ranges.append(CharacterRange {start, end});
        previousEnd = end;
    }
    return ranges;
}

bool isLetterOrNumber(QStringView character) {
    return !character.isEmpty() && isLetterOrNumber(firstScalar(character));
}

// Lowercasing that would yield more than one character is dropped in favour of the original, so
// one character stays one code and offsets keep their meaning.
QString foldCase(const QString& character) {
    const QString lower = lowercasedInRootLocale(character);
    return userPerceivedCharacterCount(lower) == 1 ? lower : character;
}

} // namespace TextAlignment
