#include "voicetyping/MeetingLivePreviewBoard.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace MeetingLivePreviewBoardTest {

constexpr MeetingAudioStream kSystem = MeetingAudioStream::system;
constexpr MeetingAudioStream kMicrophone = MeetingAudioStream::microphone;
const QString kEllipsis = u"\u2026"_s;

// `count` user-perceived characters, each "e" with a combining acute accent
// (two code units), ending with `last`.
QString accentedCharacters(qsizetype count, const QString& last) {
    QString text;
    for (qsizetype i = 0; i + 1 < count; ++i)
        text += u"e\u0301"_s;
    return text + last;
}

QString letters(qsizetype count, QChar last) {
    QString text(count, u'x');
    text[count - 1] = last;
    return text;
}

// A board that already shows a row on the microphone, so markers and
// prefixes apply.
MeetingLivePreviewBoard boardShowingText() {
    MeetingLivePreviewBoard board;
    board.appendRow(u"Hello there."_s, kMicrophone, MeetingLivePreviewBoard::Origin::preview, 0.0);
    return board;
}


TEST(MeetingLivePreviewBoard, cleansTextOntoOneTrimmedLine) {
    struct Case {
        const char* name;
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {"spaces, line feeds and a tab", u"  a \n\n b\t"_s, u"a b"_s},
        {"every line break", u"a\rb\vc\fd\u0085e\u2028f\u2029g\r\nh"_s, u"a b c d e f g h"_s},
        {"blank lines only", u" \t\n \n\t "_s, QString()},
        {"empty", QString(), QString()},
        {"inner runs of spaces stay", u"a   b"_s, u"a   b"_s},
        // Pieces lose spaces and tabs only; the joined text loses every
        // whitespace at its ends.
        {"no-break space at the end", u"a\n\u00A0"_s, u"a"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MeetingLivePreviewBoard::cleanPreviewText(c.text), c.expected);
    }
}

TEST(MeetingLivePreviewBoard, labelsTimesInMinutesBelowAnHourAndInHoursFromThen) {
    struct Case {
        double seconds;
        QString expected;
    };
    const Case cases[] = {
        {65.9, u"01:05"_s},
        {3725, u"1:02:05"_s},
        {-4.5, u"00:00"_s},
        {0, u"00:00"_s},
        {3599.99, u"59:59"_s},
        {3600, u"1:00:00"_s},
        {360000, u"100:00:00"_s},
        {std::nan(""), u"00:00"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(MeetingLivePreviewBoard::previewTimeLabel(c.seconds), c.expected);
    }
}

TEST(MeetingLivePreviewBoard, showsTheSpeakerWhenTheTrackChangesOnlyWhenLabelling) {
    for (const bool labels : {true, false}) {
        SCOPED_TRACE(labels);
        MeetingLivePreviewBoard board(labels);
        board.appendRow(u"one"_s, kMicrophone, MeetingLivePreviewBoard::Origin::preview, 1.0);
        board.appendRow(u"two"_s, kMicrophone, MeetingLivePreviewBoard::Origin::preview, 2.0);
        board.appendRow(u"three"_s, kSystem, MeetingLivePreviewBoard::Origin::preview, 3.0);
        board.commitText(u"five"_s, kSystem, 5.0);

        ASSERT_EQ(board.rows().size(), 3u);
        EXPECT_EQ(board.rows()[0].showsSpeaker, labels);
        EXPECT_FALSE(board.rows()[1].showsSpeaker);
        EXPECT_EQ(board.rows()[2].showsSpeaker, labels);
        // The system ink follows a system row.
        ASSERT_EQ(board.tailLines().size(), 1u);
        EXPECT_FALSE(board.tailLines()[0].showsSpeaker);

        // The earlier microphone grey comes between them.
        board.setGray(u"four"_s, kMicrophone, 4.0);
        const std::vector<MeetingLivePreviewBoard::TailLine> lines = board.tailLines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].stream, kMicrophone);
        EXPECT_EQ(lines[0].showsSpeaker, labels);
        EXPECT_EQ(lines[1].stream, kSystem);
        EXPECT_EQ(lines[1].showsSpeaker, labels);
    }
}

TEST(MeetingLivePreviewBoard, keepsTheNewest600RowsAndCountsOnAfterDroppingOne) {
    MeetingLivePreviewBoard board;
    for (int i = 0; i < 601; ++i)
        board.appendRow(QString::number(i), kSystem, MeetingLivePreviewBoard::Origin::preview, i);

    ASSERT_EQ(board.rows().size(), 600u);
    EXPECT_EQ(board.droppedRowCount(), 1);
    EXPECT_EQ(board.rowsVersion(), 601);
    EXPECT_EQ(board.rows().front().id, 1);
    EXPECT_EQ(board.rows().front().text, u"1"_s);
    EXPECT_EQ(board.rows().back().id, 600);

    board.appendRow(u"next"_s, kSystem, MeetingLivePreviewBoard::Origin::window, 700);
    EXPECT_EQ(board.rows().back().id, 601);
    EXPECT_EQ(board.rows().back().origin, MeetingLivePreviewBoard::Origin::window);
    EXPECT_EQ(board.droppedRowCount(), 2);
    EXPECT_NE(board.rows()[598].uuid, board.rows()[599].uuid);
}

// Long ink becomes a row at the end of a sentence, very long ink always;
// lengths are counted in user-perceived characters.
TEST(MeetingLivePreviewBoard, flushesLongInkAtASentenceEndOrAtTheHardLimit) {
    struct Case {
        const char* name;
        QString text;
        bool flushed;
    };
    const Case cases[] = {
        {"230 ending with a full stop", letters(230, u'.'), true},
        {"230 ending with a comma", letters(230, u','), false},
        {"600 ending with a letter", letters(600, u'x'), true},
        {"599 ending with a letter", letters(599, u'x'), false},
        {"220 ending with an ideographic full stop", letters(220, u'\u3002'), true},
        {"220 ending with an ellipsis", letters(220, u'\u2026'), true},
        {"219 ending with a question mark", letters(219, u'?'), false},
        // 219 characters in 437 code units: too short however it ends.
        {"219 accented ending with a full stop", accentedCharacters(219, u"."_s), false},
        {"599 accented", accentedCharacters(599, u"x"_s), false},
        {"600 accented", accentedCharacters(600, u"x"_s), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingLivePreviewBoard board;
        board.commitText(c.text, kSystem, 3.0);
        if (c.flushed) {
            ASSERT_EQ(board.rows().size(), 1u);
            EXPECT_EQ(board.rows()[0].text, c.text);
            EXPECT_EQ(board.rows()[0].start, 3.0);
            EXPECT_TRUE(board.openText(kSystem).isEmpty());
            EXPECT_FALSE(board.openStart(kSystem));
        } else {
            EXPECT_TRUE(board.rows().empty());
            EXPECT_EQ(board.openText(kSystem), c.text);
        }
    }
}

TEST(MeetingLivePreviewBoard, joinsInkWithOneSpaceAndKeepsItsFirstStart) {
    MeetingLivePreviewBoard board;
    board.commitText(u"Hello"_s, kSystem, 1.5);
    board.commitText(u"world"_s, kSystem, 4.0);
    EXPECT_EQ(board.openText(kSystem), u"Hello world"_s);
    EXPECT_EQ(board.openStart(kSystem), 1.5);
    EXPECT_TRUE(board.hasShownWords(kSystem));
}

TEST(MeetingLivePreviewBoard, turnsTheOtherTracksInkIntoARowBeforeSealing) {
    MeetingLivePreviewBoard board;
    board.commitTail(u"Remote speaks."_s, kSystem, 2.0);
    board.commitTail(u"I answer."_s, kMicrophone, 5.0);

    ASSERT_EQ(board.rows().size(), 1u);
    EXPECT_EQ(board.rows()[0].stream, kSystem);
    EXPECT_EQ(board.rows()[0].text, u"Remote speaks."_s);
    EXPECT_EQ(board.rows()[0].start, 2.0);
    EXPECT_TRUE(board.openText(kSystem).isEmpty());
    EXPECT_EQ(board.openText(kMicrophone), u"I answer."_s);
}

TEST(MeetingLivePreviewBoard, leavesAMarkerOnlyInkOfASilentTrackInPlace) {
    MeetingLivePreviewBoard board;
    // A marker before any words of the track is not a row of its own.
    board.commitText(kEllipsis, kSystem, 1.0);
    EXPECT_FALSE(board.hasShownWords(kSystem));
    board.commitTail(u"Words."_s, kMicrophone, 2.0);
    EXPECT_TRUE(board.rows().empty());
    EXPECT_EQ(board.openText(kSystem), kEllipsis);

    board.flushOpen(kSystem);
    EXPECT_TRUE(board.rows().empty());
    EXPECT_EQ(board.openText(kSystem), kEllipsis);
}

TEST(MeetingLivePreviewBoard, keepsGreyTextAsInkAndReportsItsLength) {
    MeetingLivePreviewBoard board;
    EXPECT_EQ(board.promoteGray(kSystem), 0);
    EXPECT_TRUE(board.openText(kSystem).isEmpty());

    board.commitText(u"Firm"_s, kSystem, 1.0);
    board.setGray(u"  cafe\u0301\n"_s, kSystem, 3.0);
    EXPECT_EQ(board.grayText(kSystem), u"cafe\u0301"_s);
    EXPECT_EQ(board.grayStart(kSystem), 3.0);
    EXPECT_EQ(board.promoteGray(kSystem), 4);
    EXPECT_EQ(board.openText(kSystem), u"Firm cafe\u0301"_s);
    EXPECT_EQ(board.openStart(kSystem), 1.0);
    EXPECT_TRUE(board.grayText(kSystem).isEmpty());
    EXPECT_FALSE(board.grayStart(kSystem));

    // Grey text without any letters left has no start.
    board.setGray(u" \n "_s, kMicrophone, 9.0);
    EXPECT_TRUE(board.grayText(kMicrophone).isEmpty());
    EXPECT_FALSE(board.grayStart(kMicrophone));
}

TEST(MeetingLivePreviewBoard, commitsEveryGreyTextAtItsStartAtStop) {
    MeetingLivePreviewBoard board;
    board.setGray(u"remote words"_s, kSystem, 7.0);
    board.setGray(u"my words"_s, kMicrophone, 4.0);
    board.commitAllGray();

    EXPECT_TRUE(board.grayText(kSystem).isEmpty());
    EXPECT_TRUE(board.grayText(kMicrophone).isEmpty());
    // The microphone's commit turned the system ink into a row first.
    ASSERT_EQ(board.rows().size(), 1u);
    EXPECT_EQ(board.rows()[0].text, u"remote words"_s);
    EXPECT_EQ(board.rows()[0].start, 7.0);
    EXPECT_EQ(board.openText(kMicrophone), u"my words"_s);
    EXPECT_EQ(board.openStart(kMicrophone), 4.0);
}

TEST(MeetingLivePreviewBoard, placesNoGapMarkerWhereNothingWouldBeInterrupted) {
    {
        SCOPED_TRACE("nothing shown yet");
        MeetingLivePreviewBoard board;
        board.commitText(kEllipsis, kSystem, 0.0);
        const MeetingLivePreviewBoard before = board;
        board.placeGapMarker(kMicrophone, 3.0, false);
        EXPECT_EQ(board, before);
    }
    {
        SCOPED_TRACE("ink already ends with a marker");
        MeetingLivePreviewBoard board = boardShowingText();
        board.commitText(u"so \u2026"_s, kMicrophone, 4.0);
        const MeetingLivePreviewBoard before = board;
        board.placeGapMarker(kMicrophone, 6.0, false);
        EXPECT_EQ(board, before);
    }
    {
        SCOPED_TRACE("the track's newest row ends with a marker");
        MeetingLivePreviewBoard board;
        board.appendRow(u"and then \u2026"_s, kMicrophone, MeetingLivePreviewBoard::Origin::preview, 1.0);
        board.appendRow(u"Remote."_s, kSystem, MeetingLivePreviewBoard::Origin::preview, 2.0);
        const MeetingLivePreviewBoard before = board;
        board.placeGapMarker(kMicrophone, 6.0, false);
        EXPECT_EQ(board, before);
    }
}

TEST(MeetingLivePreviewBoard, marksAGapAtItsStartOnlyWhenASecondOrMoreStaysUncovered) {
    struct Case {
        const char* name;
        double end;
        bool marked;
    };
    const Case cases[] = {
        {"0.8 s", 10.8, false},
        {"1.0 s", 11.0, true},
        {"1.5 s", 11.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingLivePreviewBoard board = boardShowingText();
        board.openGap(kSystem, 10.0);
        board.closeGap(kSystem, c.end);

        ASSERT_EQ(board.gaps(kSystem).size(), 1u);
        EXPECT_EQ(board.gaps(kSystem)[0].end, c.end);
        EXPECT_EQ(board.gaps(kSystem)[0].markerPlaced, c.marked);
        if (c.marked) {
            // The marker is ink of its own track, not a row: it shows no words.
            EXPECT_EQ(board.openText(kSystem), kEllipsis);
            EXPECT_EQ(board.openStart(kSystem), 10.0);
            EXPECT_FALSE(board.hasShownWords(kSystem));
        } else {
            EXPECT_TRUE(board.openText(kSystem).isEmpty());
        }
    }
}

TEST(MeetingLivePreviewBoard, opensOneGapAtATimeAndKeepsTheNewest64) {
    MeetingLivePreviewBoard board;
    board.openGap(kMicrophone, -2.0);
    board.openGap(kMicrophone, 5.0);
    ASSERT_EQ(board.gaps(kMicrophone).size(), 1u);
    EXPECT_EQ(board.gaps(kMicrophone)[0].start, 0.0);
    // An end before the start is the start.
    board.closeGap(kMicrophone, -1.0);
    EXPECT_EQ(board.gaps(kMicrophone)[0].end, 0.0);
    board.closeGap(kMicrophone, 9.0);
    EXPECT_EQ(board.gaps(kMicrophone)[0].end, 0.0);

    for (int i = 1; i <= 64; ++i) {
        board.openGap(kMicrophone, i * 10.0);
        board.closeGap(kMicrophone, i * 10.0 + 0.5);
    }
    ASSERT_EQ(board.gaps(kMicrophone).size(), 64u);
    EXPECT_EQ(board.gaps(kMicrophone).front().start, 10.0);
    EXPECT_EQ(board.gaps(kMicrophone).back().start, 640.0);
    EXPECT_TRUE(board.gaps(kSystem).empty());
}

TEST(MeetingLivePreviewBoard, marksDroppedAudioAsAClosedGapUnlessOneIsOpen) {
    {
        SCOPED_TRACE("from equals to");
        MeetingLivePreviewBoard board = boardShowingText();
        board.markDropped(kSystem, 5.0, 5.0);
        board.markDropped(kSystem, 6.0, 4.0);
        EXPECT_TRUE(board.gaps(kSystem).empty());
    }
    {
        SCOPED_TRACE("a gap is open");
        MeetingLivePreviewBoard board = boardShowingText();
        board.openGap(kSystem, 2.0);
        board.markDropped(kSystem, 5.0, 8.0);
        ASSERT_EQ(board.gaps(kSystem).size(), 1u);
        EXPECT_EQ(board.gaps(kSystem)[0].start, 2.0);
        EXPECT_FALSE(board.gaps(kSystem)[0].end);
    }
    {
        SCOPED_TRACE("dropped seal");
        MeetingLivePreviewBoard board = boardShowingText();
        board.markDropped(kSystem, 5.0, 8.0);
        ASSERT_EQ(board.gaps(kSystem).size(), 1u);
        EXPECT_EQ(board.gaps(kSystem)[0], (MeetingLivePreviewBoard::Gap {5.0, 8.0, {}, true}));
        EXPECT_EQ(board.openText(kSystem), kEllipsis);
    }
}

TEST(MeetingLivePreviewBoard, placesAWindowOnlyIntoAGapItFitsWithHalfASecondOfSlack) {
    struct Case {
        const char* name;
        double gapStart;
        std::optional<double> gapEnd;
        bool fits;
    };
    const Case cases[] = {
        {"open gap from 10.6", 10.6, std::nullopt, true},
        {"open gap from 10.8", 10.8, std::nullopt, false},
        {"closed gap 11 to 14", 11.0, 14.0, false},
        {"closed gap 10 to 14.2", 10.0, 14.2, true},
        {"closed gap 10 to 14", 10.0, 14.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingLivePreviewBoard board;
        board.openGap(kSystem, c.gapStart);
        if (c.gapEnd)
            board.closeGap(kSystem, *c.gapEnd);
        const bool placed = board.placeWindowText(kSystem, u"Final words."_s, 10.2, 14.6);
        EXPECT_EQ(placed, c.fits);
        EXPECT_EQ(board.rows().size(), c.fits ? 1u : 0u);
        EXPECT_EQ(board.gaps(kSystem)[0].shownWindows.size(), c.fits ? 1u : 0u);
    }
}

TEST(MeetingLivePreviewBoard, prefixesTheFirstLateWindowOfAGapOnABoardThatShowsText) {
    MeetingLivePreviewBoard board = boardShowingText();
    board.openGap(kSystem, 20.0);
    board.closeGap(kSystem, 50.0);
    // The closed gap left a marker in the track's ink.
    ASSERT_EQ(board.openText(kSystem), kEllipsis);

    EXPECT_TRUE(board.placeWindowText(kSystem, u"First\nwindow."_s, 23.0, 33.0));
    EXPECT_TRUE(board.placeWindowText(kSystem, u"Second window."_s, 33.0, 43.0));
    ASSERT_EQ(board.rows().size(), 3u);
    EXPECT_EQ(board.rows()[1].text, u"\u2026 First window."_s);
    EXPECT_EQ(board.rows()[1].origin, MeetingLivePreviewBoard::Origin::window);
    EXPECT_EQ(board.rows()[1].start, 23.0);
    EXPECT_EQ(board.rows()[2].text, u"Second window."_s);
    // The marker alone before the track's first words is dropped.
    EXPECT_TRUE(board.openText(kSystem).isEmpty());
    EXPECT_TRUE(board.hasShownWords(kSystem));
    const MeetingLivePreviewBoard::Gap& gap = board.gaps(kSystem)[0];
    EXPECT_TRUE(gap.markerPlaced);
    const std::vector<std::pair<double, double>> shown {{23.0, 33.0}, {33.0, 43.0}};
    EXPECT_EQ(gap.shownWindows, shown);
}

TEST(MeetingLivePreviewBoard, placesNoPrefixBeforeTheMeetingsFirstWindowOrAnEarlyOne) {
    {
        SCOPED_TRACE("first window of the meeting");
        MeetingLivePreviewBoard board;
        board.openGap(kMicrophone, 0.0);
        EXPECT_TRUE(board.placeWindowText(kMicrophone, u"Hi."_s, 3.0, 13.0));
        ASSERT_EQ(board.rows().size(), 1u);
        EXPECT_EQ(board.rows()[0].text, u"Hi."_s);
    }
    {
        SCOPED_TRACE("window less than a second into the gap");
        MeetingLivePreviewBoard board = boardShowingText();
        board.openGap(kMicrophone, 10.0);
        EXPECT_TRUE(board.placeWindowText(kMicrophone, u"Hi."_s, 10.9, 20.0));
        EXPECT_EQ(board.rows().back().text, u"Hi."_s);
        EXPECT_FALSE(board.gaps(kMicrophone)[0].markerPlaced);
    }
}

TEST(MeetingLivePreviewBoard, flushesTheTracksInkBeforeAWindowRowAndRefusesEmptyText) {
    MeetingLivePreviewBoard board;
    board.openGap(kSystem, 0.0);
    EXPECT_FALSE(board.placeWindowText(kSystem, u" \n\t"_s, 1.0, 2.0));
    EXPECT_FALSE(board.placeWindowText(kMicrophone, u"No gap here."_s, 1.0, 2.0));

    board.commitText(u"Ink before."_s, kSystem, 0.5);
    EXPECT_TRUE(board.placeWindowText(kSystem, u"Window."_s, 0.5, 2.0));
    ASSERT_EQ(board.rows().size(), 2u);
    EXPECT_EQ(board.rows()[0].text, u"Ink before."_s);
    EXPECT_EQ(board.rows()[0].origin, MeetingLivePreviewBoard::Origin::preview);
    EXPECT_EQ(board.rows()[1].text, u"Window."_s);
    EXPECT_TRUE(board.openText(kSystem).isEmpty());

    // The window's range is stored in order whichever way it came.
    EXPECT_TRUE(board.placeWindowText(kSystem, u"Reversed."_s, 4.0, 3.0));
    EXPECT_EQ(board.gaps(kSystem)[0].shownWindows.back(), std::make_pair(3.0, 4.0));
}

TEST(MeetingLivePreviewBoard, countsWindowTextAgainstAGapsUncoveredTime) {
    MeetingLivePreviewBoard board = boardShowingText();
    board.openGap(kSystem, 10.0);
    EXPECT_TRUE(board.placeWindowText(kSystem, u"Covered."_s, 10.0, 14.5));
    board.closeGap(kSystem, 15.0);
    // Only 0.5 s after the window stays uncovered: no marker.
    EXPECT_FALSE(board.gaps(kSystem)[0].markerPlaced);
    EXPECT_TRUE(board.openText(kSystem).isEmpty());
}

TEST(MeetingLivePreviewBoard, ordersTailLinesByTheirStart) {
    MeetingLivePreviewBoard board;
    board.commitText(u"system ink"_s, kSystem, 12.0);
    board.setGray(u"microphone grey"_s, kMicrophone, 9.0);

    const std::vector<MeetingLivePreviewBoard::TailLine> lines = board.tailLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (MeetingLivePreviewBoard::TailLine {kMicrophone, 9.0, QString(), u"microphone grey"_s, false}));
    EXPECT_EQ(lines[1], (MeetingLivePreviewBoard::TailLine {kSystem, 12.0, u"system ink"_s, QString(), false}));

    // Equal starts keep the track order.
    MeetingLivePreviewBoard tied;
    tied.setGray(u"b"_s, kMicrophone, 3.0);
    tied.setGray(u"a"_s, kSystem, 3.0);
    const std::vector<MeetingLivePreviewBoard::TailLine> tiedLines = tied.tailLines();
    ASSERT_EQ(tiedLines.size(), 2u);
    EXPECT_EQ(tiedLines[0].stream, kSystem);
    EXPECT_EQ(tiedLines[1].stream, kMicrophone);
}

TEST(MeetingLivePreviewBoard, showsMarkerInkOnlyOnceItsTrackHasShownWords) {
    MeetingLivePreviewBoard board;
    board.commitText(kEllipsis, kSystem, 1.0);
    EXPECT_TRUE(board.tailLines().empty());

    MeetingLivePreviewBoard spoken;
    spoken.commitTail(u"Said."_s, kSystem, 0.0);
    spoken.flushOpen(kSystem);
    spoken.commitText(kEllipsis, kSystem, 5.0);
    const std::vector<MeetingLivePreviewBoard::TailLine> lines = spoken.tailLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].ink, kEllipsis);
    EXPECT_EQ(lines[0].start, 5.0);
}

TEST(MeetingLivePreviewBoard, showsTheLast400CharactersOfLongGreyFromAWordStart) {
    // Words of six characters (a decomposed accented letter first, so code
    // units and characters differ), the last without its space: 599
    // characters. The last 400 begin inside word 33, so the shown grey
    // begins with word 34 and holds the last 66 words.
    const QString word = u"e\u0301abcd "_s;
    const QString gray = word.repeated(100).chopped(1);
    const QString expected = word.repeated(66).chopped(1);

    MeetingLivePreviewBoard board;
    board.setGray(gray, kSystem, 1.0);
    EXPECT_EQ(board.grayText(kSystem), gray);
    const std::vector<MeetingLivePreviewBoard::TailLine> lines = board.tailLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].gray, expected);

    // Without a space the last 400 characters are shown as they are.
    const QString unbroken = accentedCharacters(450, u"z"_s);
    board.setGray(unbroken, kMicrophone, 2.0);
    const std::vector<MeetingLivePreviewBoard::TailLine> withUnbroken = board.tailLines();
    ASSERT_EQ(withUnbroken.size(), 2u);
    EXPECT_EQ(withUnbroken[1].gray, accentedCharacters(400, u"z"_s));
}

TEST(MeetingLivePreviewBoard, listsRowsThenTailLinesForTheCopyText) {
    MeetingLivePreviewBoard board(true);
    board.appendRow(u"Row."_s, kMicrophone, MeetingLivePreviewBoard::Origin::preview, 75.0);
    board.commitText(u"ink"_s, kSystem, 80.0);
    board.setGray(u"grey"_s, kSystem, 82.0);
    board.setGray(u"only grey"_s, kMicrophone, 90.0);

    const std::vector<MeetingLivePreviewBoard::Line> expected {
        {kMicrophone, 75.0, u"Row."_s},
        {kSystem, 80.0, u"ink grey"_s},
        {kMicrophone, 90.0, u"only grey"_s},
    };
    EXPECT_EQ(board.allLines(), expected);
}

} // namespace MeetingLivePreviewBoardTest
