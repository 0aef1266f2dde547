// The paragraph builders of TextUtils: paragraph breaks (and, for the
// formatter, punctuation and spacing) from the timing of the lines of a
// timestamped transcript.
#include "text/TextUtils.h"

#include "core/GraphemeClusters.h"

#include "core/Log.h"
#include "text/IcuRegex.h"
#include "text/SentenceBoundaryRules.h"
#include "text/TextCharacters.h"
#include "text/TimestampedTranscriptLines.h"

#include <QLocale>
#include <QStringList>

#include <unicode/unorm2.h>

#include <algorithm>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Thresholds in seconds of spoken time summed since the last break. From the natural one on, a
// break waits for a sentence end; a pause lowers that bar to the accumulation value; at the hard
// one the text is broken even inside a sentence.
constexpr double kNaturalThreshold = 45;
constexpr double kPauseAccumulation = 20;
constexpr double kPauseGap = 1.5;
constexpr double kHardThreshold = 90;
// Seconds a single line must exceed before it is given a full stop or a comma.
constexpr double kChineseFullStopDuration = 2.5;
constexpr double kChineseCommaDuration = 1.0;
constexpr qsizetype kDetectionPrefixCharacters = 30;
constexpr QStringView kParagraphSeparator = u"\n\n";

// `text` is kept as the timed line holds it, untrimmed at its end; `duration` is end minus start
// in seconds.
struct ParsedLine {
    QString text;
    double start = 0;
    double duration = 0;
};

// Captures four fields for the start, four for the end, then the text. Hours are exactly two
// digits here, and a time line without text does not match.
const std::optional<IcuRegex>& timestampPattern() {
    static const std::optional<IcuRegex> pattern = IcuRegex::compile(
        uR"(\[(\d{2}):(\d{2}):(\d{2})\.(\d{3}) --> (\d{2}):(\d{2}):(\d{2})\.(\d{3})\]\s+(.+))");
    return pattern;
}

// Reads one captured field as a number. The regex digit class also admits digits of other scripts;
// a field holding one counts as 0 as a whole.
double groupNumber(QStringView text, const IcuRegex::Match& match, int group) {
    const auto [start, length] = match.groups.at(group);
    if (start < 0)
        return 0;
    double value = 0;
    for (QChar c : text.sliced(start, length)) {
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// Every match in the whole timestamped text, in order, its text running to
// the end of the timed line it stands in: the pattern's "." stops at a line
// break, and the words after a break inside a line are that line's too,
// kept as the plain text holds them so that the search finds them there.
// None when the pattern does not compile.
std::optional<QList<ParsedLine>> parsedLines(const QString& timestamped) {
    const std::optional<IcuRegex>& pattern = timestampPattern();
    if (!pattern)
        return std::nullopt;
    // Offsets are taken by pointer difference, which works because the line views point into
    // `timestamped` itself.
    QList<qsizetype> lineEnds;
    for (const QStringView line : timedTranscriptLines(timestamped))
        lineEnds.append(line.constData() - timestamped.constData() + line.size());
    QList<ParsedLine> lines;
    for (const IcuRegex::Match& match : pattern->matches(timestamped)) {
        // `first` indexes the captures from 0, so 0 is the start time and 4 the end time. The
        // fields 00, 01, 05 and 250 give 0 + 60 + 5 + 0.25 = 65.25 seconds.
        const auto time = [&](int first) {
            return groupNumber(timestamped, match, first) * 3600 + groupNumber(timestamped, match, first + 1) * 60
                   + groupNumber(timestamped, match, first + 2) + groupNumber(timestamped, match, first + 3) / 1000;
        };
        const qsizetype textStart = match.groups.at(8).first;
        // Picks the first line end at or after the start of the text, which relies on the ends
        // being in ascending order.
        const qsizetype textEnd = *std::lower_bound(lineEnds.cbegin(), lineEnds.cend(), textStart);
        const double start = time(0);
        const double end = time(4);
        lines.append({QStringView(timestamped).sliced(textStart, textEnd - textStart).toString(), start, end - start});
    }
    return lines;
}

// Case-sensitive search in which canonically equivalent texts match, over
// one transcript for the length of one builder call. Matches start and end
// on character boundaries. A text that is in NFD already is searched as it
// is; any other is decomposed once, character by character, with a map back
// to its own positions, so no search normalises the text again.
class CanonicalSearch {
public:
    // Keeps a reference to `text`, so the string must outlive the search and stay unchanged; the
    // boundaries computed here would otherwise no longer fit it.
    explicit CanonicalSearch(const QString& text)
        : m_text(text), m_boundaries(graphemeClusterBoundaries(text)) {
        UErrorCode status = U_ZERO_ERROR;
        m_nfd = unorm2_getNFDInstance(&status);
        if (U_FAILURE(status))
            m_nfd = nullptr;
        // Without an NFD instance the text is treated as decomposed, which turns every search into
        // a literal one. The order of the test also keeps isDecomposed from running on a null
        // instance.
        m_textIsDecomposed = !m_nfd || isDecomposed(text);
    }

    struct Range {
        qsizetype start = 0;
        qsizetype end = 0;
    };

    // Finds the needle at or after `from` and returns positions in the original text, whichever
    // copy was searched. Both builders pass the end of their previous match, so the lines are
    // located in order and a repeated sentence is matched to its next occurrence.
    std::optional<Range> find(QStringView needle, qsizetype from) {
        if (needle.isEmpty())
            return std::nullopt;
        const QString decomposedNeedle = decomposed(needle);
        if (m_textIsDecomposed)
            return findLiteral(m_text, decomposedNeedle, from, [this](qsizetype p) { return isBoundary(p); });
        buildDecomposedText();
        // Translates `from` into the decomposed copy through the first character starting at or
        // after it. For "éa" with a one-unit "é" the original starts are 0, 1, 2 and the
        // decomposed ones 0, 2, 3; finding "a" at 2 to 3 there returns 1 to 2.
        const auto at = std::lower_bound(m_originalStarts.cbegin(), m_originalStarts.cend(), from);
        const qsizetype decomposedFrom =
            m_decomposedStarts[static_cast<std::size_t>(at - m_originalStarts.cbegin())];
        // Requiring an original position at both ends keeps "e" from matching the first half of a
        // decomposed "é".
        const std::optional<Range> found = findLiteral(m_decomposed, decomposedNeedle, decomposedFrom,
                                                       [this](qsizetype p) { return originalPosition(p) >= 0; });
        if (!found)
            return std::nullopt;
        return Range{originalPosition(found->start), originalPosition(found->end)};
    }

    // The end of the character that begins at `position`.
    qsizetype characterEnd(qsizetype position) const {
        // The first boundary strictly after the position, so the text's end maps to itself.
        const auto next = std::upper_bound(m_boundaries.cbegin(), m_boundaries.cend(), position);
        return next == m_boundaries.cend() ? m_text.size() : *next;
    }

    // The start of the character that ends at `position`.
    qsizetype characterStart(qsizetype position) const {
        // The last boundary strictly before the position; 0 stays 0.
        const auto at = std::lower_bound(m_boundaries.cbegin(), m_boundaries.cend(), position);
        return at == m_boundaries.cbegin() ? 0 : *(at - 1);
    }

    // The position after the first `count` characters.
    qsizetype afterCharacters(qsizetype count) const {
        if (count <= 0)
            return 0;
        // Entry k of the boundaries is the position after k characters, as the list also holds the
        // text's end. A count beyond the text is cut to that end.
        return m_boundaries[std::min(count, m_boundaries.size() - 1)];
    }

private:
    template <typename Boundary>
    static std::optional<Range> findLiteral(const QString& haystack, const QString& needle, qsizetype from,
                                            Boundary boundary) {
        qsizetype at = haystack.indexOf(needle, from);
        while (at >= 0) {
            if (boundary(at) && boundary(at + needle.size()))
                return Range{at, at + needle.size()};
            // A hit that cuts through a character is passed over by one unit, so an overlapping
            // hit just behind it is still tried.
            at = haystack.indexOf(needle, at + 1);
        }
        return std::nullopt;
    }

    bool isBoundary(qsizetype position) const {
        // The two ends of the text count as boundaries without a lookup.
        if (position <= 0 || position >= m_text.size())
            return true;
        return std::binary_search(m_boundaries.cbegin(), m_boundaries.cend(), position);
    }

    bool isDecomposed(QStringView text) const {
        UErrorCode status = U_ZERO_ERROR;
        const bool normalized = unorm2_isNormalized(m_nfd, reinterpret_cast<const UChar*>(text.utf16()),
                                                    static_cast<int32_t>(text.size()), &status);
        // A failed check counts as not decomposed, which sends the text through normalisation.
        return U_SUCCESS(status) && normalized;
    }

    // Measures, then writes, as the overflow status of the first call is expected. On failure the
    // text comes back as it was, and the search goes on with that form.
    QString decomposed(QStringView text) const {
        if (!m_nfd || isDecomposed(text))
            return text.toString();
        const auto* source = reinterpret_cast<const UChar*>(text.utf16());
        const auto length = static_cast<int32_t>(text.size());
        UErrorCode status = U_ZERO_ERROR;
        const int32_t needed = unorm2_normalize(m_nfd, source, length, nullptr, 0, &status);
        if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
            return text.toString();
        QString result(needed, Qt::Uninitialized);
        status = U_ZERO_ERROR;
        const int32_t written =
            unorm2_normalize(m_nfd, source, length, reinterpret_cast<UChar*>(result.data()), needed, &status);
        if (U_FAILURE(status))
            return text.toString();
        result.truncate(written);
        return result;
    }

    // Reordering of marks never crosses a character boundary, so the
    // decomposition of the text is that of its characters put together.
    void buildDecomposedText() {
        // The closing entry below is added even for an empty text, so a filled list means the copy
        // has been built. The work is done once, at the first search that needs it.
        if (!m_originalStarts.empty())
            return;
        for (qsizetype i = 0; i + 1 < m_boundaries.size(); ++i) {
            const qsizetype start = m_boundaries[i];
            const qsizetype end = m_boundaries[i + 1];
            const QStringView character = QStringView(m_text).sliced(start, end - start);
            m_originalStarts.push_back(start);
            m_decomposedStarts.push_back(m_decomposed.size());
            // Spares the normaliser for characters that cannot decompose.
            const bool plain = std::all_of(character.begin(), character.end(), [](QChar c) { return c.unicode() < 0xC0; });
            m_decomposed.append(plain ? character.toString() : decomposed(character));
        }
        // Maps end to end, so a match that reaches the end of the text, or a search starting
        // there, has an entry too.
        m_originalStarts.push_back(m_text.size());
        m_decomposedStarts.push_back(m_decomposed.size());
    }

    // The position in the text of a character start in the decomposed copy;
    // -1 inside a character.
    qsizetype originalPosition(qsizetype decomposedPosition) const {
        // Both lists are parallel and ascending: the same index means the same character in either
        // copy.
        const auto at = std::lower_bound(m_decomposedStarts.cbegin(), m_decomposedStarts.cend(), decomposedPosition);
        if (at == m_decomposedStarts.cend() || *at != decomposedPosition)
            return -1;
        return m_originalStarts[static_cast<std::size_t>(at - m_decomposedStarts.cbegin())];
    }

    const QString& m_text;
    // Where each character begins, and the text's end.
    const QList<qsizetype> m_boundaries;
    const UNormalizer2* m_nfd = nullptr;
    bool m_textIsDecomposed = true;
    QString m_decomposed;
    // Index k in both lists is character k: its start in the text, and its start in the decomposed
    // copy.
    std::vector<qsizetype> m_originalStarts;
    std::vector<qsizetype> m_decomposedStarts;
};

bool endsWithAny(QStringView text, const QList<QStringView>& endings) {
    return std::any_of(endings.begin(), endings.end(), [&](QStringView ending) { return text.endsWith(ending); });
}

const QList<QStringView>& chineseConnectives() {
    static const QList<QStringView> words = {
        u"和",   u"与",   u"與",   u"或",   u"或者", u"跟",   u"及",   u"以及", u"就是", u"而是", u"而且",
        u"并且", u"並且", u"但是", u"因为", u"因為", u"所以", u"然后", u"然後", u"还有", u"還有", u"还是",
        u"還是", u"如果", u"虽然", u"雖然", u"比如", u"例如", u"关于", u"關於", u"对于", u"對於", u"把",
        u"被",   u"从",   u"從",   u"向",   u"让",   u"讓",   u"使",   u"给",   u"給",
    };
    return words;
}

// The shortest decimal that reads back as the same double, always with a
// fractional part ("45.0", "47.52"), as the break log lines print it.
QString describedSeconds(double value) {
    // The shortest form of 45 is "45", which needs the added ".0"; exponents, infinities and NaN
    // are left as printed.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u"inf") && !text.contains(u"nan"))
        text += u".0"_s;
    return text;
}

// Leading whitespace produces empty pieces, which are skipped; blank text has no first word. The
// view points into the argument's buffer.
std::optional<QStringView> firstWord(QStringView text) {
    for (QStringView piece : splitAtWhitespace(text)) {
        if (!piece.isEmpty())
            return piece;
    }
    return std::nullopt;
}

// A pattern that did not compile leaves the text as it is.
QString replaced(const QString& text, const std::optional<IcuRegex>& regex, QStringView replacement) {
    return regex ? regex->replaceAll(text, replacement) : text;
}

QString finished(QString output, bool chinese) {
    if (chinese) {
        // The last line may have been given a comma for its length, but nothing follows it, so the
        // comma becomes a full stop.
        if (output.endsWith(u'，')) {
            output.back() = u'。';
            logLine(u"Changed trailing comma to period in Chinese text");
        }
    } else {
        // The lookahead consumes nothing and refuses whitespace, lower-case letters, digits and
        // further punctuation: "Yes.No" becomes "Yes. No", while "example.com" and "3.14" stay. At
        // the end of the text it fails, so no space is added there.
        static const std::optional<IcuRegex> spacing =
            IcuRegex::compile(uR"(([.?!])(?=[^\s\p{Ll}\d.?!,;:)\]"'”’…]))");
        if (spacing) {
            output = spacing->replaceAll(output, u"$1 ");
            logLine(u"Added spaces after sentence endings in non-Chinese text");
        }
    }
    static const std::optional<IcuRegex> blankLines = IcuRegex::compile(uR"(\n{3,})");
    static const std::optional<IcuRegex> indentedParagraphs = IcuRegex::compile(uR"(\n\n +)");
    // Shortens runs of spaces behind a sentence mark; other runs stay as they are.
    static const std::optional<IcuRegex> repeatedSpaces = IcuRegex::compile(uR"(([.?!]) {2,})");
    output = replaced(output, blankLines, u"\n\n");
    output = replaced(output, indentedParagraphs, u"\n\n");
    return replaced(output, repeatedSpaces, u"$1 ");
}

// Chooses the punctuation of one line from its length. Without a mark of its own, a line of 3.0 s
// gets "。", one of 1.8 s gets "，" and one of 0.8 s stays bare. Japanese text gets the full stop
// but no comma.
QString chineseReplacement(const QString& s, double duration, bool japanese) {
    if (s.isEmpty() || endsWithAny(s, {u"。", u"，", u"?", u"!", u"；", u"：", u".", u","}))
        return s;
    // Tested before the full stop, because a sentence goes on after a connective: a 3.0 s line
    // ending in "但是" gets a comma, not "。".
    if (endsWithAny(s, chineseConnectives()))
        return duration > kChineseCommaDuration && !japanese ? s + u"，"_s : s;
    if (duration > kChineseFullStopDuration)
        return s + u"。"_s;
    if (duration > kChineseCommaDuration && !japanese)
        return s + u"，"_s;
    return s;
}

} // namespace

namespace TextUtils {

// Walks the timed lines in order, finds each in the text from `cursor` on, copies what lies before
// it unchanged and then writes the line with its punctuation and perhaps a break. Words that
// belong to no found line thus survive as the stretch between two matches.
QString formatTranscriptParagraphs(const QString& text, const std::optional<QString>& timestampedText) {
    if (!timestampedText)
        return text;
    CanonicalSearch search(text);
    const QStringView prefix = QStringView(text).first(search.afterCharacters(kDetectionPrefixCharacters));
    const bool chinese = isChinese(prefix);
    // Decided on the whole text, but just when the opening counts as Chinese; the flag matters
    // nowhere else than in the Chinese punctuation.
    const bool japanese = chinese && isJapanese(text);
    logLine(u"Language detection on first 30 chars: isChinese = "_s + (chinese ? u"true"_s : u"false"_s));
    const std::optional<QList<ParsedLine>> parsed = parsedLines(*timestampedText);
    if (!parsed)
        return text;
    const QList<ParsedLine>& lines = *parsed;
    // With nothing timed to go by, the text still gets the final clean-up.
    if (lines.isEmpty())
        return finished(text, chinese);

    QString output;
    output.reserve(text.size() + text.size() / 8);
    qsizetype cursor = 0;
    double accumulated = 0;
    bool pending = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ParsedLine& line = lines[i];
        const std::optional<CanonicalSearch::Range> found = search.find(line.text, cursor);
        // A line that is not found adds no time and leaves the cursor in place, so the next line
        // is searched from the same spot.
        if (!found)
            continue;
        // Measured from the preceding line in the list, whether or not that one was found. A line
        // ending at 10.0 and the next starting at 11.6 make a gap of 1.6 s.
        const bool gap = i > 0 && line.start - (lines[i - 1].start + lines[i - 1].duration) > kPauseGap;
        const QString& s = line.text;
        QString u;
        if (chinese) {
            u = chineseReplacement(s, line.duration, japanese);
        } else if (found->end < text.size() && isWhitespaceScalar(text[found->end].unicode())) {
            u = s;
        } else {
            u = endsWithAny(s, {u".", u"?", u"!", u":", u";"}) ? s + u' ' : s;
        }
        // Looks at the line after its punctuation was added, so a full stop given for length alone
        // counts as a sentence end as well.
        const bool sentenceEnd = (chinese ? endsWithAny(u, {u"。", u"？", u"！", u"；", u"…"})
                                          : endsWithAny(u, {u".", u"?", u"!", u";"}))
                                 || endsWithAny(u, {u". ", u"? ", u"! "});
        accumulated += line.duration;

        // With 22 s summed up, a line after a pause is due and one without a pause is not. Once
        // `pending` is set, it stays so until a break is made.
        const bool due = accumulated >= kNaturalThreshold || (gap && accumulated > kPauseAccumulation) || pending;
        enum class Break { none, natural, forced } decision = Break::none;
        // The way out when the line is no good place to break: from 90 s on it forces one, before
        // that it sets `pending` so that the next sentence end is taken.
        const auto hardCheck = [&] {
            if (accumulated >= kHardThreshold)
                return Break::forced;
            pending = true;
            return Break::none;
        };
        if (!due) {
            decision = Break::none;
        } else if (i == 0) {
            // No break follows the first line, however long it is; the break is put off to a later
            // one.
            pending = true;
        } else if (sentenceEnd) {
            const QStringView trimmed = trimmedWhitespace(u);
            const bool hasNext = i + 1 < lines.size();
            // A full stop is ambiguous, so the word it ends and the word that follows are put to
            // the boundary rules, and a refusal falls back to the hard check. Other sentence
            // marks, and the last line, break straight away.
            if (hasNext && SentenceBoundaryRules::stripTrailingClosers(trimmed).endsWith(u'.')) {
                decision = SentenceBoundaryRules::isSentenceBoundary(lastWord(trimmed), firstWord(lines[i + 1].text))
                               ? Break::natural
                               : hardCheck();
            } else {
                decision = Break::natural;
            }
        } else {
            decision = hardCheck();
        }
        if (decision != Break::none) {
            logLine((decision == Break::natural ? u"Natural paragraph break at sentence ending (accumulated: "_s
                                                : u"Forced paragraph break at hard threshold (accumulated: "_s)
                    + describedSeconds(accumulated) + u"s)"_s);
            // Removes the space that may have been added after the mark, which would otherwise
            // stand before the line breaks. Spaces that open the following paragraph are removed
            // later, in finished().
            u = trimmedBlanks(u).toString();
            u.append(kParagraphSeparator);
            pending = false;
            accumulated = 0;
        }
        // The text up to the match must go out before the line itself, and the cursor moves past
        // the match last.
        output.append(QStringView(text).sliced(cursor, found->start - cursor));
        output.append(u);
        cursor = found->end;
    }
    // Whatever follows the last found line is kept, or the whole text when no line was found.
    output.append(QStringView(text).sliced(cursor));
    return finished(std::move(output), chinese);
}

// Copies the text piece by piece and inserts nothing but separators, so wording and punctuation
// stay those of `text`. Pauses between lines play no part here, unlike in the formatter.
QString insertParagraphBreaksFromTimestamps(const QString& text, const std::optional<QString>& timestampedText) {
    if (!timestampedText)
        return text;
    CanonicalSearch search(text);
    const bool chinese = isChinese(QStringView(text).first(search.afterCharacters(kDetectionPrefixCharacters)));
    const std::optional<QList<ParsedLine>> parsed = parsedLines(*timestampedText);
    if (!parsed || parsed->isEmpty())
        return text;
    const QList<ParsedLine>& lines = *parsed;

    static const QList<QStringView> kChineseCarried = {u"。", u"，"};
    static const QList<QStringView> kOtherCarried = {u".", u",", u" "};
    static const QList<QStringView> kChineseFinals = {u"。", u"？", u"！", u"；"};
    static const QList<QStringView> kOtherFinals = {u".", u"?", u"!", u";"};
    // `carried` holds characters that stay with the line they follow, so that a paragraph does not
    // open with them; `finals` holds those that end a sentence.
    const QList<QStringView>& carried = chinese ? kChineseCarried : kOtherCarried;
    const QList<QStringView>& finals = chinese ? kChineseFinals : kOtherFinals;
    const auto isOneOf = [](QStringView character, const QList<QStringView>& members) {
        return std::any_of(members.begin(), members.end(),
                           [&](QStringView member) { return isSameCharacter(character, member); });
    };

    QString output;
    output.reserve(text.size() + text.size() / 8);
    qsizetype cursor = 0;
    double accumulated = 0;
    bool pending = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // White space at the ends of a timed line may differ from that in the text, so it is left
        // out of the search.
        const QStringView s = trimmedWhitespace(lines[i].text);
        if (s.isEmpty() || cursor >= text.size())
            continue;
        const std::optional<CanonicalSearch::Range> found = search.find(s, cursor);
        if (!found)
            continue;
        qsizetype next = found->end;
        if (next < text.size()) {
            // Takes one whole character, at most, and so does not part a mark from its accents.
            const qsizetype after = search.characterEnd(next);
            if (isOneOf(QStringView(text).sliced(next, after - next), carried))
                next = after;
        }
        output.append(QStringView(text).sliced(cursor, next - cursor));
        cursor = next;
        accumulated += lines[i].duration;
        // Stays set until a break is made: when 45 s are reached inside a sentence, the next line
        // that ends one gets the break.
        pending = pending || accumulated >= kNaturalThreshold;
        // The last line is followed by no break, just by the rest of the text.
        if (i + 1 == lines.size())
            continue;

        // From 90 s on the break comes wherever the line ends.
        bool breakHere = accumulated >= kHardThreshold;
        if (!output.isEmpty()) {
            // The output ends with the text up to the cursor, a character
            // boundary of the text.
            const qsizetype lastStart = search.characterStart(cursor);
            const QStringView last = QStringView(text).sliced(lastStart, cursor - lastStart);
            if (isSameCharacter(last, u".")) {
                // The boundary rules are asked only once a break is pending. If they refuse the
                // full stop, the hard threshold alone can still break here.
                const bool boundary =
                    pending && SentenceBoundaryRules::isSentenceBoundary(lastWord(output), firstWord(lines[i + 1].text));
                breakHere = boundary || accumulated >= kHardThreshold;
            } else if (isOneOf(last, finals)) {
                breakHere = accumulated >= kHardThreshold || pending;
            }
        }
        // Time and the pending state start afresh with each paragraph.
        if (breakHere) {
            output.append(kParagraphSeparator);
            pending = false;
            accumulated = 0;
        }
    }
    output.append(QStringView(text).sliced(cursor));
    // The trimmed view points into the local `output`, so it is copied before the function
    // returns.
    return trimmedWhitespace(output).toString();
}

} // namespace TextUtils
