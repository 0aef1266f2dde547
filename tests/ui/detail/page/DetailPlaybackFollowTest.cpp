#include "ui/detail/DetailPlaybackFollow.h"

#include "DetailPageFixture.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "ui/detail/DetailParagraphListModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TranscriptParagraph followedParagraph(int id, const QString& text, double start, double end) {
    TranscriptParagraph paragraph;
    paragraph.id = id;
    paragraph.text = text;
    paragraph.startTime = start;
    paragraph.endTime = end;
    const qsizetype half = text.size() / 2;
    paragraph.originalSegments = {{text.left(half), start, (start + end) / 2, {0, half}},
                                  {text.mid(half), (start + end) / 2, end, {half, text.size()}}};
    return paragraph;
}

// Ids 20, 21, 22 in rows 0, 1, 2, four seconds each, two segments each.
QList<TranscriptParagraph> followedParagraphs() {
    return {followedParagraph(20, u"Alpha words here"_s, 0, 4), followedParagraph(21, u"Gamma notes there"_s, 4, 8),
            followedParagraph(22, u"Omega words last"_s, 8, 12)};
}

class DetailPlaybackFollowTest : public ::testing::Test, public DetailPageFixture {
protected:
    // A page over the three paragraphs, playing.
    DetailedTranscriptionViewModel& playing() {
        DetailedTranscriptionViewModel& shown = page(addNote(u"Alpha words here\n\nGamma notes there"_s));
        shown.paragraphModel()->setParagraphs(followedParagraphs());
        shown.setPlaybackFlags(true, false);
        harness.clock.advance(0.0);
        return shown;
    }
    // The player's tick: a new position, then the page's next turns.
    void tick(DetailedTranscriptionViewModel& shown, double seconds) {
        shown.setCurrentPlaybackTime(seconds);
        harness.clock.advance(0.0);
    }
    static DetailPlaybackFollow& follow(DetailedTranscriptionViewModel& shown) { return *shown.follow(); }
    static QVariant rowData(DetailedTranscriptionViewModel& shown, int row, int role) {
        DetailParagraphListModel& model = *shown.paragraphModel();
        return model.data(model.index(row), role);
    }
};

} // namespace

// Each tick changes only the rows whose highlight changed, once each, and
// hands the playing characters to the playing row alone.
TEST_F(DetailPlaybackFollowTest, eachTickChangesOnlyTheRowsWhoseHighlightChanged) {
    DetailedTranscriptionViewModel& shown = playing();
    QSignalSpy changes(shown.paragraphModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy resets(shown.paragraphModel(), &QAbstractItemModel::modelReset);
    struct Step {
        double seconds;
        int paragraph;
        QList<int> changedRows;
    };
    const QList<Step> steps{
        {1, 20, {0}},     // into the first row
        {1.5, 20, {}},    // the same segment
        {2.5, 20, {0}},   // the second segment of the same row
        {5, 21, {0, 1}},  // the next row, the first one loses it
        {11, 22, {1, 2}}, // two rows on: the row between stays alone
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.seconds);
        changes.clear();
        tick(shown, step.seconds);
        EXPECT_EQ(follow(shown).currentParagraphIndex(), step.paragraph);
        QList<int> rows;
        for (const QList<QVariant>& change : std::as_const(changes)) {
            const QModelIndex first = change.at(0).value<QModelIndex>();
            EXPECT_EQ(first, change.at(1).value<QModelIndex>()) << "one row per change";
            rows.append(first.row());
            const QList<int> roles = change.at(2).value<QList<int>>();
            EXPECT_TRUE(roles.contains(DetailParagraphListModel::IsHighlightedRole));
            EXPECT_FALSE(roles.contains(DetailParagraphListModel::ParagraphRole)) << "the row is not rebuilt";
        }
        EXPECT_EQ(rows, step.changedRows);
    }
    EXPECT_EQ(resets.count(), 0);
    EXPECT_FALSE(rowData(shown, 1, DetailParagraphListModel::IsHighlightedRole).toBool());
    EXPECT_TRUE(rowData(shown, 2, DetailParagraphListModel::IsHighlightedRole).toBool());
    const QVariantMap range = rowData(shown, 2, DetailParagraphListModel::HighlightRangeRole).toMap();
    EXPECT_EQ(range.value(u"start"_s).toInt(), 8);
    EXPECT_EQ(range.value(u"end"_s).toInt(), 16);
    EXPECT_TRUE(rowData(shown, 1, DetailParagraphListModel::HighlightRangeRole).isNull()) << "other rows: none";
}

// The check runs on the next turn and only for the position that still
// stands: of positions set in one turn only the last counts.
TEST_F(DetailPlaybackFollowTest, theHighlightIsWorkedOutOnTheNextTurnForThePositionThatStillStands) {
    DetailedTranscriptionViewModel& shown = playing();
    shown.setCurrentPlaybackTime(1);
    EXPECT_EQ(follow(shown).currentParagraphIndex(), std::nullopt) << "not inside the change";
    shown.setCurrentPlaybackTime(9);
    QSignalSpy changes(shown.paragraphModel(), &QAbstractItemModel::dataChanged);
    harness.clock.advance(0.0);
    EXPECT_EQ(follow(shown).currentParagraphIndex(), 22);
    EXPECT_EQ(changes.count(), 1) << "the first paragraph was never highlighted";
}

// A pause keeps the highlight; a stop clears it, also where the position
// does not move.
TEST_F(DetailPlaybackFollowTest, aPauseKeepsTheHighlightAndAStopClearsIt) {
    DetailedTranscriptionViewModel& shown = playing();
    tick(shown, 5);
    shown.setPlaybackFlags(true, true);
    harness.clock.advance(0.0);
    EXPECT_EQ(follow(shown).currentParagraphIndex(), 21);
    EXPECT_EQ(follow(shown).currentHighlightRange(), (CharacterRange{0, 8}));
    shown.setPlaybackFlags(false, false);
    harness.clock.advance(0.0);
    EXPECT_EQ(follow(shown).currentParagraphIndex(), std::nullopt);
    EXPECT_EQ(follow(shown).currentHighlightRange(), std::nullopt);
    EXPECT_FALSE(rowData(shown, 1, DetailParagraphListModel::IsHighlightedRole).toBool());
}

// A new playing paragraph is centred on the turn after, in the list the
// search shows; not while following is paused, nor in the speaker view, nor
// when the search hides it.
TEST_F(DetailPlaybackFollowTest, aNewPlayingParagraphIsCentredInTheShownList) {
    struct Case {
        const char* what;
        QString search;
        bool followPaused;
        bool speakerView;
        QList<int> scrolledRows;
    };
    const QList<Case> cases{
        {"the whole list", {}, false, false, {2}},
        {"the search shows the first and the last", u"words"_s, false, false, {1}},
        {"the search hides it", u"Gamma"_s, false, false, {}},
        {"following paused", {}, true, false, {}},
        {"the speaker view shows", {}, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::shared_ptr<Message> note = addNote(u"Alpha words here"_s);
        if (c.speakerView) {
            note->setTimestampedText(u"[00:00:00.000 --> 00:00:01.000] Alpha words here\n"_s);
            note->setSpeakerTurns(QList<SpeakerTurn>{});
        }
        DetailedTranscriptionViewModel& shown = page(note);
        shown.paragraphModel()->setParagraphs(followedParagraphs());
        shown.setSearchText(c.search);
        shown.setShowSpeakerView(c.speakerView);
        shown.setPlaybackFlags(true, false);
        shown.setFollowPaused(c.followPaused);
        QSignalSpy scrolls(shown.follow(), &DetailPlaybackFollow::scrollToRow);
        LogCapture log;
        shown.setCurrentPlaybackTime(9);
        harness.clock.advance(0.0);
        EXPECT_EQ(follow(shown).currentParagraphIndex(), 22) << "highlighted all the same";
        QList<int> rows;
        for (const QList<QVariant>& scroll : std::as_const(scrolls))
            rows.append(scroll.at(0).toInt());
        EXPECT_EQ(rows, c.scrolledRows);
        EXPECT_EQ(log.count(u"Scrolling to paragraph: 22"_s), c.followPaused || c.speakerView ? 0 : 1);
    }
}

// The scroll asked for re-checks on its turn: a paragraph that lost the
// highlight meanwhile is not scrolled to.
TEST_F(DetailPlaybackFollowTest, aScrollForAParagraphThatLostTheHighlightMeanwhileDoesNothing) {
    DetailedTranscriptionViewModel& shown = playing();
    QSignalSpy scrolls(shown.follow(), &DetailPlaybackFollow::scrollToRow);
    follow(shown).updateHighlight(1);
    follow(shown).updateHighlight(5);
    shown.setPlaybackFlags(false, false);
    follow(shown).updateHighlight(5);
    harness.clock.advance(0.0);
    EXPECT_EQ(scrolls.count(), 0);
    shown.setPlaybackFlags(true, false);
    follow(shown).updateHighlight(1);
    follow(shown).updateHighlight(5);
    harness.clock.advance(0.0);
    ASSERT_EQ(scrolls.count(), 1);
    EXPECT_EQ(scrolls.at(0).at(0).toInt(), 1);
}

// The pill shows while following is paused and audio plays unpaused; the
// player's room below it counts only where the note's audio is on disk and
// the player shows.
TEST_F(DetailPlaybackFollowTest, thePillShowsOnlyWhilePausedFollowingMeetsRunningAudio) {
    struct Case {
        bool followPaused;
        bool playing;
        bool paused;
        bool shows;
    };
    const QList<Case> cases{{true, true, false, true},
                            {true, true, true, false},
                            {true, false, false, false},
                            {false, true, false, false}};
    DetailedTranscriptionViewModel& shown = playing();
    QSignalSpy pill(shown.follow(), &DetailPlaybackFollow::pillChanged);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.followPaused << c.playing << c.paused);
        shown.setFollowPaused(c.followPaused);
        shown.setPlaybackFlags(c.playing, c.paused);
        EXPECT_EQ(follow(shown).showsBackToCurrent(), c.shows);
    }
    EXPECT_EQ(pill.count(), 2) << "heard when it shows and when it goes, not on every change";
    EXPECT_EQ(follow(shown).pillBottomPadding(), 84);
    follow(shown).setPlayerVisible(false);
    EXPECT_EQ(follow(shown).pillBottomPadding(), 20);
    follow(shown).setPlayerVisible(true);
    EXPECT_EQ(page(addNote(u"No audio."_s, false)).follow()->pillBottomPadding(), 20);
}

// The pill resumes following and, on the next turn, takes the list back to
// the playing row, or the speaker view to the last chunk it reported, even
// one reported while following was paused.
TEST_F(DetailPlaybackFollowTest, thePillTakesTheListBackToThePlayingParagraphOrChunk) {
    DetailedTranscriptionViewModel& shown = playing();
    shown.setSearchText(u"words"_s);
    tick(shown, 9);
    shown.setFollowPaused(true);
    QSignalSpy rows(shown.follow(), &DetailPlaybackFollow::scrollToRow);
    follow(shown).scrollBackToCurrent();
    EXPECT_FALSE(shown.followPaused());
    EXPECT_EQ(rows.count(), 0) << "on the next turn";
    harness.clock.advance(0.0);
    ASSERT_EQ(rows.count(), 1);
    EXPECT_EQ(rows.at(0).at(0).toInt(), 1) << "the row in the searched list";

    const std::shared_ptr<Message> note = addNote(u"Hello there."_s);
    note->setTimestampedText(u"[00:00:00.000 --> 00:00:01.000] Hello there.\n"_s);
    note->setSpeakerTurns(QList<SpeakerTurn>{});
    DetailedTranscriptionViewModel& speakers = page(note);
    speakers.setShowSpeakerView(true);
    speakers.setPlaybackFlags(true, false);
    QSignalSpy chunks(speakers.follow(), &DetailPlaybackFollow::scrollToSpeakerChunk);
    LogCapture log;
    speakers.follow()->followSpeakerChunk(u"chunk-1"_s);
    EXPECT_TRUE(log.contains(u"Scrolling to speaker chunk: chunk-1 (scrollTo)"_s));
    speakers.setFollowPaused(true);
    speakers.follow()->followSpeakerChunk(u"chunk-2"_s);
    EXPECT_EQ(speakers.follow()->lastFollowChunkID(), u"chunk-2"_s);
    ASSERT_EQ(chunks.count(), 1) << "paused: kept, not scrolled to";
    speakers.follow()->scrollBackToCurrent();
    harness.clock.advance(0.0);
    ASSERT_EQ(chunks.count(), 2);
    EXPECT_EQ(chunks.at(1).at(0).toString(), u"chunk-2"_s);

    speakers.setShowSpeakerView(false);
    speakers.follow()->followSpeakerChunk(u"chunk-3"_s);
    EXPECT_TRUE(log.contains(u"Scrolling to speaker chunk: chunk-3 (blocked: speaker view not shown)"_s));
    EXPECT_EQ(chunks.count(), 2);
}

// With following paused the playing row's frame turns the pill: up while
// the row's middle lies above the scroll area's, down otherwise.
TEST_F(DetailPlaybackFollowTest, thePlayingRowsFrameTurnsThePillWhileFollowingIsPaused) {
    struct Case {
        const char* what;
        bool followPaused;
        QRectF scrollFrame;
        QRectF rowFrame;
        bool pointsUp;
    };
    const QRectF area(0, 100, 800, 400); // middle at 300
    const QList<Case> cases{
        {"above the middle", true, area, QRectF(0, 150, 800, 100), true},
        {"below the middle", true, area, QRectF(0, 320, 800, 100), false},
        {"its middle on the middle", true, area, QRectF(0, 250, 800, 100), false},
        {"following: nothing", false, area, QRectF(0, 150, 800, 100), false},
        {"no scroll area yet: nothing", true, QRectF(), QRectF(0, -500, 800, 100), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DetailedTranscriptionViewModel& shown = playing();
        shown.setFollowPaused(c.followPaused);
        follow(shown).setTranscriptScrollFrame(c.scrollFrame);
        follow(shown).playingRowMoved(c.rowFrame);
        EXPECT_EQ(shown.backToCurrentPointsUp(), c.pointsUp);
    }
}
