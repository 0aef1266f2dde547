/*
 * Runs localTimelinePatch on short transcripts: each case gives the old text, the timed lines
 * stored for it, the edited text and sometimes the editor's range, and checks the timeline that
 * comes back. The outcomes differ in kind: the stored string untouched, a patched timeline, or
 * nullopt, which comes either silently or with a logged reason. Where a test creates a LogCapture,
 * it does so before the call, because the counts in the log tell apart paths that can end in the
 * same timeline. The later tests add a FakeSpeakerPieceProvider, which supplies an answer and
 * records the time spans it was asked about.
 */
#include "library/projection/LocalTimelinePatch.h"

#include "ProjectionTestText.h"
#include "fakes/library/FakeSpeakerPieceProvider.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TimedLineBreaks.h"
#include "text/TimestampedTranscriptLines.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace TimelinePatch;

namespace {

// Sentences here are parted by blanks while the stored timeline has one line per sentence, so
// lines must be found by their characters and not by line breaks in the text.
const QString kThreeLines = u"Hello there. How are you today? Good bye."_s;
const QStringList kThreeStored {timedLine(0, 2, u"Hello there."_s), timedLine(2, 6, u"How are you today?"_s),
                                timedLine(6, 8, u"Good bye."_s)};

// Builds the whole expected log message, so a change to its wording or to the order of its counts
// has to be made here too. The counts may overlap: one line can be counted both as re-derived and
// as replaced, so they need not add up to the number of lines.
QString successLine(int lines, int kept, int rederived, int typed, int replaced, int pieces) {
    return u"[Projection] local timeline patch: %1 lines, %2 kept as they were, %3 re-derived or removed, %4 line(s) "
           u"for typed text, %5 line(s) for text that replaced lines, %6 line(s) stored as their speakers' pieces"_s
        .arg(lines)
        .arg(kept)
        .arg(rederived)
        .arg(typed)
        .arg(replaced)
        .arg(pieces);
}

} // namespace

// The stored value is deliberately no timeline at all. Getting it back unchanged shows that equal
// texts are answered before the lines are read, since the same kind of value gives nullopt once
// the text differs.
TEST(LocalTimelinePatch, returnsTheStoredLinesForAnUnchangedText) {
    LogCapture log;
    EXPECT_EQ(localTimelinePatch(u"Same text."_s, u"not timed lines at all"_s, u"Same text."_s, std::nullopt),
              u"not timed lines at all"_s);
    EXPECT_TRUE(log.lines().isEmpty());
}

// Nullopt means that no patch could be made. The empty log sets this apart from a patch that was
// built and then discarded, which does leave a message.
TEST(LocalTimelinePatch, givesUpSilentlyWithoutLinesItCanPlace) {
    struct Case {
        const char* name;
        QString stored;
    };
    const Case cases[] = {
        {"no timed line", u"just words\nand more"_s},
        {"no line found in the text", timelineOf({timedLine(0, 1, u"Something else entirely"_s)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(localTimelinePatch(u"Hello world."_s, c.stored, u"Hello there world."_s, std::nullopt), std::nullopt);
        EXPECT_TRUE(log.lines().isEmpty());
    }
}

TEST(LocalTimelinePatch, rewritesOnlyTheLineAWordChangedIn) {
    // In kThreeLines the word "today" fills characters 25 to 29, so {25, 30} is a range in the old
    // text with an exclusive end. The text has 41 characters, so 999 lies past its end and must
    // lead to the same patch as having no range.
    const QString edited = u"Hello there. How are you tonight? Good bye."_s;
    const QStringList expected {kThreeStored[0], timedLine(2, 6, u"How are you tonight?"_s), kThreeStored[2]};
    // With the editor's range of the word, and without one.
    const std::optional<CharacterRange> ranges[] = {CharacterRange {25, 30}, std::nullopt,
                                                    CharacterRange {25, 999}};
    for (const auto& range : ranges) {
        // The ranges share their start, so the end is what names the failing case; -1 stands for
        // no range.
        SCOPED_TRACE(range ? range->end : -1);
        LogCapture log;
        const std::optional<QString> patched = localTimelinePatch(kThreeLines, timelineOf(kThreeStored), edited, range);
        ASSERT_TRUE(patched);
        EXPECT_EQ(*patched, timelineOf(expected));
        EXPECT_FALSE(patched->endsWith(u"\n\n"_s));
        EXPECT_EQ(log.lines(), QStringList {successLine(3, 2, 1, 0, 0, 0)});
    }
}

// "xyz" and "qup" have no character in common, so nothing inside the line is left to anchor the
// new word. The line's times must survive all the same, along with its extra blank: timedLine
// writes one after the bracket and the text " xyz" brings the second. The line counts once as
// re-derived and once as replaced.
TEST(LocalTimelinePatch, keepsTheHeaderOfALineWhoseWordWasReplaced) {
    const QString old = u"First line.\nxyz\nLast line."_s;
    // Two blanks after the bracket, as stored.
    const QStringList stored {timedLine(0, 1, u"First line."_s), timedLine(1, 2, u" xyz"_s), timedLine(2, 3, u"Last line."_s)};
    LogCapture log;
    const std::optional<QString> patched =
        localTimelinePatch(old, timelineOf(stored), u"First line.\nqup\nLast line."_s, std::nullopt);
    ASSERT_TRUE(patched);
    EXPECT_EQ(*patched, timelineOf({stored[0], timedLine(1, 2, u" qup"_s), stored[2]}));
    EXPECT_EQ(log.lines(), QStringList {successLine(3, 2, 1, 0, 1, 0)});
}

TEST(LocalTimelinePatch, keepsTheFirstOfTwoEqualLinesWhereverTheRangeLies) {
    // The first copy fills characters 12 to 22 with its line feed, the second 23 to 33. The ranges
    // below therefore name the second copy, the first, a stretch across both, and a wider stretch
    // that begins in the intro.
    const QString old = u"Intro here.\nna\u00efve Zo\u00eb.\nna\u00efve Zo\u00eb.\nThe end."_s;
    const QStringList stored {timedLine(0, 2, u"Intro here."_s), timedLine(2, 4, u"na\u00efve Zo\u00eb."_s),
                              timedLine(4, 6, u"na\u00efve Zo\u00eb."_s), timedLine(6, 8, u"The end."_s)};
    const QString edited = u"Intro here.\nna\u00efve Zo\u00eb.\nThe end."_s;
    // Every one of these ranges fits the texts; only the text they share
    // decides which copy went.
    const std::optional<CharacterRange> ranges[] = {
        CharacterRange {23, 34}, CharacterRange {12, 23}, CharacterRange {16, 27}, CharacterRange {8, 30}, std::nullopt};
    for (const auto& range : ranges) {
        SCOPED_TRACE(range ? range->start : -1);
        LogCapture log;
        // The copy with times 2 to 4 stays and the one with 4 to 6 goes. Following the range
        // instead would make the times depend on how the user happened to select the text.
        EXPECT_EQ(localTimelinePatch(old, timelineOf(stored), edited, range),
                  timelineOf({stored[0], stored[1], stored[3]}));
        EXPECT_EQ(log.lines(), QStringList {successLine(4, 3, 1, 0, 0, 0)});
    }
}

// Typed words have no times of their own and borrow 0.6 seconds from a neighbour: the start of the
// next line (10 to 10.6) or the end of the line before (3.4 to 4). The gap between 4 and 10 is not
// used.
TEST(LocalTimelinePatch, anchorsTypedTextByTheEditorsRange) {
    const QString old = u"One two.\nThree four."_s;
    const QStringList stored {timedLine(0, 4, u"One two."_s), timedLine(10, 14, u"Three four."_s)};
    const QString edited = u"One two.\nNew words.\nThree four."_s;
    struct Case {
        const char* name;
        std::optional<CharacterRange> range;
        double start;
        double end;
    };
    const Case cases[] = {
        // Typed where the next line begins: it takes that line's start.
        {"with the range", CharacterRange {9, 9}, 10, 10.6},
        // A range that begins before the text already written (inside the
        // first line's end): the typed text stays with the line before.
        {"with a range from inside the line before", CharacterRange {4, 9}, 3.4, 4},
        // Line breaks on both sides: it takes the end of the line before.
        {"without a range", std::nullopt, 3.4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const std::optional<QString> patched = localTimelinePatch(old, timelineOf(stored), edited, c.range);
        ASSERT_TRUE(patched);
        const QList<TimestampedLineRecord> lines = readTimestampedLines(*patched);
        // Stopping here matters, because the checks below index three lines.
        ASSERT_EQ(lines.size(), 3);
        // Both neighbours must come back character for character. They keep their full times, so
        // the typed line overlaps the one it borrowed from.
        EXPECT_EQ(lines[0].line, stored[0]);
        EXPECT_EQ(lines[1].text, u"New words."_s);
        EXPECT_NEAR(lines[1].start, c.start, 0.0005);
        EXPECT_NEAR(lines[1].end, c.end, 0.0005);
        EXPECT_EQ(lines[2].line, stored[1]);
        // The first count is of the two stored lines, not of the three in the result; the typed
        // line appears in its own count.
        EXPECT_EQ(log.lines(), QStringList {successLine(2, 2, 0, 1, 0, 0)});
    }
}

// An edit elsewhere keeps every word of a line whose words hold line
// breaks: the line is stored with its times, each run of breaks a blank.
TEST(LocalTimelinePatch, keepsEveryWordOfALineWhateverLineBreaksItHolds) {
    const QString old = TimedLineBreaks::kFirstWords + u' ' + TimedLineBreaks::kSecondWords;
    const QString edited = TimedLineBreaks::kFirstWords + u" Alpha bravo charlie."_s;
    // The old text and the expected timeline are the same for all cases; what varies is the stored
    // timed text, that is, where the line breaks sit.
    for (const TimedLineBreaks::Case& c : TimedLineBreaks::cases()) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> patched = localTimelinePatch(old, c.timedText, edited, std::nullopt);
        ASSERT_TRUE(patched);
        EXPECT_EQ(*patched, timelineOf({timedLine(0, 2, TimedLineBreaks::kFirstWords),
                                        timedLine(2, 4, u"Alpha bravo charlie."_s)}));
    }
}

// The middle line grows to 6 + 65 * 3 + 6 = 207 characters, just over the limit of 200. The caller
// gets the same nullopt as when no line could be placed, but here the reason is logged.
TEST(LocalTimelinePatch, discardsAPatchThatLosesALineAndSaysWhy) {
    const QString old = u"Alpha beta.\nGamma delta.\nQuiz!"_s;
    const QStringList stored {timedLine(0, 1, u"Alpha beta."_s), timedLine(1, 2, u"Gamma delta."_s),
                              timedLine(2, 3, u"Quiz!"_s)};
    // The paste shares no character with the last line, which is deleted
    // and leaves its times to nobody, while the middle line passes 200
    // characters.
    const QString edited = u"Alpha beta.\nGamma "_s + repeatedText(u"ab ", 65) + u"delta."_s;
    LogCapture log;
    EXPECT_EQ(localTimelinePatch(old, timelineOf(stored), edited, std::nullopt), std::nullopt);
    EXPECT_EQ(log.lines(), QStringList {u"[Projection] local timeline patch discarded (cue limit): 3 lines \u2014 "
                                        u"rebuilding from the transcript"_s});
}

TEST(LocalTimelinePatch, storesALineThatSpansTwoSpeakersAsTheirPieces) {
    const QString old = u"Hello there. How are you? I am fine. Good bye."_s;
    const QStringList stored {timedLine(0, 2, u"Hello there."_s), timedLine(2, 6, u"How are you? I am fine."_s),
                              timedLine(6, 8, u"Good bye."_s)};
    const QString edited = u"Hello there. How are you? I am great. Good bye."_s;
    FakeSpeakerPieceProvider speakers;
    speakers.answer = FakeSpeakerPieceProvider::Pieces {
        {{u"Hello there."_s, 0, 2}},
        {{u"How are you?"_s, 2, 4.25}, {u"I am fine."_s, 4.25, 6}},
        {{u"Good bye."_s, 6, 8}},
    };
    LogCapture log;
    const std::optional<QString> patched =
        localTimelinePatch(old, timelineOf(stored), edited, std::nullopt, speakers.provider());
    ASSERT_TRUE(patched);
    EXPECT_EQ(*patched, timelineOf({stored[0], timedLine(2, 4.25, u"How are you?"_s), timedLine(4.25, 6, u"I am great."_s),
                                  stored[2]}));
    ASSERT_EQ(speakers.calls.size(), 1);
    // The request carries the times of the re-derived line alone; the two kept lines are not asked
    // about.
    EXPECT_EQ(speakers.calls[0], (QList<std::pair<double, double>> {{2, 6}}));
    // The result has four lines, three kept and one re-derived, while the first count stays at the
    // three stored lines.
    EXPECT_EQ(log.lines(), QStringList {successLine(3, 3, 1, 0, 0, 1)});
}

// An unusable answer must not cost the edit: the line keeps its new words and its full span from 2
// to 6, and the patch succeeds as if there had been no provider.
TEST(LocalTimelinePatch, leavesALineWholeWhenItsSpeakerPiecesDoNotFit) {
    const QString old = u"Hello there. How are you? I am fine. Good bye."_s;
    const QStringList stored {timedLine(0, 2, u"Hello there."_s), timedLine(2, 6, u"How are you? I am fine."_s),
                              timedLine(6, 8, u"Good bye."_s)};
    const QString edited = u"Hello there. How are you? I am great. Good bye."_s;
    const QString whole = timelineOf({stored[0], timedLine(2, 6, u"How are you? I am great."_s), stored[2]});
    const QList<SpeakerPiece> one {{u"Hello there."_s, 0, 2}};
    const QList<SpeakerPiece> last {{u"Good bye."_s, 6, 8}};
    struct Case {
        const char* name;
        std::optional<FakeSpeakerPieceProvider::Pieces> answer;
    };
    const Case cases[] = {
        {"no pieces", std::nullopt},
        {"one entry short", FakeSpeakerPieceProvider::Pieces {one, {{u"How are you? I am fine."_s, 2, 6}}}},
        {"a single piece", FakeSpeakerPieceProvider::Pieces {one, {{u"How are you? I am fine."_s, 2, 6}}, last}},
        {"one piece without letters",
         FakeSpeakerPieceProvider::Pieces {one, {{u"How are you? I am fine."_s, 2, 5}, {u"..."_s, 5, 6}}, last}},
        {"characters that do not add up",
         FakeSpeakerPieceProvider::Pieces {one, {{u"How are you?"_s, 2, 4}, {u"I am"_s, 4, 6}}, last}},
        // Cut by the pieces' counts, the second slice is the final "." alone.
        {"a slice without letters",
         FakeSpeakerPieceProvider::Pieces {one, {{u"How are you I am fine"_s, 2, 5}, {u"x"_s, 5, 6}}, last}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSpeakerPieceProvider speakers;
        speakers.answer = c.answer;
        LogCapture log;
        EXPECT_EQ(localTimelinePatch(old, timelineOf(stored), edited, std::nullopt, speakers.provider()), whole);
        // The provider is asked once in each case, also when its answer is of no use; there is no
        // second attempt.
        EXPECT_EQ(speakers.calls.size(), 1);
        EXPECT_EQ(log.lines(), QStringList {successLine(3, 2, 1, 0, 0, 0)});
    }
}

TEST(LocalTimelinePatch, asksForSpeakerPiecesOnlyWhenALineWasRederived) {
    const QString old = u"One two.\nThree four."_s;
    const QStringList stored {timedLine(0, 4, u"One two."_s), timedLine(10, 14, u"Three four."_s)};
    // The same fake serves both edits below, so its list of calls keeps growing. A count that is
    // still 1 at the end proves that the second edit asked nothing.
    FakeSpeakerPieceProvider speakers;
    // A sentence typed after the last line anchors to it: that line counts.
    ASSERT_TRUE(localTimelinePatch(old, timelineOf(stored), old + u" More."_s, std::nullopt, speakers.provider()));
    ASSERT_EQ(speakers.calls.size(), 1);
    EXPECT_EQ(speakers.calls[0], (QList<std::pair<double, double>> {{10, 14}}));
    // Whitespace only: nothing re-derived, nothing asked.
    ASSERT_TRUE(localTimelinePatch(old, timelineOf(stored), u"One two.\n\nThree four."_s, std::nullopt,
                                   speakers.provider()));
    EXPECT_EQ(speakers.calls.size(), 1);
}
