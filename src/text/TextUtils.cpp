/*
 * Detects the script of transcript text, classifies single characters, and strips annotations and
 * repetition loops from recognised text. Patterns and tables are function-local statics, built at
 * first use and then only read; a pattern that does not compile switches off its own step and
 * nothing else. Loop removal takes one of two paths: a transcript whose first line holds a time
 * arrow is filtered line by line, any other text is searched for repeated phrases and then passed
 * through the word collapse.
 */
#include "text/TextUtils.h"

#include "core/GraphemeClusters.h"

#include "core/Redaction.h"
#include "text/IcuRegex.h"
#include "text/TextCharacters.h"
#include "text/TimestampedTranscriptLines.h"
#include "text/UnicodeNormalization.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

const std::optional<IcuRegex>& hanPattern() {
    static const std::optional<IcuRegex> pattern =
        IcuRegex::compile(u"[一-鿿㐀-䶿𠀀-𪛟𪜀-𫜿𫝀-𫠟𫠠-𬺯]");
    return pattern;
}

// Each pattern excludes its own closing mark and the newline, so a match stays on one line and
// stops at the first closer: "(a (b) c)" loses "(a (b)" and keeps " c)". The closing music mark is
// optional, which lets an open "♪ la la" match up to the end of its line.
const std::vector<IcuRegex>& nonSpeechMarkerPatterns() {
    static const std::vector<IcuRegex> patterns = [] {
        const std::array<QStringView, 7> sources = {
            uR"(\*[^*\n]*\*)", uR"(\([^)\n]*\))", uR"(（[^）\n]*）)", uR"(\[[^\]\n]*\])",
            uR"(【[^】\n]*】)", uR"(♪[^♪\n]*♪?)",  uR"(♫[^♫\n]*♫?)",
        };
        std::vector<IcuRegex> compiled;
        for (QStringView source : sources) {
            if (std::optional<IcuRegex> pattern = IcuRegex::compile(source))
                compiled.push_back(std::move(*pattern));
        }
        return compiled;
    }();
    return patterns;
}

// Members must be stored in normal form C, because the second lookup composes the character asked
// about and not the table.
bool isInTable(const QSet<QString>& table, QStringView character) {
    if (character.isEmpty())
        return false;
    const QString text = character.toString();
    if (table.contains(text))
        return true;
    // Below U+0300 every text is its own canonical composition: nothing
    // there decomposes to anything but itself or composes with what follows.
    if (std::all_of(character.cbegin(), character.cend(), [](QChar unit) { return unit.unicode() < 0x300; }))
        return false;
    // A member's other canonical spelling (U+037E for ";").
    const QString composed = normalizedNFC(text);
    return composed != text && table.contains(composed);
}

bool inRange(char32_t scalar, char32_t first, char32_t last) {
    return scalar >= first && scalar <= last;
}

// The gaps leave out the middle dot U+30FB and the prolonged sound marks U+30FC and U+FF70, which
// therefore count neither as kana nor as Han.
bool isJapaneseKana(char32_t c) {
    return inRange(c, 0x3040, 0x30FA) || inRange(c, 0x30FD, 0x30FF) || inRange(c, 0x31F0, 0x31FF)
           || inRange(c, 0xFF66, 0xFF6F) || inRange(c, 0xFF71, 0xFF9F);
}

bool isJapaneseHan(char32_t c) {
    return inRange(c, 0x4E00, 0x9FFF) || inRange(c, 0x3400, 0x4DBF) || inRange(c, 0x20000, 0x2CEAF);
}

// Combining marks count along with letters and numbers.
bool containsAlphanumeric(QStringView text) {
    for (char32_t scalar : text.toUcs4()) {
        if (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK))
            return true;
    }
    return false;
}

QString joined(const QList<QStringView>& pieces, qsizetype from, qsizetype count) {
    QString phrase;
    for (qsizetype k = from; k < from + count; ++k) {
        if (k > from)
            phrase.append(u' ');
        phrase.append(pieces[k]);
    }
    return phrase;
}

bool samePieces(const QList<QStringView>& pieces, qsizetype first, qsizetype second, qsizetype count) {
    for (qsizetype k = 0; k < count; ++k) {
        if (pieces[first + k] != pieces[second + k])
            return false;
    }
    return true;
}

// Lines are compared trimmed but kept as they stand. A line with "-->" is kept without touching
// the reference, so the same words under successive time lines still count as one run. Blank lines
// are dropped and do not end a run. With a maximum of 2, the lines a, a, a, b, a become a, a, b,
// a; the first line of a run stays whatever the maximum.
QString removeRepeatedLines(const QList<QStringView>& lines, int maximumRepeatedLines) {
    QStringList kept;
    QStringView reference;
    int repeats = 0;
    for (QStringView line : lines) {
        const QStringView trimmed = trimmedWhitespace(line);
        if (trimmed.isEmpty())
            continue;
        if (line.contains(u"-->")) {
            kept.append(line.toString());
            continue;
        }
        if (trimmed != reference) {
            kept.append(line.toString());
            reference = trimmed;
            repeats = 1;
            continue;
        }
        ++repeats;
        if (repeats <= maximumRepeatedLines)
            kept.append(line.toString());
    }
    return kept.join(u'\n');
}

} // namespace

namespace TextUtils {

bool isChinese(QStringView text) {
    const std::optional<IcuRegex>& han = hanPattern();
    if (!han)
        return false;
    const qsizetype characters = countNonWhitespaceCharacters(text);
    if (characters == 0)
        return false;
    // The share must exceed the limit: 1 Han character among 20 is exactly 0.05 and fails, 2 among
    // 20 pass.
    return static_cast<double>(han->countMatches(text)) / static_cast<double>(characters) > 0.05;
}

bool isJapanese(QStringView text) {
    qsizetype kana = 0;
    qsizetype han = 0;
    for (char32_t scalar : text.toUcs4()) {
        if (isJapaneseKana(scalar))
            ++kana;
        else if (isJapaneseHan(scalar))
            ++han;
    }
    // Whole-number form of "at least a tenth": 1 kana with 9 Han passes (10 >= 10), 1 with 10
    // fails (10 >= 11). The first test rejects text with neither, where 0 >= 0 would hold.
    return kana > 0 && 10 * kana >= kana + han;
}

bool isClosingPunctuation(QStringView character) {
    static const QSet<QString> table = {
        u"，"_s, u"。"_s, u"、"_s, u"；"_s, u"："_s, u"！"_s, u"？"_s, u"…"_s, u","_s, u"."_s,
        u";"_s,  u":"_s,  u"!"_s,  u"?"_s,  u")"_s,  u"）"_s,  u"]"_s,  u"】"_s, u"」"_s, u"』"_s,
    };
    return isInTable(table, character);
}

bool isOpeningBracket(QStringView character) {
    static const QSet<QString> table = {u"("_s, u"（"_s, u"["_s, u"【"_s, u"「"_s, u"『"_s};
    return isInTable(table, character);
}

bool isFullWidthPunctuation(QStringView character) {
    if (character.isEmpty())
        return false;
    const char32_t c = firstScalar(character);
    // The gaps between the FFxx ranges are the full-width digits and letters.
    return inRange(c, 0x3000, 0x303F) || inRange(c, 0xFF01, 0xFF0F) || inRange(c, 0xFF1A, 0xFF20)
           || inRange(c, 0xFF3B, 0xFF40) || inRange(c, 0xFF5B, 0xFF65);
}

QString stripLeadingDotsAndSpaces(QStringView text) {
    if (text.isEmpty())
        return {};
    qsizetype start = 0;
    for (const QStringView character : graphemeClusters(text)) {
        // Whole characters are compared, so a dot that carries a combining mark ends the run.
        if (character != u"." && character != u" ")
            break;
        start += character.size();
    }
    return text.sliced(start).toString();
}

// A text that ends in whitespace gives an empty word.
QString lastWord(QStringView text) {
    // A whitespace scalar always begins a character of its own (only the LF
    // of a CRLF follows another), so a scan of code units finds the same
    // place as a scan of characters, without walking the whole text.
    for (qsizetype i = text.size(); i > 0; --i) {
        if (isWhitespaceScalar(text[i - 1].unicode()))
            return text.sliced(i).toString();
    }
    return text.toString();
}

// Blank text answers false, whereas text of punctuation alone answers true, since no letter, mark
// or number is left in it.
bool isOnlyNonSpeechMarkers(QStringView text) {
    const QStringView trimmed = trimmedWhitespace(text);
    if (trimmed.isEmpty())
        return false;
    return !containsAlphanumeric(withoutNonSpeechMarkers(trimmed));
}

QString withoutNonSpeechMarkers(QStringView text) {
    QString remaining = text.toString();
    // The patterns run one after another, each on the result of the one before. The space put in
    // keeps neighbours apart: "a(b)c" becomes "a c".
    for (const IcuRegex& pattern : nonSpeechMarkerPatterns())
        remaining = pattern.replaceAll(remaining, u" ");
    return remaining;
}

QString collapseRepeatedWords(QStringView text) {
    const QList<QStringView> pieces = splitAtWhitespace(text);
    QString result;
    // Optional, so that an empty first piece is told apart from having no previous piece. Runs of
    // whitespace give empty pieces, which collapse like words: three spaces between "a" and "b"
    // come back as two.
    std::optional<QStringView> previous;
    for (QStringView piece : pieces) {
        if (previous && *previous == piece)
            continue;
        if (previous)
            result.append(u' ');
        result.append(piece);
        previous = piece;
    }
    return result;
}

QString removeRepetitions(const QString& text, int minimumPhraseLength, int maximumRepeatedLines) {
    // The widening to qsizetype comes before the multiplication, so a large minimum cannot
    // overflow int.
    if (userPerceivedCharacterCount(text) <= 2 * qsizetype(minimumPhraseLength))
        return text;
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    if (lines.size() > 1 && lines.first().contains(u"-->"))
        return removeRepeatedLines(lines, maximumRepeatedLines);

    const QList<QStringView> pieces = splitAtWhitespace(text);
    const qsizetype n = pieces.size();
    if (n <= 1)
        return text;
    const qsizetype half = n / 2;
    QString current = text;
    // A loop repeats its phrase at many starts. Each phrase's pattern is
    // compiled once, and once its replacement leaves the text as it is, the
    // same replacement on the same text is not run again: the result would
    // be the same. `version` counts the changes of the text.
    struct Phrase {
        std::optional<IcuRegex> loop;
        qsizetype settledAt = -1;
    };
    QHash<QString, Phrase> phrases;
    qsizetype version = 0;
    // Longer phrases go first. A length must stay below half the piece count: with 12 pieces, 6 is
    // skipped and 5 is tried, and below 6 pieces no length qualifies, leaving just the final word
    // collapse.
    for (const qsizetype length : {6, 5, 4, 3, 2}) {
        if (length >= half)
            continue;
        // Pieces come from the text as passed in, while replacements act on `current`. A loop
        // found here may therefore be gone already, in which case the replacement changes nothing.
        for (qsizetype i = 0; i + 2 * length <= n; ++i) {
            // Pieces hold no whitespace, so the joined phrases are equal
            // exactly when their pieces are.
            if (!samePieces(pieces, i, i + length, length))
                continue;
            const QString phrase = joined(pieces, i, length);
            if (userPerceivedCharacterCount(phrase) < minimumPhraseLength)
                continue;
            auto found = phrases.find(phrase);
            // Matches the phrase, whitespace, and the phrase again, and keeps one copy. A pass
            // over four copies in a row leaves two; the version then moves on, so a later start of
            // the same phrase runs the pattern again. Escaping keeps dots and brackets in the
            // phrase literal.
            if (found == phrases.end())
                found = phrases.insert(
                    phrase, {IcuRegex::compile(u'(' + IcuRegex::escaped(phrase) + uR"()\s+\1)"_s), -1});
            if (!found->loop || found->settledAt == version)
                continue;
            QString replaced = found->loop->replaceAll(current, u"$1");
            if (replaced == current) {
                found->settledAt = version;
                continue;
            }
            current = std::move(replaced);
            ++version;
        }
    }
    // Handles loops of a single word. Since it rejoins at plain spaces, line breaks in the text
    // become spaces too, even when no phrase was repeated.
    return collapseRepeatedWords(current);
}

} // namespace TextUtils
