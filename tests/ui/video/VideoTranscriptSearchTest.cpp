#include "ui/video/VideoTranscriptSearch.h"

#include "support/PrintTo.h"
#include "ui/video/SubtitleCueListModel.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class VideoTranscriptSearchTest : public ::testing::Test {
protected:
    SubtitleCueListModel cues;
    QList<double> seeks;
    int videoFocusRequests = 0;
    VideoTranscriptSearch search{cues, [this](double seconds) { seeks.append(seconds); },
                                 [this] { ++videoFocusRequests; }};
    QSignalSpy scrolls{&search, &VideoTranscriptSearch::scrollRequested};

    // Cue i runs from 10 i to 10 i + 5 s.
    void setCues(const QStringList& texts) {
        QList<EditableSubtitleSegment> segments;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            segments.append({QUuid::createUuid(), texts[i], 10.0 * double(i), 10.0 * double(i) + 5});
        }
        cues.replaceSegments(segments);
    }
    QUuid idOf(qsizetype row) const { return cues.segments()[row].id; }
    QUuid lastScroll() const { return scrolls.last().at(0).value<QUuid>(); }
};

}  // namespace

TEST_F(VideoTranscriptSearchTest, findsEachMatchingCueOnceAndSelectsTheFirst) {
    setCues({u"no"_s, u"apple pie, APPLE tart, apple"_s, QString(), u"Äpple"_s, u"pear"_s});
    search.setTranscriptSearchText(u"  apple "_s);
    EXPECT_EQ(search.searchMatchIndices(), (QList<qsizetype>{1, 3}));
    EXPECT_EQ(search.transcriptSearchCountText(), u"1/2"_s);
    EXPECT_EQ(search.selectedSearchMatchSegmentIndex(), 1);
    ASSERT_TRUE(search.activeSearchQuery());
    EXPECT_EQ(search.activeSearchQuery()->variants().first(), u"apple"_s);
    ASSERT_EQ(scrolls.count(), 1);
    EXPECT_EQ(lastScroll(), idOf(1));
    EXPECT_TRUE(seeks.isEmpty());
}

TEST_F(VideoTranscriptSearchTest, treatsABlankQueryAsNoSearch) {
    setCues({u"a b"_s});
    search.openTranscriptSearch();
    search.setTranscriptSearchText(u"   "_s);
    EXPECT_TRUE(search.searchMatchIndices().isEmpty());
    EXPECT_FALSE(search.activeSearchQuery());
    EXPECT_EQ(search.transcriptSearchCountText(), u"0/0"_s);
    EXPECT_FALSE(search.hasMatches());
    search.stepTranscriptSearch(1);
    EXPECT_TRUE(seeks.isEmpty());
    QCoreApplication::processEvents();
    ASSERT_TRUE(search.isTranscriptSearchFocused());
    search.setTranscriptSearchFocused(false);
    EXPECT_FALSE(search.isTranscriptSearchVisible());
    EXPECT_EQ(search.transcriptSearchText(), QString());
    EXPECT_EQ(videoFocusRequests, 1);
}

TEST_F(VideoTranscriptSearchTest, stepsWithWrapAroundScrollingAndSeeking) {
    setCues({u"x 1"_s, u"x 2"_s, u"x 3"_s, u"x 4"_s, u"x 5"_s});
    search.setTranscriptSearchText(u"x"_s);
    search.stepTranscriptSearch(-1);
    EXPECT_EQ(search.transcriptSearchCountText(), u"5/5"_s);
    EXPECT_EQ(lastScroll(), idOf(4));
    search.stepTranscriptSearch(1);
    EXPECT_EQ(search.transcriptSearchCountText(), u"1/5"_s);
    search.stepTranscriptSearch(1);
    EXPECT_EQ(search.transcriptSearchCountText(), u"2/5"_s);
    EXPECT_EQ(seeks, (QList<double>{40, 0, 10}));
}

TEST_F(VideoTranscriptSearchTest, stepsOnOneMatchSeekAgainWithoutScrollingAgain) {
    setCues({u"alpha"_s, u"beta"_s});
    search.setTranscriptSearchText(u"beta"_s);
    ASSERT_EQ(scrolls.count(), 1);
    search.stepTranscriptSearch(1);
    search.stepTranscriptSearch(-1);
    EXPECT_EQ(search.transcriptSearchCountText(), u"1/1"_s);
    EXPECT_EQ(seeks, (QList<double>{10, 10}));
    EXPECT_EQ(scrolls.count(), 1);
    // Asked for another cue in between, the list scrolls back on the step.
    search.setRequestedScrollSegmentID(idOf(0));
    search.stepTranscriptSearch(1);
    EXPECT_EQ(scrolls.count(), 3);
    EXPECT_EQ(lastScroll(), idOf(1));
}

TEST_F(VideoTranscriptSearchTest, keepsTheSelectedCueAcrossASaveWhileItStillMatches) {
    setCues({u"cat"_s, u"dog"_s, u"cat and cat"_s, u"cat"_s});
    search.setTranscriptSearchText(u"cat"_s);
    search.stepTranscriptSearch(1);
    ASSERT_EQ(search.selectedSearchMatchSegmentIndex(), 2);

    // Another cue edited: the selection stays on the same cue at its new place.
    QList<EditableSubtitleSegment> edited = cues.segments();
    edited[0].text = u"bird"_s;
    cues.replaceSegments(edited);
    search.recomputeTranscriptSearch(true);
    EXPECT_EQ(search.selectedSearchMatchSegmentIndex(), 2);
    EXPECT_EQ(search.transcriptSearchCountText(), u"1/2"_s);

    // The selected cue no longer matches: the first matching cue.
    edited[2].text = u"and"_s;
    cues.replaceSegments(edited);
    search.recomputeTranscriptSearch(true);
    EXPECT_EQ(search.selectedSearchMatchSegmentIndex(), 3);

    // A reload keeps nothing.
    search.stepTranscriptSearch(1);
    search.recomputeTranscriptSearch(false);
    EXPECT_EQ(search.selectedSearchMatch(), 0);
}

TEST_F(VideoTranscriptSearchTest, opensFocusedAndClosesClearedWithTheKeyboardBackOnTheVideo) {
    setCues({u"alpha"_s});
    QSignalSpy focus(&search, &VideoTranscriptSearch::focusChanged);
    search.toggleTranscriptSearch();
    EXPECT_TRUE(search.isTranscriptSearchVisible());
    EXPECT_FALSE(search.isTranscriptSearchFocused());
    QCoreApplication::processEvents();
    EXPECT_TRUE(search.isTranscriptSearchFocused());

    // Focus elsewhere with a real query: the bar stays; opening again
    // brings the focus back without clearing the text.
    search.setTranscriptSearchText(u"alp"_s);
    search.setTranscriptSearchFocused(false);
    EXPECT_TRUE(search.isTranscriptSearchVisible());
    search.openTranscriptSearch();
    QCoreApplication::processEvents();
    EXPECT_TRUE(search.isTranscriptSearchFocused());
    EXPECT_EQ(search.transcriptSearchText(), u"alp"_s);

    search.toggleTranscriptSearch();
    EXPECT_FALSE(search.isTranscriptSearchVisible());
    EXPECT_FALSE(search.isTranscriptSearchFocused());
    EXPECT_EQ(search.transcriptSearchText(), QString());
    EXPECT_FALSE(search.activeSearchQuery());
    EXPECT_EQ(videoFocusRequests, 1);

    // Opened and closed before the focus turn: the hidden field is not focused.
    search.openTranscriptSearch();
    search.closeTranscriptSearch();
    QCoreApplication::processEvents();
    EXPECT_FALSE(search.isTranscriptSearchFocused());
    search.closeTranscriptSearchIfBlank();
    EXPECT_EQ(videoFocusRequests, 2);
}

TEST_F(VideoTranscriptSearchTest, findsTheMatchesOfAListThatLoadsAfterTheQuery) {
    search.setTranscriptSearchText(u"late"_s);
    EXPECT_EQ(search.transcriptSearchCountText(), u"0/0"_s);
    setCues({u"early"_s, u"too late"_s});
    search.recomputeTranscriptSearch(false);
    EXPECT_EQ(search.searchMatchIndices(), QList<qsizetype>{1});
    EXPECT_EQ(lastScroll(), idOf(1));
}
