// Random timed transcripts in mixed scripts, edited at random, single saves
// and chains of them: what the local patch promises holds for every answer,
// and it answers for every edit that stays within one line. Seeded, so a
// failure repeats.
#include "library/projection/LocalTimelinePatch.h"

#include "ProjectionTestText.h"
#include "library/projection/LineFates.h"
#include "support/PrintTo.h"
#include "text/TextAlignment.h"
#include "text/TextCharacters.h"

#include <QHash>

#include <gtest/gtest.h>

#include <random>

using namespace Qt::Literals::StringLiterals;
using namespace TimelinePatch;

namespace {

// Words that join no neighbour into one character, so that a text's
// characters are the ones put in: Latin, accents precomposed and combining,
// Cyrillic, Arabic, Devanagari, Chinese, digits, and repeats.
const QStringList kWords {u"the"_s,     u"meeting"_s,  u"starts"_s, u"we"_s,       u"review"_s,  u"notes"_s,
                          u"Budget"_s,  u"numbers"_s,  u"OK"_s,     u"la"_s,       u"la"_s,      u"ha"_s,
                          u"yes"_s,     u"yes"_s,      u"no"_s,     u"caf\u00e9"_s, u"de\u0301ja\u0300"_s,
                          u"na\u00efve"_s, u"Zo\u00eb"_s, u"\u043f\u0440\u0438\u0432\u0435\u0442"_s,
                          u"\u043c\u0438\u0440"_s, u"\u0645\u0631\u062d\u0628\u0627"_s,
                          u"\u0928\u092e\u0938\u094d\u0924\u0947"_s, u"\u4f1a\u8bae"_s, u"\u6211\u4eec"_s,
                          u"42"_s,      u"2024"_s};
// Several are built from more than one code point but form one character, so counts of characters
// and of string units differ. They hold no letters, which is why lineText adds a word.
const QStringList kSymbols {u"\U0001F44D\U0001F3FD"_s, u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s,
                            u"\U0001F1E9\U0001F1EA"_s, u"\u2014"_s, u"\U0001F600"_s};
const QStringList kMarks {u"."_s, u","_s, u"!"_s, u"?"_s, u"\u2026"_s, u"\u3002"_s, u";"_s};
// The doubled line break is drawn twice as often as the others. All of them are whitespace, so
// neighbouring lines never touch in a fresh transcript.
const QStringList kSeparators {u" "_s, u"\n"_s, u"\n\n"_s, u"  "_s, u"\n"_s};

// The kind of edit within one line that pastes text.
constexpr qsizetype kPasteIntoALine = 3;

// The half-open range counts characters of the old text. An empty range is an insertion, an empty
// replacement a deletion.
struct Span {
    qsizetype start = 0;
    qsizetype end = 0;
    QString replacement;
};

// The spans stand in text order, do not overlap and all refer to the text before the edit. The
// kind is a label for failure messages.
struct RandomEdit {
    const char* kind = "";
    QList<Span> spans;
    // The change lies inside one located line and leaves it a letter.
    bool withinOneLine = false;
};

// The two lists run in parallel: ranges[i] tells where records[i] lies in the display text, and
// has no value if it was not found there.
struct Located {
    QList<TimestampedLineRecord> records;
    QList<std::optional<CharacterRange>> ranges;

    // One of the conditions under which the patch has to answer. A single line that is unlocated,
    // empty or made of symbols alone is enough to lift that duty for the whole transcript.
    bool allLocatedWithLetters() const {
        for (qsizetype i = 0; i < records.size(); ++i) {
            if (!ranges[i] || ranges[i]->length() == 0)
                return false;
            // The views point into the record's text, which outlives them here.
            const QList<QStringView> characters = graphemeClusters(records[i].text);
            if (std::none_of(characters.cbegin(), characters.cend(), TextAlignment::isLetterOrNumber))
                return false;
        }
        return true;
    }
};

Located locate(const QString& text, const QString& stored) {
    Located located;
    located.records = readTimestampedLines(stored);
    QStringList texts;
    for (const TimestampedLineRecord& record : std::as_const(located.records))
        texts.append(record.text);
    // All texts are placed in one call rather than one by one, because a repeated line such as "la
    // la" can only be told from its twin by its order among the others.
    located.ranges = TextAlignment::projectRanges(texts, text);
    return located;
}

// One random stream feeds everything, so an added or removed draw changes all cases after it. A
// seed repeats its cases with the same standard library; another one may turn the same numbers
// into different draws.
class Generator {
public:
    explicit Generator(std::uint32_t seed) : m_random(seed) {}

    // Gives 0 to n - 1 and needs n to be at least 1.
    qsizetype below(qsizetype n) { return std::uniform_int_distribution<qsizetype>(0, n - 1)(m_random); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }
    // Both ends are included: between(3, 5) is 3 + below(3). The upper end must not lie below the
    // lower one.
    qsizetype between(qsizetype lo, qsizetype hi) { return lo + below(hi - lo + 1); }

    QString word() { return kWords[below(kWords.size())]; }

    QString lineText() {
        QStringList words;
        const qsizetype count = between(1, 9);
        for (qsizetype i = 0; i < count; ++i)
            words.append(chance(0.1) ? kSymbols[below(kSymbols.size())] : word());
        // A word now and then occurs twice in its line, which gives the alignment equal stretches
        // to choose between.
        if (chance(0.3))
            words.append(words[below(words.size())]);
        // Every line has a letter.
        words.insert(below(words.size() + 1), word());
        QString text = words.join(u' ');
        if (chance(0.7))
            text += kMarks[below(kMarks.size())];
        return text;
    }

    // Words joined by blanks and now and then a line break, at least
    // `length` characters long.
    QString typedText(qsizetype length) {
        // Starting with a word gives the text a letter however short it is.
        QString text = word();
        // No piece joins its neighbour into one character, so the pieces'
        // counts add up.
        qsizetype count = characterCount(text);
        const auto add = [&](const QString& piece) {
            text += piece;
            count += characterCount(piece);
        };
        // The length is tested before each round, so the text may run past it by a blank, a word
        // and a mark. A length of 1 gives a single word.
        while (count < length) {
            add(chance(0.05) ? u"\n"_s : u" "_s);
            add(chance(0.05) ? kSymbols[below(kSymbols.size())] : word());
            if (chance(0.1))
                add(kMarks[below(kMarks.size())]);
        }
        return text;
    }

    // The display text and its stored lines.
    std::pair<QString, QString> transcript(qsizetype lineCount) {
        QString text;
        QStringList lines;
        double time = static_cast<double>(below(5000)) / 1000;
        for (qsizetype i = 0; i < lineCount; ++i) {
            // Repeating the line before makes two stored lines that differ in their times alone.
            const QString line = chance(0.05) && !m_lastLine.isEmpty() ? m_lastLine : lineText();
            m_lastLine = line;
            if (i > 0)
                text += kSeparators[below(kSeparators.size())];
            text += line;
            const double start = time;
            const double end = start + static_cast<double>(between(300, 6000)) / 1000;
            // The next line starts at or after this one's end, by less than half a second, so
            // times never run backwards.
            time = end + static_cast<double>(below(500)) / 1000;
            // The extra blank after some headers means that a stored line is not always its header
            // plus its text; comparisons of untouched lines must use the whole line.
            lines.append(lineHeader(start, end) + (chance(0.05) ? u" "_s : QString()) + line);
        }
        return {text, timelineOf(lines)};
    }

    RandomEdit edit(const QStringList& old, const Located& located) {
        QList<CharacterRange> ranges;
        for (const auto& range : located.ranges) {
            if (range && range->length() > 0)
                ranges.append(*range);
        }
        // With no line to aim at, the remaining edit is to add text at the end.
        if (ranges.isEmpty())
            return {"append", {{old.size(), old.size(), u" "_s + typedText(5)}}, false};
        const qsizetype kind = below(16);
        // Half of all draws stay inside one line, and those alone can come back with withinOneLine
        // set.
        if (kind < 8)
            return insideOneLine(old, ranges[below(ranges.size())], kind);
        switch (kind) {
        case 8:
        case 9: {
            // Whole lines deleted, with what separates them.
            const qsizetype first = below(ranges.size());
            // Takes one to three lines, fewer where the transcript ends.
            const qsizetype last = std::min(ranges.size() - 1, first + below(3));
            // The deletion runs on to the start of the next line, so the separator goes with the
            // lines and the text before them meets that next line directly.
            const qsizetype end = last + 1 < ranges.size() ? ranges[last + 1].start : old.size();
            return {"lines deleted", {{ranges[first].start, end, QString()}}, false};
        }
        case 10: {
            if (ranges.size() < 2)
                return {"typed at the end", {{old.size(), old.size(), u"\n"_s + typedText(10)}}, false};
            const qsizetype i = below(ranges.size() - 1);
            // Replaces the whole gap between two neighbouring lines. Without a blank, the last
            // character of one line then touches the first of the next.
            return {"lines merged", {{ranges[i].end, ranges[i + 1].start, chance(0.5) ? QString() : u" "_s}}, false};
        }
        case 11: {
            const qsizetype i = below(ranges.size());
            const QString sentence = typedText(chance(0.2) ? between(201, 500) : between(3, 40));
            // Stands before the typed text only. Behind it follows whatever came after the line,
            // such as the old separator.
            const QString around = chance(0.5) ? u"\n"_s : u" "_s;
            return {"typed between lines", {{ranges[i].end, ranges[i].end, around + sentence}}, false};
        }
        case 12: {
            const qsizetype i = below(ranges.size());
            return {"line replaced", {{ranges[i].start, ranges[i].end, lineText()}}, false};
        }
        case 13:
        case 14: {
            // Edits scattered over several lines, placed from the end so
            // that the positions stay right; no pastes among them, which
            // would only repeat the cases past the alignment's limits.
            QList<Span> spans;
            // The start of the span placed last. Lines are visited from the last to the first, and
            // a span is accepted only if it ends at or before this limit, so prepending keeps the
            // list in order and free of overlaps.
            qsizetype limit = old.size();
            for (qsizetype k = ranges.size() - 1; k >= 0; --k) {
                if (!chance(0.3) || ranges[k].end > limit)
                    continue;
                const qsizetype kind = below(7);
                // Seven draws cover the eight kinds without the paste: 0 to 2 stay as they are, 3
                // to 6 become 4 to 7.
                const RandomEdit one = insideOneLine(old, ranges[k], kind < kPasteIntoALine ? kind : kind + 1);
                if (!one.spans.isEmpty() && one.spans.front().end <= limit) {
                    spans.prepend(one.spans.front());
                    limit = one.spans.front().start;
                }
            }
            // The list may be empty if no line was drawn. The text then stays the same, and
            // range() gives no range for it.
            return {"scattered", spans, false};
        }
        default: {
            // At and past the limits of the character alignment.
            const qsizetype at = ranges[below(ranges.size())].start;
            // Both bands begin at a round limit and reach a little past it, so answers and
            // refusals near it are both tried.
            const qsizetype length = chance(0.5) ? between(4'000, 4'200) : between(10'000, 10'100);
            return {"past the limits", {{at, std::min(old.size(), at + below(50)), typedText(length)}}, false};
        }
        }
    }

    // A range that is right, absent, or wrong in one of the ways an editor's
    // stale range can be.
    std::optional<CharacterRange> range(const RandomEdit& edit, qsizetype oldLength) {
        if (edit.spans.isEmpty())
            return std::nullopt;
        // The smallest range that covers all spans. For scattered edits it also takes in the
        // untouched text between them.
        const CharacterRange right {edit.spans.front().start, edit.spans.back().end};
        switch (below(6)) {
        case 0:
        case 1:
            return right;
        case 2:
            return std::nullopt;
        case 3:
            // Inverted even for an insertion: one at 7 gives start 8 and end 7.
            return CharacterRange {right.end + 1, right.start};
        case 4:
            // The start may fall below 0 and the end beyond the old text.
            return CharacterRange {right.start - 3, right.end + between(0, oldLength)};
        default:
            // Each end is off by up to 5 on its own, so the result may be too narrow, too wide,
            // inverted or by chance right.
            return CharacterRange {right.start + between(-5, 5), right.end + between(-5, 5)};
        }
    }

private:
    RandomEdit insideOneLine(const QStringList& old, CharacterRange line, qsizetype kind) {
        // Both ends of the line are allowed, so text may also be typed against its first or last
        // character.
        const qsizetype at = between(line.start, line.end);
        switch (kind) {
        case 0:
        case 1:
            // The blank stands on one side only, so on the other the word can run into the line's
            // letters: " no" typed at 1 in "cat" gives "c noat".
            return {"word typed in a line", {{at, at, chance(0.5) ? u" "_s + word() : word() + u" "_s}}, true};
        case 2:
            return {"break typed in a line", {{at, at, chance(0.5) ? u"\n"_s : u" \n\n "_s}}, true};
        case kPasteIntoALine:
            // Stays below the 4,000 characters up to which an answer is demanded: typedText passes
            // 3,900 by no more than a short word and a mark.
            return {"paste into a line", {{at, at, u" "_s + typedText(between(201, 3'900))}}, true};
        default: {
            // A stretch of the line replaced or deleted, leaving it a letter.
            const qsizetype from = between(line.start, line.end - 1);
            const qsizetype to = between(from + 1, std::min(line.end, from + 12));
            bool keepsLetter = false;
            // Looks for a letter or digit outside the stretch. If there is none, the line may lose
            // its identity altogether, and the edit does not claim to be within one line.
            for (qsizetype k = line.start; k < line.end && !keepsLetter; ++k)
                keepsLetter = (k < from || k >= to) && TextAlignment::isLetterOrNumber(old[k]);
            const QString replacement = kind == 7 ? QString() : (chance(0.5) ? word() : typedText(between(1, 30)));
            return {"stretch of a line replaced", {{from, to, replacement}}, keepsLetter};
        }
        }
    }

    std::mt19937 m_random;
    // Outlives a single transcript, so the first line of the next chain can repeat the last line
    // of the one before.
    QString m_lastLine;
};

// The spans are in order and do not overlap.
QStringList applied(const QStringList& old, const QList<Span>& spans) {
    QStringList characters;
    characters.reserve(old.size());
    qsizetype from = 0;
    for (const Span& span : spans) {
        characters.append(old.mid(from, span.start - from));
        // The replacement is split by itself and not together with its surroundings. The resulting
        // list equals the new text's characters only because no piece joins its neighbour.
        characters.append(characterList(span.replacement));
        from = span.end;
    }
    characters.append(old.mid(from));
    return characters;
}

// Counts what goes and what comes: 3 characters replaced by 5 make 8.
qsizetype editSize(const QList<Span>& spans) {
    qsizetype size = 0;
    for (const Span& span : spans)
        size += span.end - span.start + characterCount(span.replacement);
    return size;
}

bool hasWhitespace(const QStringList& characters, qsizetype from, qsizetype to) {
    for (qsizetype k = from; k < to; ++k) {
        if (isWhitespaceCharacter(characters[k]))
            return true;
    }
    return false;
}

// Checks one answer against what the patch promises.
void expectPromisesKept(const QString& patched, const Located& located, const QStringList& old,
                        const QStringList& edited, const std::optional<CharacterRange>& range) {
    // A failed ASSERT leaves this function but not the test; runChain notices it through
    // HasFailure.
    ASSERT_TRUE(patched.endsWith(u'\n'));
    QStringList lines = patched.split(u'\n');
    // Splitting behind the final break leaves one empty piece at the end, which is no line.
    lines.removeLast();
    for (const QString& line : std::as_const(lines))
        EXPECT_FALSE(line.isEmpty());
    const QList<TimestampedLineRecord> readBack = readTimestampedLines(patched);
    EXPECT_EQ(readBack.size(), lines.size()) << "every patched line reads back";

    // Lines and headers are counted, not just collected, because transcripts repeat lines: if one
    // of two equal lines got lost, a set would not show it.
    QHash<QString, qsizetype> lineCounts;
    QHash<QString, qsizetype> headerCounts;
    for (const TimestampedLineRecord& record : readBack) {
        ++lineCounts[record.line];
        ++headerCounts[record.header().toString()];
    }

    // Lines in the texts' common beginning or end, with whitespace between
    // them and the change, come back as stored.
    const qsizetype shorter = std::min(old.size(), edited.size());
    qsizetype prefix = 0;
    while (prefix < shorter && old[prefix] == edited[prefix])
        ++prefix;
    qsizetype suffix = 0;
    // The suffix may use only what the prefix left over. From "aa" to "aaa" the prefix takes 2
    // characters and the suffix 0; otherwise the same characters would count on both sides of the
    // change.
    while (suffix < shorter - prefix && old[old.size() - 1 - suffix] == edited[edited.size() - 1 - suffix])
        ++suffix;
    const qsizetype suffixStart = old.size() - suffix;
    QHash<QString, qsizetype> untouched;
    for (qsizetype i = 0; i < located.records.size(); ++i) {
        const auto& r = located.ranges[i];
        if (!r || r->length() == 0)
            continue;
        // Lying outside the change is not enough. In "cat" to "cats" the line ends exactly where
        // the change begins, and the typed letter rightly alters it, so whitespace in between is
        // required.
        if ((r->end <= prefix && hasWhitespace(old, r->end, prefix)) ||
            (r->start >= suffixStart && hasWhitespace(old, suffixStart, r->start)))
            ++untouched[located.records[i].line];
    }
    for (auto it = untouched.cbegin(); it != untouched.cend(); ++it)
        EXPECT_GE(lineCounts.value(it.key()), it.value()) << "comes back as stored: " << it.key().toStdString();

    // Any other located line keeping a letter keeps its times (its header).
    QList<CharacterRange> lineRanges;
    for (const auto& r : located.ranges) {
        if (r && r->length() > 0)
            lineRanges.append(*r);
    }
    // The alignment is worked out again with the same range the patch was given; with another
    // range, different characters might count as surviving.
    const std::optional<EditAlignment> alignment = alignEditedCharacters(
        old, edited, range, [&](qsizetype p) { return isPatchBoundary(p, old, lineRanges); });
    ASSERT_TRUE(alignment) << "an answer comes from an alignment";
    QHash<QString, qsizetype> keepingLetters;
    for (qsizetype i = 0; i < located.records.size(); ++i) {
        const auto& r = located.ranges[i];
        if (!r)
            continue;
        for (qsizetype k = r->start; k < r->end; ++k) {
            // One surviving letter or digit is enough, and the loop then stops so that the line
            // counts once. A line left with punctuation alone is not held to its times.
            if (alignment->oldToNew[static_cast<std::size_t>(k)] && TextAlignment::isLetterOrNumber(old[k])) {
                ++keepingLetters[located.records[i].header().toString()];
                break;
            }
        }
    }
    for (auto it = keepingLetters.cbegin(); it != keepingLetters.cend(); ++it)
        EXPECT_GE(headerCounts.value(it.key()), it.value()) << "keeps its times: " << it.key().toStdString();
}

// Each save counts as either answered or declined. The guaranteed ones are among those and are
// counted before the outcome is known.
struct Tally {
    qsizetype answered = 0;
    qsizetype declined = 0;
    qsizetype guaranteed = 0;
};

// One chain of saves over a transcript; stops at the first save the patch
// declines, where the caller would rebuild the lines instead.
void runChain(Generator& generator, qsizetype lineCount, qsizetype saves, Tally& tally) {
    auto [text, stored] = generator.transcript(lineCount);
    for (qsizetype save = 0; save < saves; ++save) {
        // Lines are located afresh for each save, since the last one changed both the text and the
        // stored lines.
        const Located located = locate(text, stored);
        const QStringList old = characterList(text);
        const RandomEdit edit = generator.edit(old, located);
        const QStringList edited = applied(old, edit.spans);
        const QString newText = edited.join(QString());
        const std::optional<CharacterRange> range = generator.range(edit, old.size());
        // All three must hold: the change stays in one line and leaves it a letter, deleted and
        // inserted characters together number less than 4,000, and every stored line can be found
        // in the text.
        const bool guaranteed = edit.withinOneLine && editSize(edit.spans) < 4'000 && located.allLocatedWithLetters();
        SCOPED_TRACE(testing::Message() << edit.kind << ", save " << save << ", " << old.size() << " characters");

        const std::optional<QString> patched = localTimelinePatch(text, stored, newText, range);
        // Elsewhere declining is a valid outcome; here it is a failure.
        if (guaranteed) {
            ++tally.guaranteed;
            EXPECT_TRUE(patched) << "an edit within one line is patched";
        }
        if (!patched) {
            ++tally.declined;
            return;
        }
        ++tally.answered;
        if (text != newText)
            expectPromisesKept(*patched, located, old, edited, range);
        // Later saves would build on lines already known to be wrong and bury the first failure
        // under others.
        if (testing::Test::HasFailure())
            return;
        text = newText;
        // The patch's own output is the input of the next save, so a small flaw that one save lets
        // through can show up in a later one.
        stored = *patched;
    }
}

} // namespace

TEST(LocalTimelinePatchProperty, keepsItsPromisesOverRandomEditsAndChains) {
    Generator generator(20'240'517);
    Tally tally;
    // About half the chains are a single save and the rest have 2 to 6. The first failing chain
    // ends the loop.
    for (int chain = 0; chain < 100 && !HasFailure(); ++chain)
        runChain(generator, generator.between(1, 40), generator.chance(0.5) ? 1 : generator.between(2, 6), tally);
    // The cases must reach both outcomes to show anything.
    EXPECT_GT(tally.guaranteed, 50);
    EXPECT_GT(tally.declined, 5);
    // A chain ends with its first declined save and so adds at most one to that count.
    EXPECT_GT(tally.answered, tally.declined);
}

TEST(LocalTimelinePatchProperty, keepsItsPromisesOnLongTranscripts) {
    Generator generator(10'000);
    Tally tally;
    // Some 15,000 to 20,000 characters each: past the 10,000 characters a
    // plain difference may span.
    for (int chain = 0; chain < 4 && !HasFailure(); ++chain)
        runChain(generator, 400, 3, tally);
    // Four chains of three saves are too few to expect a fixed share of answers; one is needed for
    // the promises to have been checked at this length.
    EXPECT_GT(tally.answered, 0);
}
