/*
 * Cleans spacing and punctuation in recognised text, segment by segment or as one finished text,
 * and joins segments with a space where the seam needs one. Texts are split into user-perceived
 * characters, which small tests compare with the mark tables. Spaces before full stops and commas
 * go first, so "? ." is already "?." when the later steps look for neighbouring marks. A separator
 * with a digit after it belongs to a number, and the steps that move or drop marks leave it alone.
 */
#include "text/PunctuationNormalization.h"

#include "core/GraphemeClusters.h"
#include "text/TextCharacters.h"


#include <unicode/uchar.h>

#include <cmath>
#include <optional>
#include <string_view>

using namespace Qt::Literals::StringLiterals;

namespace SentenceBoundaryRules {

namespace {

// The characters as texts of their own: the rules below build new texts
// from them, which views into a temporary could not outlive.
QStringList characterTexts(QStringView text) {
    QStringList characters;
    const QList<QStringView> clusters = graphemeClusters(text);
    characters.reserve(clusters.size());
    for (const QStringView cluster : clusters)
        characters.append(cluster.toString());
    return characters;
}

// Every member is one UTF-16 code unit; a character with a mark on it is
// none of them.
constexpr std::u16string_view kCJKMarks = u"。．｡，､、；：？！…‥";
constexpr std::u16string_view kASCIIMarks = u".,;:?!";
constexpr std::u16string_view kPeriodsAndCommas = u"。．｡，､.,";
constexpr std::u16string_view kDecimalSeparators = u".,．";
// Line breaks are left out, so removing or collapsing spaces never joins two lines.
constexpr std::u16string_view kInlineSpaces = u" \t\u00A0\u3000";
constexpr std::u16string_view kSentenceFinal = u"。．｡.？?！!…‥";

bool isOneOf(QStringView character, std::u16string_view table) {
    return character.size() == 1 && table.find(character.front().unicode()) != std::u16string_view::npos;
}

bool isPunctuationMark(QStringView character) {
    return isOneOf(character, kCJKMarks) || isOneOf(character, kASCIIMarks);
}

// The ASCII ";", ":", "?" and "!" are not included: "Bonjour !" keeps its space, while a
// full-width "！" loses the one before it.
bool takesNoSpaceBefore(QStringView character) {
    return isOneOf(character, kCJKMarks) || character == u"." || character == u",";
}

bool isDecimalSeparator(QStringView character) {
    return isOneOf(character, kDecimalSeparators);
}

bool isInlineSpace(QStringView character) {
    return isOneOf(character, kInlineSpaces);
}

// The one scalar of a character made of a single one.
std::optional<char32_t> singleScalar(QStringView character) {
    if (character.size() == 1 && !character.front().isSurrogate())
        return character.front().unicode();
    if (character.size() == 2 && character[0].isHighSurrogate() && character[1].isLowSurrogate())
        return QChar::surrogateToUcs4(character[0], character[1]);
    // Lone surrogates, and clusters such as a digit with a combining mark, have no single scalar.
    return std::nullopt;
}

// A digit is a character with a whole-number value, in any script.
bool isDigit(QStringView character) {
    const std::optional<char32_t> scalar = singleScalar(character);
    if (!scalar)
        return false;
    const double value = u_getNumericValue(static_cast<UChar32>(*scalar));
    // U_NO_NUMERIC_VALUE is itself a whole number, so it needs its own test; the floor test then
    // turns away fractions such as "½" (0.5), while "五" (5) passes.
    return value != U_NO_NUMERIC_VALUE && std::floor(value) == value;
}

bool isWhitespace(QStringView character) {
    return isWhitespaceCharacter(character);
}

bool isUnicodePunctuation(QStringView character) {
    return !character.isEmpty() && (U_GET_GC_MASK(static_cast<UChar32>(firstScalar(character))) & U_GC_P_MASK) != 0;
}

QString trimmedWhitespace(const QString& text) {
    return ::trimmedWhitespace(text).toString();
}

QString lastCharacter(const QString& text) {
    return lastUserPerceivedCharacter(text).toString();
}

QStringList leadingCharacters(const QString& text, int count) {
    return characterTexts(leadingUserPerceivedCharacters(text, count));
}

bool startsDecimal(const QStringList& characters) {
    return characters.size() >= 2 && isDecimalSeparator(characters[0]) && isDigit(characters[1]);
}

// Needs a non-empty piece, since head[0] is read unchecked; joinSegmentTexts skips empty ones. The
// decimal case is settled before the punctuation test, which would otherwise close the seam in
// front of any ".": "3" and ".5" give "3.5", but "about" and ".5" give "about .5".
bool needsSpaceBetween(const QString& result, const QString& piece) {
    const QString last = lastCharacter(result);
    if (isWhitespace(last) || isCJKCharacter(last))
        return false;
    const QStringList head = leadingCharacters(piece, 2);
    if (startsDecimal(head))
        return !isDigit(last);
    // Punctuation counts only at the head of the piece: "Hi." and "There" still get their space.
    return !(isWhitespace(head[0]) || isUnicodePunctuation(head[0]) || isCJKCharacter(head[0]));
}

} // namespace

QString NormalizationStats::summary() const {
    // Each arg() fills the lowest-numbered placeholder left, so the order of the calls decides
    // which count stands under which label.
    return u"normalized: leadingPunctMoved=%1 spacesBeforePunctRemoved=%2 leadingPunctDropped=%3 "
           "duplicatePunctRemoved=%4 emptiedSegments=%5"_s.arg(leadingPunctMoved)
        .arg(spacesBeforePunctRemoved)
        .arg(leadingPunctDropped)
        .arg(duplicatePunctRemoved)
        .arg(emptiedSegments);
}

// One scalar in range is enough. The ranges hold kana, CJK punctuation and full-width forms beside
// the ideographs but no Hangul syllables, so joinSegmentTexts puts spaces between Korean pieces as
// between English ones.
bool isCJKCharacter(QStringView character) {
    struct ScalarRange {
        char32_t first;
        char32_t last;
    };
    static constexpr ScalarRange kRanges[] = {
        {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xF900, 0xFAFF},   {0x20000, 0x2EBEF},
        {0x2F800, 0x2FA1F}, {0x30000, 0x323AF}, {0x3040, 0x30FF},   {0x1B000, 0x1B16F},
        {0x3000, 0x303F},   {0x31F0, 0x31FF},   {0xFF00, 0xFF9F},
    };
    for (qsizetype at = 0; at < character.size(); ++at) {
        char32_t scalar = character[at].unicode();
        if (character[at].isHighSurrogate() && at + 1 < character.size() && character[at + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(character[at], character[at + 1]);
            ++at;
        }
        for (const ScalarRange& range : kRanges)
            if (scalar >= range.first && scalar <= range.last)
                return true;
    }
    return false;
}

int punctuationStrength(QStringView character) {
    return isOneOf(character, kSentenceFinal) ? 2 : 1;
}

std::pair<QString, qint64> removeSpacesBeforePunctuation(const QString& text) {
    const QStringList characters = characterTexts(text);
    QStringList output;
    output.reserve(characters.size());
    qint64 removed = 0;
    for (qsizetype at = 0; at < characters.size(); ++at) {
        const QString& character = characters[at];
        const bool decimal =
            isDecimalSeparator(character) && at + 1 < characters.size() && isDigit(characters[at + 1]);
        if (takesNoSpaceBefore(character) && !decimal) {
            // Takes back the whole run of spaces already written: "a  ." gives "a." and counts 2.
            // In "a .5" the separator belongs to a number and the space stays.
            while (!output.isEmpty() && isInlineSpace(output.constLast())) {
                output.removeLast();
                ++removed;
            }
        }
        output.append(character);
    }
    if (removed == 0)
        return {text, 0};
    return {output.join(QString()), removed};
}

QString collapseInlineSpaces(const QString& text) {
    QString collapsed;
    collapsed.reserve(text.size());
    bool inRun = false;
    for (const QString& character : characterTexts(text)) {
        if (isInlineSpace(character)) {
            if (!inRun)
                collapsed += u' ';
            inRun = true;
            continue;
        }
        inRun = false;
        collapsed += character;
    }
    return collapsed;
}

std::pair<QStringList, NormalizationStats> normalizeSegments(const QStringList& texts) {
    NormalizationStats stats;
    QStringList outputs;
    outputs.reserve(texts.size());
    // The last output that received text, -1 for none; a lone "." ends it.
    qsizetype previous = -1;
    for (const QString& text : texts) {
        const QString trimmed = trimmedWhitespace(text);
        if (trimmed.isEmpty()) {
            // previous is left alone, so a mark can move past a blank segment: "Hi", "", ", ok"
            // becomes "Hi,", "", "ok".
            outputs.append(QString());
            continue;
        }
        if (trimmed == u".") {
            outputs.append(trimmed);
            // Without this, a mark opening the next segment could move past the "." onto an
            // earlier text.
            previous = -1;
            continue;
        }
        const auto [spaced, removed] = removeSpacesBeforePunctuation(trimmed);
        stats.spacesBeforePunctRemoved += removed;
        // Collapsing comes after the removal, so that the count covers every space of a run and
        // not one per run.
        const QStringList characters = characterTexts(collapseInlineSpaces(spaced));
        qsizetype at = 0;
        while (at < characters.size() && isPunctuationMark(characters[at])) {
            if (isDecimalSeparator(characters[at]) && at + 1 < characters.size() && isDigit(characters[at + 1]))
                break;
            // Once a mark has moved, the target ends in one and the rest are dropped: "Hi"
            // followed by "?! ok" gives "Hi?" and "ok", with 1 moved and 1 dropped.
            if (previous >= 0 && !isPunctuationMark(lastCharacter(outputs[previous]))) {
                outputs[previous] += characters[at];
                ++stats.leadingPunctMoved;
            } else {
                ++stats.leadingPunctDropped;
            }
            ++at;
            while (at < characters.size() && isWhitespace(characters[at]))
                ++at;
        }
        // The empty text holds the segment's place, so outputs keep the indexes of the inputs.
        // Blank inputs were handled above, so emptiedSegments counts only segments that held
        // nothing but marks.
        if (at == characters.size()) {
            outputs.append(QString());
            ++stats.emptiedSegments;
            continue;
        }
        outputs.append(characters.mid(at).join(QString()));
        previous = outputs.size() - 1;
    }
    return {outputs, stats};
}

std::pair<QString, NormalizationStats> normalizeText(const QString& text) {
    NormalizationStats stats;
    const auto [spaced, removed] = removeSpacesBeforePunctuation(text);
    stats.spacesBeforePunctRemoved = removed;
    const QStringList characters = characterTexts(spaced);
    QStringList output;
    output.reserve(characters.size());
    for (qsizetype at = 0; at < characters.size(); ++at) {
        const QString& character = characters[at];
        if (!output.isEmpty()) {
            const QString& last = output.constLast();
            const bool decimal =
                isDecimalSeparator(character) && at + 1 < characters.size() && isDigit(characters[at + 1]);
            // Only a full stop or comma can be the duplicate. Equal marks stay, so "..." survives,
            // and so does the "., " of "etc., ".
            const bool duplicate = isPunctuationMark(last) && isOneOf(character, kPeriodsAndCommas) && !decimal &&
                                   !(last == u"." && character == u",") && character != last;
            if (duplicate) {
                ++stats.duplicatePunctRemoved;
                // The stronger mark wins and a tie keeps the first: ",." becomes "." (1 against
                // 2), "?." stays "?" (2 against 2).
                if (punctuationStrength(character) > punctuationStrength(last))
                    output.last() = character;
                continue;
            }
        }
        output.append(character);
    }
    return {trimmedWhitespace(collapseInlineSpaces(output.join(QString()))), stats};
}

QString joinSegmentTexts(const QStringList& texts) {
    QString result;
    for (const QString& text : texts) {
        const QString piece = trimmedWhitespace(text);
        if (piece.isEmpty())
            continue;
        if (!result.isEmpty() && needsSpaceBetween(result, piece))
            result += u' ';
        result += piece;
    }
    return trimmedWhitespace(result);
}

} // namespace SentenceBoundaryRules
