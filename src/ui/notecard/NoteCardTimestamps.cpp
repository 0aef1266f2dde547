#include "ui/notecard/NoteCardTimestamps.h"

#include "core/GraphemeClusters.h"
#include "text/TextCharacters.h"
#include "text/TimestampedTranscriptLines.h"
#include "text/UnicodeNormalization.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Digits and whitespace of every script, not only ASCII ones.
constexpr auto kUnicodeClasses = QRegularExpression::UseUnicodePropertiesOption;
constexpr qsizetype kLeadingPatternMinimumWords = 3;
constexpr qsizetype kLeadingPatternWords = 5;
constexpr double kWordWindowAgreement = 0.8;

const QRegularExpression& stampPattern() {
    static const QRegularExpression pattern(uR"(\[\d{2}:\d{2}:\d{2}\.\d{3} --> \d{2}:\d{2}:\d{2}\.\d{3}\])"_s,
                                            kUnicodeClasses);
    return pattern;
}

const QRegularExpression& clockPattern() {
    static const QRegularExpression pattern(uR"(\d{2}:\d{2}:\d{2}\.\d{3})"_s, kUnicodeClasses);
    return pattern;
}

const QRegularExpression& whitespaceRun() {
    static const QRegularExpression pattern(uR"(\s+)"_s, kUnicodeClasses);
    return pattern;
}

bool isMatchingPunctuation(QChar c) {
    switch (c.unicode()) {
    case u',':
    case u';':
    case u':':
    case u'.':
    case u'!':
    case u'?':
        return true;
    default:
        return false;
    }
}

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// A piece of a clock text: ASCII digits with an optional sign and exponent,
// nothing before or after them.
std::optional<double> decimalNumber(QStringView piece) {
    const qsizetype size = piece.size();
    qsizetype i = 0;
    const auto skipSign = [&] {
        if (i < size && (piece[i] == u'+' || piece[i] == u'-'))
            ++i;
    };
    const auto skipDigits = [&] {
        const qsizetype first = i;
        while (i < size && isAsciiDigit(piece[i]))
            ++i;
        return i > first;
    };
    skipSign();
    if (!skipDigits())
        return std::nullopt;
    if (i < size && (piece[i] == u'e' || piece[i] == u'E')) {
        ++i;
        skipSign();
        if (!skipDigits())
            return std::nullopt;
    }
    if (i != size)
        return std::nullopt;
    // Only ASCII digits, signs and "e" remain, which read alike in every C
    // locale.
    const QByteArray ascii = piece.toLatin1();
    return std::strtod(ascii.constData(), nullptr);
}

// The index of the character that starts at a code-unit position (the
// character count for the end of the text); none inside a character.
std::optional<qsizetype> characterAt(const QList<qsizetype>& boundaries, qsizetype position) {
    const auto found = std::lower_bound(boundaries.cbegin(), boundaries.cend(), position);
    if (found == boundaries.cend() || *found != position)
        return std::nullopt;
    return found - boundaries.cbegin();
}

// Words agree when their lower-cased forms are canonically equivalent.
QString wordKey(QStringView word) {
    return normalizedNFC(lowercasedInRootLocale(word));
}

// The whitespace of the patterns' "\s" with Unicode classes, as PCRE2 has
// it: the separators, the ASCII controls tab to carriage return, NEL and the
// Mongolian vowel separator.
bool isPatternSpace(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return (c >= u'\t' && c <= u'\r') || c == 0x85 || c == 0x180E;
    }
}

// Each scalar by its simple case folding, which is how the patterns match
// without regard to case; the length in code units stays.
QString caseFolded(QStringView text) {
    QString folded;
    folded.reserve(text.size());
    for (char32_t scalar : text.toUcs4()) {
        const char32_t fold = QChar::toCaseFolded(scalar);
        if (QChar::requiresSurrogates(fold) != QChar::requiresSurrogates(scalar))
            folded.append(QChar::fromUcs4(scalar));
        else
            folded.append(QChar::fromUcs4(fold));
    }
    return folded;
}

// Four code units as one key, the first in the high bits.
quint64 gramKey(QStringView text, qsizetype at) {
    return (quint64(text[at].unicode()) << 48) | (quint64(text[at + 1].unicode()) << 32) |
           (quint64(text[at + 2].unicode()) << 16) | quint64(text[at + 3].unicode());
}

constexpr qsizetype kGram = 4;

// The displayed text with what every line's search needs, worked out once
// for all the lines of a parse: its character boundaries and normal form
// and, on first need, an index of the normal form, its tokens and its words.
// Holds views into its own members, so it stays where it was made.
class DisplayedText {
public:
    explicit DisplayedText(const QString& text)
        : m_text(text),
          m_boundaries(graphemeClusterBoundaries(text)),
          m_normalized(normalizeForLineMatching(text)),
          m_normalizedBoundaries(graphemeClusterBoundaries(m_normalized)) {}
    DisplayedText(const DisplayedText&) = delete;
    DisplayedText& operator=(const DisplayedText&) = delete;

    std::optional<CharacterRange> locate(QStringView lineText) {
        const qsizetype lineLength = graphemeClusterBoundaries(trimmedWhitespace(lineText)).size() - 1;
        const QString normalizedLine = normalizeForLineMatching(lineText);
        if (std::optional<CharacterRange> range = findNormalized(normalizedLine))
            return range;
        const QList<QStringView> words = splitAtSpacesSkippingEmpty(normalizedLine);
        if (std::optional<CharacterRange> range = findLeadingWords(words, lineLength))
            return range;
        return findWordWindow(words, lineLength);
    }

private:
    qsizetype characterCount() const { return m_boundaries.size() - 1; }

    // A line's length from a character of the displayed text, cut at its end.
    CharacterRange spanFrom(qsizetype start, qsizetype lineLength) const {
        return {start, start + std::min(lineLength, characterCount() - start)};
    }

    // Positions in the normal form are taken over unchanged: where the
    // normalisation removed characters before or inside the line, the range
    // is shifted by as many. They are cut at the end of the displayed text,
    // so that no range leaves it.
    std::optional<CharacterRange> findNormalized(const QString& normalizedLine) {
        if (normalizedLine.isEmpty())
            return std::nullopt;
        for (const qsizetype at : occurrencesInNormalized(normalizedLine)) {
            const std::optional<qsizetype> start = characterAt(m_normalizedBoundaries, at);
            const std::optional<qsizetype> end = characterAt(m_normalizedBoundaries, at + normalizedLine.size());
            if (start && end)
                return CharacterRange{std::min(*start, characterCount()), std::min(*end, characterCount())};
        }
        return std::nullopt;
    }

    // Where the needle stands in the normal form, in ascending order: from
    // the positions of its rarest four code units once more than one line
    // asks (a text of 100,000 characters is read once instead of per line),
    // by a plain search for one line or a needle that short.
    std::vector<qsizetype> occurrencesInNormalized(const QString& needle) {
        std::vector<qsizetype> found;
        if (needle.size() < kGram || ++m_normalizedSearches < 2) {
            for (qsizetype at = m_normalized.indexOf(needle); at >= 0; at = m_normalized.indexOf(needle, at + 1))
                found.push_back(at);
            return found;
        }
        indexGrams();
        using Entry = std::pair<quint64, qsizetype>;
        const auto byKey = [](const Entry& a, const Entry& b) { return a.first < b.first; };
        std::pair<std::vector<Entry>::const_iterator, std::vector<Entry>::const_iterator> rarest;
        qsizetype rarestOffset = 0;
        // Any four units of the needle do; every fourth offset and the last
        // one are tried.
        std::vector<qsizetype> offsets;
        for (qsizetype offset = 0; offset + kGram <= needle.size(); offset += kGram)
            offsets.push_back(offset);
        if (offsets.back() != needle.size() - kGram)
            offsets.push_back(needle.size() - kGram);
        for (const qsizetype offset : offsets) {
            const Entry probe{gramKey(needle, offset), 0};
            const auto range = std::equal_range(m_grams.cbegin(), m_grams.cend(), probe, byKey);
            if (offset == 0 || range.second - range.first < rarest.second - rarest.first) {
                rarest = range;
                rarestOffset = offset;
            }
            if (range.first == range.second)
                return found;
        }
        const QStringView normalized(m_normalized);
        for (auto entry = rarest.first; entry != rarest.second; ++entry) {
            const qsizetype at = entry->second - rarestOffset;
            if (at >= 0 && at + needle.size() <= normalized.size() && normalized.sliced(at, needle.size()) == needle)
                found.push_back(at);
        }
        return found;
    }

    void indexGrams() {
        if (m_gramsIndexed)
            return;
        m_gramsIndexed = true;
        const QStringView normalized(m_normalized);
        m_grams.reserve(std::max<qsizetype>(0, normalized.size() - kGram + 1));
        for (qsizetype at = 0; at + kGram <= normalized.size(); ++at)
            m_grams.emplace_back(gramKey(normalized, at), at);
        std::sort(m_grams.begin(), m_grams.end());
    }

    // The first words, with runs of whitespace between them and letter case
    // aside, taken literally: the words of a transcript are not a pattern,
    // and one written by hand or imported could otherwise spell one that
    // backtracks without end. Whitespace and case are those of the pattern
    // "\s+" with Unicode classes, caseless: the first word ends a token of
    // the text (a run between whitespace), the middle ones are whole tokens
    // and the last begins one. The first such run at a character wins.
    std::optional<CharacterRange> findLeadingWords(const QList<QStringView>& words, qsizetype lineLength) {
        if (words.size() < kLeadingPatternMinimumWords)
            return std::nullopt;
        indexTokens();
        std::vector<QString> folded;
        for (QStringView word : words.first(std::min(kLeadingPatternWords, words.size())))
            folded.push_back(caseFolded(word));
        const qsizetype count = static_cast<qsizetype>(folded.size());
        // The middle words by token id; the rarest one picks the candidates.
        std::vector<int> middleIds;
        qsizetype anchor = 1;
        for (qsizetype k = 1; k + 1 < count; ++k) {
            const int id = m_tokenIdByFold.value(folded[k], -1);
            if (id < 0)
                return std::nullopt;
            middleIds.push_back(id);
            if (m_tokenPositions[id].size() < m_tokenPositions[middleIds[anchor - 1]].size())
                anchor = k;
        }
        const QString& first = folded.front();
        const QString& last = folded.back();
        const qsizetype tokenCount = static_cast<qsizetype>(m_tokens.size());
        for (const qsizetype anchorAt : m_tokenPositions[middleIds[anchor - 1]]) {
            // The token of the second word.
            const qsizetype t = anchorAt - (anchor - 1);
            if (t < 1 || t + count - 2 >= tokenCount)
                continue;
            bool middle = true;
            for (qsizetype k = 1; k + 1 < count && middle; ++k)
                middle = m_tokens[t + k - 1].id == middleIds[k - 1];
            if (!middle || !m_tokenFolds[m_tokens[t - 1].id].endsWith(first) ||
                !m_tokenFolds[m_tokens[t + count - 2].id].startsWith(last))
                continue;
            if (const std::optional<qsizetype> start = characterAt(m_boundaries, m_tokens[t - 1].end - first.size()))
                return spanFrom(*start, lineLength);
        }
        return std::nullopt;
    }

    void indexTokens() {
        if (m_tokensIndexed)
            return;
        m_tokensIndexed = true;
        const QStringView text(m_text);
        qsizetype start = -1;
        for (qsizetype at = 0; at <= text.size();) {
            char32_t scalar = 0;
            qsizetype width = 1;
            if (at < text.size()) {
                scalar = text[at].unicode();
                if (text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
                    scalar = QChar::surrogateToUcs4(text[at], text[at + 1]);
                    width = 2;
                }
            }
            const bool separates = at == text.size() || isPatternSpace(scalar);
            if (separates && start >= 0) {
                const QString folded = caseFolded(text.sliced(start, at - start));
                auto known = m_tokenIdByFold.constFind(folded);
                if (known == m_tokenIdByFold.cend()) {
                    known = m_tokenIdByFold.insert(folded, static_cast<int>(m_tokenFolds.size()));
                    m_tokenFolds.push_back(folded);
                    m_tokenPositions.emplace_back();
                }
                m_tokenPositions[*known].push_back(static_cast<qsizetype>(m_tokens.size()));
                m_tokens.push_back({at, *known});
                start = -1;
            } else if (!separates && start < 0) {
                start = at;
            }
            at += width;
        }
    }

    std::optional<CharacterRange> findWordWindow(const QList<QStringView>& words, qsizetype lineLength) {
        if (words.isEmpty())
            return std::nullopt;
        indexWords();
        const qsizetype wordCount = words.size();
        const qsizetype displayedWordCount = m_words.size();
        if (wordCount > displayedWordCount)
            return std::nullopt;
        std::vector<int> keys;
        keys.reserve(wordCount);
        for (QStringView word : words)
            keys.push_back(m_keyIds.value(wordKey(word), -1));
        // The same division as the agreement test, so that 4 of 5 passes
        // exactly as 0.8 does.
        qsizetype needed = 0;
        while (static_cast<double>(needed) / static_cast<double>(wordCount) < kWordWindowAgreement)
            ++needed;
        const qsizetype allowedMisses = wordCount - needed;
        // A window that passes matches at least one of its first
        // allowedMisses + 1 words, so only windows placed on such a match
        // are tried, in ascending order.
        std::vector<qsizetype> starts;
        for (qsizetype k = 0; k <= allowedMisses; ++k) {
            if (keys[k] < 0)
                continue;
            for (const qsizetype at : m_wordPositions[keys[k]]) {
                if (at - k >= 0 && at - k + wordCount <= displayedWordCount)
                    starts.push_back(at - k);
            }
        }
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        for (const qsizetype j : starts) {
            qsizetype misses = 0;
            for (qsizetype k = 0; k < wordCount && misses <= allowedMisses; ++k) {
                if (keys[k] < 0 || keys[k] != m_wordKeys[j + k])
                    ++misses;
            }
            if (misses > allowedMisses)
                continue;
            if (const qsizetype at = firstOccurrence(m_words[j]); at >= 0)
                return spanFrom(at, lineLength);
        }
        return std::nullopt;
    }

    void indexWords() {
        if (m_wordsIndexed)
            return;
        m_wordsIndexed = true;
        m_words = splitAtSpacesSkippingEmpty(m_normalized);
        m_wordKeys.reserve(m_words.size());
        QHash<QStringView, int> keyOfWord;
        for (QStringView word : std::as_const(m_words)) {
            auto known = keyOfWord.constFind(word);
            if (known == keyOfWord.cend()) {
                const QString key = wordKey(word);
                auto id = m_keyIds.constFind(key);
                if (id == m_keyIds.cend())
                    id = m_keyIds.insert(key, static_cast<int>(m_keyIds.size()));
                known = keyOfWord.insert(word, *id);
            }
            m_wordKeys.push_back(*known);
            if (static_cast<qsizetype>(m_wordPositions.size()) <= *known)
                m_wordPositions.resize(*known + 1);
            m_wordPositions[*known].push_back(static_cast<qsizetype>(m_wordKeys.size()) - 1);
        }
    }

    // The character where a word of the normal form first stands in the
    // displayed text, letter case aside; -1 when it is nowhere.
    qsizetype firstOccurrence(QStringView word) {
        if (const auto known = m_occurrences.constFind(word); known != m_occurrences.cend())
            return *known;
        qsizetype found = -1;
        for (qsizetype at = m_text.indexOf(word, 0, Qt::CaseInsensitive); at >= 0;
             at = m_text.indexOf(word, at + 1, Qt::CaseInsensitive)) {
            if (const std::optional<qsizetype> start = characterAt(m_boundaries, at)) {
                found = *start;
                break;
            }
        }
        m_occurrences.insert(word, found);
        return found;
    }

    const QString& m_text;
    const QList<qsizetype> m_boundaries;
    const QString m_normalized;
    const QList<qsizetype> m_normalizedBoundaries;
    int m_normalizedSearches = 0;
    bool m_gramsIndexed = false;
    // Every four code units of the normal form with their position, by key
    // and then position.
    std::vector<std::pair<quint64, qsizetype>> m_grams;
    // A run of the displayed text between pattern whitespace: where it ends
    // (in code units) and the id of its case-folded form.
    struct Token {
        qsizetype end = 0;
        int id = 0;
    };
    bool m_tokensIndexed = false;
    std::vector<Token> m_tokens;
    // By id: the folded form and the tokens that have it, in order.
    std::vector<QString> m_tokenFolds;
    std::vector<std::vector<qsizetype>> m_tokenPositions;
    QHash<QString, int> m_tokenIdByFold;
    bool m_wordsIndexed = false;
    // Views into m_normalized, with the id of each one's lower-cased form.
    QList<QStringView> m_words;
    std::vector<int> m_wordKeys;
    // By key id: the positions of the words that have it, in order.
    std::vector<std::vector<qsizetype>> m_wordPositions;
    QHash<QString, int> m_keyIds;
    QHash<QStringView, qsizetype> m_occurrences;
};

} // namespace

double parseClockTimestamp(QStringView clock) {
    std::array<QStringView, 4> pieces;
    std::size_t count = 0;
    qsizetype pieceStart = 0;
    for (qsizetype i = 0; i <= clock.size() && count < pieces.size(); ++i) {
        if (i == clock.size() || clock[i] == u':' || clock[i] == u'.') {
            pieces[count++] = clock.sliced(pieceStart, i - pieceStart);
            pieceStart = i + 1;
        }
    }
    if (count < pieces.size())
        return 0;
    std::array<double, 4> values{};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::optional<double> value = decimalNumber(pieces[i]);
        if (!value)
            return 0;
        values[i] = *value;
    }
    const double seconds = values[0] * 3600 + values[1] * 60 + values[2] + values[3] / 1000;
    return std::isfinite(seconds) ? seconds : 0;
}

QString normalizeForLineMatching(QStringView text) {
    QString normalized = text.toString();
    normalized.replace(whitespaceRun(), u" "_s);
    normalized.removeIf(isMatchingPunctuation);
    return trimmedWhitespace(normalized).toString();
}

std::optional<CharacterRange> locateTimestampedLine(QStringView lineText, const QString& displayedText) {
    DisplayedText displayed(displayedText);
    return displayed.locate(lineText);
}

void parseTimestampRanges(const QString& timestampedText, const QString& displayedText,
                          QList<TimestampRangeEntry>& out) {
    if (timestampedText.isEmpty())
        return;
    std::optional<DisplayedText> displayed;
    for (QStringView line : timedTranscriptLines(timestampedText)) {
        const QRegularExpressionMatch stamp = stampPattern().match(line);
        if (!stamp.hasMatch())
            continue;
        const QStringView stampText = line.sliced(stamp.capturedStart(), stamp.capturedLength());
        const QRegularExpressionMatch startClock = clockPattern().match(stampText);
        if (!startClock.hasMatch())
            continue;
        const QRegularExpressionMatch endClock = clockPattern().match(stampText, startClock.capturedEnd());
        if (!endClock.hasMatch())
            continue;
        // After the line's first "]", which is the stamp's own unless a
        // bracket stands before the stamp.
        const QStringView text = trimmedWhitespace(line.sliced(line.indexOf(u']') + 1));
        if (text.isEmpty())
            continue;
        if (!displayed)
            displayed.emplace(displayedText);
        if (const std::optional<CharacterRange> range = displayed->locate(text)) {
            out.append({*range, parseClockTimestamp(startClock.capturedView()),
                        parseClockTimestamp(endClock.capturedView())});
        }
    }
}
