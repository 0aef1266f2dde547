/*
 * Checks how the timestamped lines of a transcript are found again in the text a note card
 * displays. A line passes through the stamp reader, then the search for its words, and comes out
 * as a range of characters with a start and an end time in seconds. The clock reader, the normal
 * form and the line search are tested alone with fixed cases, then together through
 * parseTimestampRanges. A slow second search, written here, gives the expected ranges for random
 * texts.
 */
#include "ui/notecard/NoteCardTimestamps.h"

#include "core/GraphemeClusters.h"
#include "support/PrintTo.h"
#include "support/TimedLineBreaks.h"
#include "text/TextCharacters.h"
#include "text/UnicodeNormalization.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>

using namespace Qt::Literals::StringLiterals;

// Googletest finds this overload through the argument's own namespace, so it stands outside the
// unnamed one. The bracket and the parenthesis show that the end is exclusive: [0, 11) is "Hello
// world".
inline void PrintTo(const CharacterRange& range, std::ostream* os) {
    *os << '[' << range.start << ", " << range.end << ')';
}
inline void PrintTo(const TimestampRangeEntry& entry, std::ostream* os) {
    PrintTo(entry.range, os);
    *os << ' ' << entry.startTime << "-" << entry.endTime;
}

namespace {

// The stamp reads as 1.0 and 2.5 seconds. The expected entries of the random test repeat these
// numbers, so the two must change together.
QString timedLine(const QString& text) {
    return u"[00:00:01.000 --> 00:00:02.500] "_s + text;
}

// The parser appends to the list it is given, so each call here starts from an empty one.
QList<TimestampRangeEntry> parsed(const QString& timestamped, const QString& displayed) {
    QList<TimestampRangeEntry> entries;
    parseTimestampRanges(timestamped, displayed, entries);
    return entries;
}

} // namespace

TEST(NoteCardTimestamps, readsClockTextsOfFourPieces) {
    struct Case {
        QString clock;
        double expected;
    };
    // Colons and dots separate the pieces: 01:02:03.500 is 3600 + 120 + 3 + 0.5 = 3723.5. A fifth
    // piece is ignored, while too few pieces, an empty one or one with a space or letter give 0.
    // Hours have no limit of 24: 100 hours are 360000 seconds.
    const Case cases[] = {
        {u"01:02:03.500"_s, 3723.5},
        {u"00:01:02.250"_s, 62.25},
        {u"00:01:02.250.9"_s, 62.25},
        {u"12:34"_s, 0},
        {u""_s, 0},
        {u"00::02.250"_s, 0},
        {u"00:01: 2.250"_s, 0},
        {u"00:01:2 .250"_s, 0},
        {u"00:x1:02.250"_s, 0},
        {u"100:00:00.000"_s, 360000},
        // A number too large for seconds is not a time.
        {u"1e999:00:00.000"_s, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock.toStdString());
        EXPECT_DOUBLE_EQ(parseClockTimestamp(c.clock), c.expected);
    }
}

TEST(NoteCardTimestamps, normalFormCollapsesWhitespaceThenDropsMarks) {
    struct Case {
        QString text;
        QString expected;
    };
    // Only ASCII marks are dropped here: the inverted Spanish marks and the full-width ones stay.
    // The no-break space counts as whitespace, so the last case ends up empty.
    const Case cases[] = {
        {u"  Hello,   world!\n\tAgain? "_s, u"Hello world Again"_s},
        // Marks go after the whitespace is collapsed, so a lone mark leaves
        // two spaces behind.
        {u"a , b"_s, u"a  b"_s},
        {u"\u00BFQu\u00E9? \u00A1S\u00ED!"_s, u"\u00BFQu\u00E9 \u00A1S\u00ED"_s},
        {u"\u3002\uFF0C"_s, u"\u3002\uFF0C"_s},
        {u"\u00A0..;:!? "_s, u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(normalizeForLineMatching(c.text), c.expected);
    }
}

TEST(NoteCardTimestamps, takesOnlyLinesWithAWellFormedStampAndAText) {
    const QString displayed = u"Hello world and more"_s;
    // "Hello world" is the first 11 characters of the displayed text, and the stamp's times are 1
    // and 2.5 seconds.
    const TimestampRangeEntry hello{{0, 11}, 1.0, 2.5};
    struct Case {
        QString line;
        QList<TimestampRangeEntry> expected;
    };
    // The refused stamps differ from the good one in a single detail: a one-digit hour, two digits
    // of milliseconds, or no space or two spaces beside the arrow. A stamp followed by nothing but
    // whitespace gives no entry either.
    const Case cases[] = {
        {u"[00:00:01.000 --> 00:00:02.500] Hello world"_s, {hello}},
        {u"Anna [00:00:01.000 --> 00:00:02.500]   Hello world \r"_s, {hello}},
        {u"[0:00:01.000 --> 00:00:02.500] Hello world"_s, {}},
        {u"[00:00:01.00 --> 00:00:02.500] Hello world"_s, {}},
        {u"[00:00:01.000-->00:00:02.500] Hello world"_s, {}},
        {u"[00:00:01.000  --> 00:00:02.500] Hello world"_s, {}},
        {u"[00:00:01.000 --> 00:00:02.500]"_s, {}},
        {u"[00:00:01.000 --> 00:00:02.500] \t "_s, {}},
        {u"Hello world"_s, {}},
        // The text starts after the line's first "]", here not the stamp's.
        {u"[x] [00:00:01.000 --> 00:00:02.500] Hello world"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(parsed(c.line, displayed), c.expected);
    }
    EXPECT_TRUE(parsed(QString(), displayed).isEmpty());
}

// A line whose words hold line breaks is located by all of its words, each
// line with its own times.
TEST(NoteCardTimestamps, locatesEveryWordOfALineWhateverLineBreaksItHolds) {
    for (const TimedLineBreaks::Case& c : TimedLineBreaks::cases()) {
        SCOPED_TRACE(c.name);
        // "Xray yankee zulu Alpha bravo" once normalised.
        const QList<TimestampRangeEntry> expected{{{0, 16}, 0, 2}, {{17, 28}, 2, 4}};
        // The first part takes 16 characters and the joining space one, so the second part starts
        // at 17 and its 11 characters end at 28.
        EXPECT_EQ(parsed(c.timedText, c.first + u' ' + c.second), expected);
    }
}

TEST(NoteCardTimestamps, appendsInLineOrderWithoutClearingOrSorting) {
    const QString displayed = u"Yes. No. Yes."_s;
    const QString timestamped = u"[00:00:05.000 --> 00:00:06.000] Yes.\n"
                                u"[00:00:01.000 --> 00:00:02.000] Maybe\n"
                                u"[00:00:03.000 --> 00:00:04.000] Yes\n"
                                u"[00:00:00.000 --> 00:00:00.500] No"_s;
    // This entry has the latest start time and is in the list before the call. It must still come
    // first afterwards, which shows that the list was neither emptied nor sorted.
    const TimestampRangeEntry earlier{{7, 9}, 9, 10};
    QList<TimestampRangeEntry> entries{earlier};
    // "Maybe" is not in the displayed text and adds nothing. The normal form is "Yes No Yes",
    // which puts "No" at 4 to 6.
    parseTimestampRanges(timestamped, displayed, entries);
    // Identical lines both map to the first occurrence.
    const QList<TimestampRangeEntry> expected{
        earlier, {{0, 3}, 5, 6}, {{0, 3}, 3, 4}, {{4, 6}, 0, 0.5}};
    EXPECT_EQ(entries, expected);
}

// The search first looks for the whole line in the normal form, then for its leading words
// whatever their case and spacing, and last for a window of words of which at least 80 percent
// agree. The first step that finds a place decides. The last two find just a start and take the
// length from the line: "HELLO   there my friend" has 23 characters, so from 8 it would reach 31,
// but a displayed text of 29 characters cuts it there.
TEST(NoteCardTimestamps, locatesLinesByEachStrategyInTurn) {
    struct Case {
        const char* name;
        QString line;
        QString displayed;
        std::optional<CharacterRange> expected;
    };
    const QString family = u"\U0001F469\u200D\U0001F469\u200D\U0001F467"_s;
    const Case cases[] = {
        {"exact, in characters", u"hi there"_s, family + u" hi there"_s, CharacterRange{2, 10}},
        // Offsets of the normal form apply unchanged: "Now" stands at 11 in
        // the displayed text but at 9 in its normal form.
        {"exact, shifted by removed marks", u"Now we go"_s, u"Hi, there. Now we go"_s, CharacterRange{9, 18}},
        {"exact, punctuation only differs", u"Well I think so"_s, u"Well, I think so."_s, CharacterRange{0, 15}},
        // "e" inside "e + combining acute" is not a character of the text.
        {"exact, whole characters only", u"e"_s, u"e\u0301 e"_s, CharacterRange{2, 3}},
        {"only punctuation", u"?!..."_s, u"Wait?!... yes"_s, std::nullopt},
        {"leading words, spacing and case", u"HELLO   there my friend"_s, u"We said hello there my\nfriend today"_s,
         CharacterRange{8, 31}},
        {"leading words, cut at the end", u"HELLO   there my friend"_s, u"We said hello there my friend"_s,
         CharacterRange{8, 29}},
        // The pattern is not held to whole words; the word window is.
        {"leading words, inside a word", u"HELLO there now"_s, u"say othello there now"_s, CharacterRange{6, 21}},
        {"leading words need three", u"HELLO there"_s, u"say othello there"_s, std::nullopt},
        {"word window, 4 of 5", u"alpha beta gamma delta epsilon"_s, u"zeta Alpha beta GAMMA omega epsilon eta"_s,
         CharacterRange{5, 35}},
        {"word window, 3 of 4 is too few", u"alpha beta gamma delta"_s, u"zeta Alpha beta GAMMA omega"_s,
         std::nullopt},
        {"word window compares lower-cased canonical forms", u"ONE TWO THREE CAF\u00C9 five"_s,
         u"x one two three cafe\u0301 5"_s, CharacterRange{2, 22}},
        {"nothing", u"entirely different words here"_s, u"Hello world"_s, std::nullopt},
        {"empty displayed text", u"Hello world again"_s, u""_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(locateTimestampedLine(c.line, c.displayed), c.expected);
    }
}

// A transcript's words never act as a pattern: a line that would spell one
// which backtracks without end is matched literally, or not at all. An
// earlier lone "(A+)+$" is where the word window would point instead.
TEST(NoteCardTimestamps, matchesPatternSyntaxInWordsLiterally) {
    // Read as a pattern, the nested repetition would try a huge number of ways to split the 20000
    // letters below.
    const QString hostile = u"(a+)+$ [b]* c++ x"_s;
    const QString filler = QString(20000, u'a') + u" (A+)+$ first then "_s;
    // Case and spacing differ from the line, so the exact step finds nothing and the leading words
    // have to match.
    const QString displayed = filler + u"(A+)+$  [B]*\tC++ x tail"_s;
    const qsizetype start = filler.size();
    // Code units and characters are the same count here because the text is ASCII. The range has
    // the line's 17 characters, although the passage takes 18 with its double space.
    const CharacterRange literal{start, start + hostile.size()};
    EXPECT_EQ(locateTimestampedLine(hostile, displayed), literal);
    EXPECT_EQ(locateTimestampedLine(hostile, QString(20000, u'a') + u"+ b c"_s), std::nullopt);

    const QList<TimestampRangeEntry> entries = parsed(timedLine(hostile), displayed);
    // Ends the test here on any other count, because the next line reads the first entry.
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].range, literal);
}

// The line search read straight from its rules, every step a full scan and
// the leading words an escaped pattern: what the indexed search must equal.
std::optional<CharacterRange> referenceLocate(const QString& line, const QString& displayed) {
    const QList<qsizetype> boundaries = graphemeClusterBoundaries(displayed);
    // The boundaries include both ends of the text, so there is one more of them than there are
    // characters.
    const qsizetype count = boundaries.size() - 1;
    // Turns a code unit offset into a character index, or into nothing when the offset lies inside
    // a cluster. In "e + combining acute, space, e" the boundaries are 0, 2, 3 and 4: offset 2 is
    // character 1, and offset 1 is no character.
    const auto characterOf = [](const QList<qsizetype>& list, qsizetype at) -> std::optional<qsizetype> {
        const qsizetype index = list.indexOf(at);
        return index < 0 ? std::nullopt : std::optional<qsizetype>(index);
    };
    const qsizetype lineLength = graphemeClusterBoundaries(trimmedWhitespace(line)).size() - 1;
    // A range as long as the trimmed line, cut where the displayed text ends.
    const auto span = [&](qsizetype start) {
        return CharacterRange{start, start + std::min(lineLength, count - start)};
    };
    const QString normalizedLine = normalizeForLineMatching(line);
    const QString normalizedText = normalizeForLineMatching(displayed);
    const QList<qsizetype> normalizedBoundaries = graphemeClusterBoundaries(normalizedText);
    // An empty normal form would be found at offset 0 of every text, so such a line skips this
    // step. Moving on by one code unit lets overlapping occurrences be tried too.
    for (qsizetype at = normalizedLine.isEmpty() ? -1 : normalizedText.indexOf(normalizedLine); at >= 0;
         at = normalizedText.indexOf(normalizedLine, at + 1)) {
        // Both ends must fall on cluster boundaries, otherwise the next occurrence is tried. The
        // indexes count characters of the normal form and are used for the displayed text as they
        // are, capped at its count.
        const auto start = characterOf(normalizedBoundaries, at);
        const auto end = characterOf(normalizedBoundaries, at + normalizedLine.size());
        if (start && end)
            return CharacterRange{std::min(*start, count), std::min(*end, count)};
    }
    // The words are views into normalizedLine, which therefore has to stay alive and unchanged
    // while they are used.
    const QList<QStringView> words = splitAtSpacesSkippingEmpty(normalizedLine);
    // Fewer than three words are too little for this step. Of a longer line just the first five
    // words are used, so later words may differ from the displayed text.
    if (words.size() >= 3) {
        QStringList escaped;
        for (QStringView word : words.first(std::min<qsizetype>(5, words.size())))
            escaped.append(QRegularExpression::escape(word));
        // The Unicode option makes \s match whitespace beyond ASCII, such as the no-break space
        // among the random pieces.
        const QRegularExpression pattern(escaped.join(u"\\s+"_s), QRegularExpression::CaseInsensitiveOption |
                                                                      QRegularExpression::UseUnicodePropertiesOption);
        for (qsizetype from = 0; from <= displayed.size();) {
            const QRegularExpressionMatch match = pattern.match(displayed, from);
            if (!match.hasMatch())
                break;
            if (const auto start = characterOf(boundaries, match.capturedStart()))
                return span(*start);
            // The match began inside a cluster, so the search goes on from the next boundary. A
            // match is at least one code unit long, so a boundary after its start exists and the
            // loop moves forward each time.
            from = *std::upper_bound(boundaries.cbegin(), boundaries.cend(), match.capturedStart());
        }
    }
    const QList<QStringView> displayedWords = splitAtSpacesSkippingEmpty(normalizedText);
    const auto key = [](QStringView word) { return normalizedNFC(lowercasedInRootLocale(word)); };
    // A line with more words than the text has no window at all. The check for an empty word list
    // also keeps the share below from dividing by zero.
    for (qsizetype j = 0; !words.isEmpty() && j + words.size() <= displayedWords.size(); ++j) {
        qsizetype agreeing = 0;
        for (qsizetype k = 0; k < words.size(); ++k)
            agreeing += key(words[k]) == key(displayedWords[j + k]) ? 1 : 0;
        // Four of five words make exactly 0.8 and pass; three of four make 0.75 and do not.
        if (static_cast<double>(agreeing) / static_cast<double>(words.size()) < 0.8)
            continue;
        // The window is a position among the normal form's words and has no offset in the
        // displayed text. Its first word is therefore looked up again from the beginning, and an
        // earlier occurrence of that word wins. If none starts on a boundary, the next window is
        // tried.
        for (qsizetype at = displayed.indexOf(displayedWords[j], 0, Qt::CaseInsensitive); at >= 0;
             at = displayed.indexOf(displayedWords[j], at + 1, Qt::CaseInsensitive)) {
            if (const auto start = characterOf(boundaries, at))
                return span(*start);
        }
    }
    return std::nullopt;
}

TEST(NoteCardTimestamps, parseEqualsTheSearchReadFromItsRulesAndGivesOnlyValidRanges) {
    // Words that repeat in several cases, marks the normal form drops,
    // clusters of several code units, whitespace of every kind the patterns
    // know (NEL and U+180E among it), case pairs beyond ASCII (the Kelvin
    // sign, the final sigma) and pattern syntax.
    const QStringList pieces{u"the"_s,     u"The"_s,     u"THE"_s,         u"cat"_s,        u"sat"_s,
                             u"on"_s,      u"mat"_s,     u"\u212Aey"_s,    u"key"_s,        u"\u03A3\u039F\u03A6\u039F\u03A3"_s,
                             u"\u03C3\u03BF\u03C6\u03BF\u03C2"_s, u","_s, u"."_s, u"?"_s,  u" "_s,
                             u" "_s,       u"  "_s,      u"\t"_s,          u"\u0085"_s,     u"\u180E"_s,
                             u"\u00A0"_s,  u"\r\n"_s,    u"e\u0301"_s,     u".\u0301"_s,    u"\U0001F1FA\U0001F1F8"_s,
                             u"\U0001F469\u200D\U0001F467"_s, u"(a+)+"_s, u"["_s};
    // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing
    // round comes back on the next run.
    std::mt19937 random(20240611);
    // The size must be above zero, as it is the divisor. The remainder is used directly because
    // the standard's distributions may give different numbers in different libraries.
    const auto pick = [&](qsizetype size) { return static_cast<qsizetype>(random() % static_cast<unsigned>(size)); };
    const auto textOf = [&](int pieceCount) {
        QString text;
        for (int i = 0; i < pieceCount; ++i)
            text += pieces[pick(pieces.size())];
        return text;
    };
    for (int round = 0; round < 60; ++round) {
        const QString displayed = textOf(120);
        const qsizetype characters = graphemeClusterBoundaries(displayed).size() - 1;
        QStringList lines;
        QList<TimestampRangeEntry> expected;
        for (int i = 0; i < 30; ++i) {
            // Most lines come from the displayed text, some changed in case
            // or in a word, so that every step gets to answer.
            // Drawn one by one: the order of a call's arguments is the
            // compiler's choice, and the lines must not depend on it.
            const qsizetype length = pick(60);
            // The displayed text has 120 pieces of at least one code unit, so the half is at least
            // 60: the divisor is not zero, and a cut of up to 59 units stays inside the text. The
            // cut counts code units and may split a cluster.
            const qsizetype start = pick(displayed.size() / 2);
            QString text = displayed.mid(start, length);
            // Of five lines, one is made of fresh pieces, one is upper-cased, one has a word
            // exchanged and two stay as they were cut.
            switch (i % 5) {
            case 0:
                text = textOf(static_cast<int>(pick(12)));
                break;
            case 1:
                text = text.toUpper();
                break;
            case 2:
                text.replace(u"the"_s, u"cat"_s);
                break;
            default:
                break;
            }
            // A line feed left in the text would split the line in two once the lines are joined.
            text.replace(u'\n', u' ');
            // Blank texts go in as well. The parser has to skip them, just as the expected list
            // does below.
            lines.append(timedLine(text));
            const QString trimmed = text.trimmed();
            if (trimmed.isEmpty())
                continue;
            if (const std::optional<CharacterRange> range = referenceLocate(trimmed, displayed))
                expected.append({*range, 1.0, 2.5});
        }
        SCOPED_TRACE(displayed.toStdString());
        const QList<TimestampRangeEntry> actual = parsed(lines.join(u'\n'), displayed);
        // The bounds are checked apart from the comparison, since they must hold whatever the
        // second search says.
        for (const TimestampRangeEntry& entry : actual) {
            EXPECT_LE(0, entry.range.start);
            EXPECT_LE(entry.range.start, entry.range.end);
            EXPECT_LE(entry.range.end, characters);
        }
        EXPECT_EQ(actual, expected);
    }
}

TEST(NoteCardTimestamps, parseTriggersDifferOnTextPresenceOrStreaming) {
    struct Case {
        SentenceParseTrigger a;
        SentenceParseTrigger b;
        bool equal;
    };
    // A missing text and an empty one count as different, and so does the same text with streaming
    // on and off.
    const Case cases[] = {
        {{std::nullopt, false}, {std::nullopt, false}, true},
        {{std::nullopt, false}, {u""_s, false}, false},
        {{u"[x] a"_s, false}, {u"[x] a"_s, false}, true},
        {{u"[x] a"_s, false}, {u"[x] b"_s, false}, false},
        {{u"[x] a"_s, true}, {u"[x] a"_s, false}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a == c.b, c.equal);
}
