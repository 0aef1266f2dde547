#include "recognition/virevid/VirevidTranscriptText.h"

#include "core/GraphemeClusters.h"
#include "text/TextCharacters.h"

#include <QChar>
#include <QHash>
#include <QVarLengthArray>

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>



namespace {

constexpr float kMaximumNoSpeechProbability = 0.7f;
// A text written more often than this is written once.
constexpr int kMaximumRepeats = 4;
constexpr qsizetype kShortestTestedText = 10;

// Separators of a repeated phrase: vertical bar, full-width comma, comma,
// full-width semicolon, semicolon, ideographic comma, middle dot.
constexpr std::u16string_view kPhraseSeparators = u"|\uFF0C,\uFF1B;\u3001\u00B7";

bool isPunctuationScalar(char32_t scalar) {
    return QChar::isPunct(scalar);
}

// The classes of the ASCII characters, looked up instead of asked per
// character: the same answers as for any other scalar.
enum AsciiClass : unsigned char { kWhitespace = 1, kPunctuation = 2, kSeparator = 4, kBlank = 8 };
const std::array<unsigned char, 128> kAsciiClasses = [] {
        std::array<unsigned char, 128> table {};
        for (char16_t c = 0; c < 128; ++c) {
            unsigned char bits = 0;
            if (isWhitespaceScalar(c))
                bits |= kWhitespace;
            if (isPunctuationScalar(c))
                bits |= kPunctuation;
            if (kPhraseSeparators.find(c) != std::u16string_view::npos)
                bits |= kSeparator;
            if (c == u' ' || c == u'\t')
                bits |= kBlank;
            table[c] = bits;
        }
        return table;
}();

bool isAscii(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool isPunctuationCharacter(QStringView character) {
    return !character.isEmpty() && isPunctuationScalar(firstScalar(character));
}

// Blanks split words: the space separators and the tab, not line breaks.
bool isBlank(char16_t c) {
    if (c < 0x80)
        return (kAsciiClasses[c] & kBlank) != 0;
    return QChar::category(char32_t(c)) == QChar::Separator_Space;
}

bool isOnlyPunctuation(QStringView trimmed) {
    // Most texts end the check at their first character.
    if (!isPunctuationScalar(firstScalar(trimmed)))
        return false;
    if (isAscii(trimmed)) {
        return std::all_of(trimmed.begin(), trimmed.end(),
                           [](QChar c) { return (kAsciiClasses[c.unicode()] & kPunctuation) != 0; });
    }
    const QList<QStringView> characters = graphemeClusters(trimmed);
    return std::all_of(characters.begin(), characters.end(), isPunctuationCharacter);
}

// The CJK Unified Ideographs block: letters every one (or unassigned), so
// neither white space, punctuation, a separator nor a piece of a cluster.
// Most of a Chinese or Japanese text is in it; its units skip the lookups.
bool isUnifiedIdeograph(char16_t unit) {
    return unit >= 0x4E00 && unit <= 0x9FFF;
}

// Whether every code unit is a character of its own: BMP scalars that join
// nothing (no marks, joiners, Hangul jamo, CR LF or other cluster pieces).
bool isOneCharacterPerCodeUnit(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        const char16_t unit = c.unicode();
        return isUnifiedIdeograph(unit) ||
               (!QChar::isSurrogate(unit) &&
                u_getIntPropertyValue(unit, UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_OTHER);
    });
}

// More than five characters that are neither white space nor punctuation,
// more than half of them one and the same.
bool isDominated(int most, int total) {
    return total > 5 && most * 2 > total;
}

// At least three pieces between separators, all equal once trimmed.
bool isRepeatedPhrase(QStringView text) {
    QStringView first;
    int pieces = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && kPhraseSeparators.find(text[i].unicode()) == std::u16string_view::npos)
            continue;
        const QStringView piece = trimmedWhitespace(text.sliced(start, i - start));
        start = i + 1;
        if (piece.isEmpty())
            continue;
        if (pieces == 0)
            first = piece;
        else if (piece != first)
            return false;
        ++pieces;
    }
    return pieces >= 3;
}

constexpr std::size_t kHashBasis = 14695981039346656037ull;
constexpr std::size_t kHashPrime = 1099511628211ull;

// A word with a hash of its lower-case form: words compare as integers first.
struct Word {
    QStringView text;
    std::size_t hash = 0;
};
using Words = QVarLengthArray<Word, 64>;

// The pieces between blanks, empty ones dropped. `asciiLowerCase` hashes and
// compares ASCII text as if it were lower-cased.
Words splitWords(QStringView text, bool asciiLowerCase) {
    Words words;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isBlank(text[i].unicode()))
            continue;
        if (i > start) {
            const QStringView word = text.sliced(start, i - start);
            std::size_t hash = kHashBasis;
            for (const QChar c : word) {
                char16_t unit = c.unicode();
                if (asciiLowerCase && unit >= u'A' && unit <= u'Z')
                    unit = char16_t(unit + 32);
                hash = (hash ^ unit) * kHashPrime;
            }
            words.append({word, hash});
        }
        start = i + 1;
    }
    return words;
}

bool sameWord(const Word& a, const Word& b, bool asciiLowerCase) {
    if (a.hash != b.hash || a.text.size() != b.text.size())
        return false;
    if (!asciiLowerCase)
        return a.text == b.text;
    return a.text.compare(b.text, Qt::CaseInsensitive) == 0;
}

// Some word three or more times in a row, among more than three words.
bool hasWordRun(const Words& words, bool asciiLowerCase) {
    if (words.size() <= 3)
        return false;
    int run = 1;
    for (qsizetype i = 1; i < words.size(); ++i) {
        run = sameWord(words[i], words[i - 1], asciiLowerCase) ? run + 1 : 1;
        if (run >= 3)
            return true;
    }
    return false;
}

// Among more than five words, one pair of adjacent words occurring more than
// twice and making up more than 0.4 of all pairs.
bool hasDominantWordPair(const Words& words, bool asciiLowerCase) {
    if (words.size() <= 5)
        return false;
    const qsizetype pairs = words.size() - 1;
    int most = 0;
    for (qsizetype i = 0; i < pairs; ++i) {
        int count = 1;
        for (qsizetype j = i + 1; j < pairs; ++j) {
            count += words[j].hash == words[i].hash && words[j + 1].hash == words[i + 1].hash &&
                     sameWord(words[j], words[i], asciiLowerCase) &&
                     sameWord(words[j + 1], words[i + 1], asciiLowerCase);
        }
        most = std::max(most, count);
    }
    return most > 2 && static_cast<double>(most) / static_cast<double>(pairs) > 0.4;
}

// Both word tests need some word three times at least: three in a row, or
// the first word of a pair that occurs three times. Equal words have equal
// hashes and so fall into the same bucket: when no bucket fills to three,
// neither test can hold. A full bucket only means the tests must run.
bool mayHaveSomeWordThrice(const Words& words) {
    if (words.size() < 3)
        return false;
    std::array<unsigned char, 64> buckets {};
    for (const Word& word : words) {
        if (++buckets[word.hash & 63] >= 3)
            return true;
    }
    return false;
}

bool hasLoopingWordsIn(const Words& words, bool asciiLowerCase) {
    return mayHaveSomeWordThrice(words) &&
           (hasWordRun(words, asciiLowerCase) || hasDominantWordPair(words, asciiLowerCase));
}

bool hasLoopingWords(QStringView text) {
    // Lower-casing changes no blank, so the words can be counted first.
    if (splitWords(text, false).size() <= 3)
        return false;
    const QString lowered = lowercasedInRootLocale(text);
    return hasLoopingWordsIn(splitWords(lowered, false), false);
}

} // namespace

std::vector<std::size_t> VirevidTranscriptText::writtenSegments(const std::vector<AccumulatedSegment>& segments) {
    constexpr int kDropped = -1;
    std::vector<int> textIDs(segments.size(), kDropped);
    std::vector<int> counts;
    QHash<QStringView, int> ids;
    ids.reserve(static_cast<qsizetype>(segments.size()));
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const AccumulatedSegment& segment = segments[i];
        const QStringView trimmed = trimmedWhitespace(segment.text);
        if (trimmed.isEmpty() || segment.noSpeechProb > kMaximumNoSpeechProbability || isOnlyPunctuation(trimmed) ||
            VirevidTranscriptText::looksLikeRepetition(trimmed))
            continue;
        auto at = ids.find(trimmed);
        if (at == ids.end()) {
            at = ids.insert(trimmed, static_cast<int>(counts.size()));
            counts.push_back(0);
        }
        textIDs[i] = at.value();
        ++counts[static_cast<std::size_t>(at.value())];
    }
    std::vector<std::size_t> written;
    written.reserve(segments.size());
    std::vector<bool> writtenOnce(counts.size(), false);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const int id = textIDs[i];
        if (id == kDropped)
            continue;
        const auto slot = static_cast<std::size_t>(id);
        if (counts[slot] > kMaximumRepeats) {
            if (writtenOnce[slot])
                continue;
            writtenOnce[slot] = true;
        }
        written.push_back(i);
    }
    return written;
}

namespace {

// Writes `value` with at least `width` digits at `out`; returns the end.
char16_t* writePadded(char16_t* out, qint64 value, int width) {
    char16_t digits[24];
    int length = 0;
    do {
        digits[length++] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int pad = length; pad < width; ++pad)
        *out++ = u'0';
    while (length > 0)
        *out++ = digits[--length];
    return out;
}

// Two digits of a value below 100.
char16_t* writeTwoDigits(char16_t* out, qint64 value) {
    out[0] = static_cast<char16_t>(u'0' + value / 10);
    out[1] = static_cast<char16_t>(u'0' + value % 10);
    return out + 2;
}

// "HH:MM:SS.mmm" of a time of at least 0 in 10 ms units at `out`; returns
// the end. The hours take more digits past 99.
char16_t* writeTimeStamp(char16_t* out, qint64 t) {
    const qint64 ms = t * 10;
    const qint64 hours = ms / 3'600'000;
    out = hours < 100 ? writeTwoDigits(out, hours) : writePadded(out, hours, 2);
    *out++ = u':';
    out = writeTwoDigits(out, (ms / 60'000) % 60);
    *out++ = u':';
    out = writeTwoDigits(out, (ms / 1'000) % 60);
    *out++ = u'.';
    const qint64 milliseconds = ms % 1'000;
    *out++ = static_cast<char16_t>(u'0' + milliseconds / 100);
    return writeTwoDigits(out, milliseconds % 100);
}

void appendTimeStamp(QString& out, qint64 t) {
    if (t < 0) {
        // Never given by the library; written as the format would write it.
        const qint64 ms = t * 10;
        out.append(QString::asprintf("%02lld:%02lld:%02lld.%03lld", ms / 3'600'000, (ms / 60'000) % 60,
                                     (ms / 1'000) % 60, ms % 1'000));
        return;
    }
    char16_t buffer[32];
    const char16_t* end = writeTimeStamp(buffer, t);
    out.append(QStringView(buffer, end - buffer));
}

// "[t0 --> t1]  ", written at once: the line's frame is most of what the
// timestamped text adds to the segments' own texts.
void appendLineFrame(QString& out, qint64 t0, qint64 t1) {
    if (t0 < 0 || t1 < 0) {
        out.append(u'[');
        appendTimeStamp(out, t0);
        out.append(QStringView(u" --> "));
        appendTimeStamp(out, t1);
        out.append(QStringView(u"]  "));
        return;
    }
    char16_t buffer[80];
    char16_t* at = buffer;
    *at++ = u'[';
    at = writeTimeStamp(at, t0);
    for (const char16_t c : std::u16string_view(u" --> "))
        *at++ = c;
    at = writeTimeStamp(at, t1);
    for (const char16_t c : std::u16string_view(u"]  "))
        *at++ = c;
    out.append(QStringView(buffer, at - buffer));
}

} // namespace

bool VirevidTranscriptText::looksLikeRepetition(QStringView trimmed) {
    // A character is at least one code unit.
    if (trimmed.size() < kShortestTestedText)
        return false;

    int total = 0;
    int most = 0;
    int separators = 0;
    const bool ascii = isAscii(trimmed);
    Words asciiWords;
    if (ascii) {
        // One pass for the characters and the words: every ASCII character
        // is one code unit, but CR LF.
        std::array<int, 128> counts {};
        qsizetype crlf = 0;
        char16_t previous = 0;
        qsizetype wordStart = -1;
        std::size_t hash = kHashBasis;
        const qsizetype size = trimmed.size();
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t unit = trimmed[i].unicode();
            const unsigned char bits = kAsciiClasses[unit];
            crlf += previous == u'\r' && unit == u'\n';
            previous = unit;
            separators += (bits & kSeparator) != 0;
            if (bits & kBlank) {
                if (wordStart >= 0)
                    asciiWords.append({trimmed.sliced(wordStart, i - wordStart), hash});
                wordStart = -1;
                hash = kHashBasis;
            } else {
                if (wordStart < 0)
                    wordStart = i;
                hash = (hash ^ (unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit)) * kHashPrime;
            }
            if (bits & (kWhitespace | kPunctuation))
                continue;
            ++total;
            most = std::max(most, ++counts[unit]);
        }
        if (wordStart >= 0)
            asciiWords.append({trimmed.sliced(wordStart), hash});
        if (size - crlf < kShortestTestedText)
            return false;
    } else if (isOneCharacterPerCodeUnit(trimmed)) {
        QVarLengthArray<char16_t, 128> counted;
        for (const QChar c : trimmed) {
            const char16_t unit = c.unicode();
            if (isUnifiedIdeograph(unit)) {
                counted.append(unit);
                continue;
            }
            separators += kPhraseSeparators.find(unit) != std::u16string_view::npos;
            if (!isWhitespaceScalar(unit) && !isPunctuationScalar(unit))
                counted.append(unit);
        }
        std::sort(counted.begin(), counted.end());
        for (qsizetype i = 0; i < counted.size();) {
            qsizetype j = i;
            while (j < counted.size() && counted[j] == counted[i])
                ++j;
            most = std::max(most, static_cast<int>(j - i));
            i = j;
        }
        total = static_cast<int>(counted.size());
    } else {
        const QList<QStringView> characters = graphemeClusters(trimmed);
        if (characters.size() < kShortestTestedText)
            return false;
        QHash<QStringView, int> counts;
        for (const QStringView character : characters) {
            separators += character.size() == 1 &&
                          kPhraseSeparators.find(character.front().unicode()) != std::u16string_view::npos;
            if (isWhitespaceCharacter(character) || isPunctuationCharacter(character))
                continue;
            ++total;
            most = std::max(most, ++counts[character]);
        }
        // The phrase test splits at code units: always run it here.
        separators = std::max(separators, 2);
    }

    if (isDominated(most, total))
        return true;
    // Three pieces need two separators at least.
    if (separators >= 2 && isRepeatedPhrase(trimmed))
        return true;
    if (ascii)
        return hasLoopingWordsIn(asciiWords, true);
    return hasLoopingWords(trimmed);
}

QString VirevidTranscriptText::timeStamp(qint64 t) {
    QString out;
    appendTimeStamp(out, t);
    return out;
}

QString VirevidTranscriptText::transcriptionText(const std::vector<AccumulatedSegment>& segments) {
    return transcriptionText(segments, writtenSegments(segments));
}

QString VirevidTranscriptText::timestampedTranscriptionText(const std::vector<AccumulatedSegment>& segments) {
    return timestampedTranscriptionText(segments, writtenSegments(segments));
}

QString VirevidTranscriptText::transcriptionText(const std::vector<AccumulatedSegment>& segments,
                                                 const std::vector<std::size_t>& written) {
    qsizetype length = 0;
    for (const std::size_t i : written)
        length += segments[i].text.size();
    QString text;
    text.reserve(length);
    for (const std::size_t i : written)
        text.append(segments[i].text);
    return text;
}

QString VirevidTranscriptText::timestampedTranscriptionText(const std::vector<AccumulatedSegment>& segments,
                                                            const std::vector<std::size_t>& written) {
    // "[00:00:00.000 --> 00:00:00.000]  " and a line feed around each text.
    constexpr qsizetype kLineFrame = 36;
    qsizetype length = 0;
    for (const std::size_t i : written)
        length += segments[i].text.size() + kLineFrame;
    QString text;
    text.reserve(length);
    for (const std::size_t i : written) {
        const AccumulatedSegment& segment = segments[i];
        appendLineFrame(text, segment.t0, segment.t1);
        text.append(segment.text);
        text.append(u'\n');
    }
    return text;
}
