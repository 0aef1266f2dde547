// The live panel's lists without a window: the pinning rule, the rows and
// their changes under the model tester, echo suppression while live, what
// the lists show around their rows, following, and the copies.
#include "LiveListFixtures.h"

#include "support/PrintTo.h"
#include "ui/meetingpanel/LivePanelPhase.h"
#include "ui/meetingpanel/MeetingLiveListTexts.h"
#include "ui/meetingpanel/MeetingLivePreviewListViewModel.h"
#include "ui/meetingpanel/MeetingLiveTranscriptListViewModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Height of the pretend viewport in the scroll reports. Bottom edges are written relative to it:
// kH means that the end of the content touches the viewport's lower edge, and kH + 40 means that
// it lies 40 below.
constexpr double kH = 300;

// The signals a row model sends, counted.
struct RowSignals {
    // Counting starts at construction, so a test builds this after its setup rows to leave their
    // insertions out.
    explicit RowSignals(QAbstractItemModel& model)
        : inserted(&model, &QAbstractItemModel::rowsInserted), removed(&model, &QAbstractItemModel::rowsRemoved),
          moved(&model, &QAbstractItemModel::rowsMoved), changed(&model, &QAbstractItemModel::dataChanged),
          reset(&model, &QAbstractItemModel::modelReset) {}
    void clear() {
        inserted.clear();
        removed.clear();
        moved.clear();
        changed.clear();
        reset.clear();
    }
    // Comparing this with a single count shows that no other kind of signal came: one insertion
    // and a total of 1 rule out a stray change, move or reset.
    int total() const {
        return int(inserted.size() + removed.size() + moved.size() + changed.size() + reset.size());
    }
    QSignalSpy inserted;
    QSignalSpy removed;
    QSignalSpy moved;
    QSignalSpy changed;
    QSignalSpy reset;
};

// The model is given plain pointers to the live transcript and the services. Both sit in the base,
// which is built before the model and destroyed after it.
struct TranscriptList : LiveListFixture {
    TranscriptList() {
        model.setServices(&services);
        model.setTranscript(&live);
    }
    QString text(int row) const {
        return rows.data(rows.index(row), MiniSegmentRowViewModel::SegmentTextRole).toString();
    }
    bool chip(int row) const {
        return rows.data(rows.index(row), MiniSegmentRowViewModel::ShowsSpeakerRole).toBool();
    }
    MeetingLiveTranscriptListViewModel model;
    // Bound to the model's own row model, so it has to be declared after the model; the tester
    // below needs this reference in turn.
    MiniSegmentRowViewModel& rows = *model.rows();
    // Members are built before the constructor body runs, so the tester is already watching when
    // the transcript is set. In fatal mode a breach of the item model contract, such as a row
    // count that disagrees with the signals, ends the run at once.
    QAbstractItemModelTester tester{&rows, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

// Each call makes a new UUID, even for an id used before. The follow test sends id 1 twice and
// expects one change and no follow, so it is the id that tells whether the last row is a new one.
MeetingLivePreviewBoard::Row previewRow(qint64 id, MeetingAudioStream stream, double start, const QString& text,
                                        bool showsSpeaker = false) {
    return {id, QUuid::createUuid(), stream, start, text, MeetingLivePreviewBoard::Origin::preview, showsSpeaker};
}

// Feed and tail are declared before the model that gets their addresses, so they are destroyed
// after it.
struct PreviewList : LiveListFixture {
    PreviewList() {
        model.setServices(&services);
        model.setFeed(&feed);
        model.setTail(&tail);
    }
    MeetingLivePreviewFeed feed;
    MeetingLivePreviewTail tail;
    MeetingLivePreviewListViewModel model;
    MiniSegmentRowViewModel& rows = *model.rows();
    QAbstractItemModelTester tester{&rows, QAbstractItemModelTester::FailureReportingMode::Fatal};
    // The tail lines live in an item model of their own, which needs its own tester.
    QAbstractItemModelTester tailTester{model.tailRows(), QAbstractItemModelTester::FailureReportingMode::Fatal};
};

} // namespace

TEST(MeetingTranscriptScrollTracker, followsTheRuleOfTheMoveBetweenTwoReports) {
    // One report of where the content's edges lie in the viewport. An edge is absent when the list
    // could not tell it; the time is in seconds, on the same scale as the moment the list scrolled
    // itself.
    struct Report {
        std::optional<double> top;
        std::optional<double> bottom;
        double uptime;
    };
    struct Case {
        const char* name;
        bool startPinned;
        // When the list scrolled itself just before the reports.
        std::optional<double> followedAt;
        std::vector<Report> reports;
        bool pinned;
    };
    // A growing top means that the user reads back. From -1000 to -960 is a move of 40, and the
    // bottom at kH + 40 is outside the slack of 24, so the list unpins; with a move of 1 the
    // bottom is at kH + 1, inside the slack, and it stays pinned. A move of exactly 0.5 is ignored
    // even with the bottom 40 away. After the list scrolled itself at 1000, a report at 1000.29 is
    // excused and one at 1000.3 is not.
    const Case cases[] = {
        {"the first report only records the top", true, {}, {{-10000, kH + 500, 5}}, true},
        {"no bottom: nothing changes", true, {}, {{0, std::nullopt, 5}, {100, std::nullopt, 5}}, true},
        {"scrolled up 1 at the end stays pinned", true, {}, {{-1000, kH, 5}, {-999, kH + 1, 5}}, true},
        {"scrolled up 40 at the end unpins", true, {}, {{-1000, kH, 5}, {-960, kH + 40, 5}}, false},
        {"a move of half a point is not the user's", true, {}, {{-1000, kH, 5}, {-999.5, kH + 40, 5}}, true},
        {"any downward move inside the window keeps it", true, 1000, {{-1000, kH, 1000}, {-500, kH + 500, 1000.29}},
         true},
        {"the same move after the window unpins", true, 1000, {{-1000, kH, 1000}, {-500, kH + 500, 1000.3}}, false},
        {"content moving up never unpins", true, {}, {{-1000, kH + 500, 5}, {-1100, kH + 400, 5}}, true},
        {"unpinned: back within the slack pins", false, {}, {{-1000, kH + 200, 5}, {-1176, kH + 24, 5}}, true},
        {"unpinned: just outside the slack does not", false, {}, {{-1000, kH + 200, 5}, {-1175, kH + 25, 5}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingTranscriptScrollTracker tracker;
        if (!c.startPinned) {
            // Unpinned the way a user does it: a report, then a scroll back.
            tracker.edgesChanged({0, kH}, kH, 0);
            // The top grows by 500 and the bottom ends 500 past the viewport, with no scroll of
            // the list's own to excuse it, so this unpins.
            tracker.edgesChanged({500, kH + 500}, kH, 10);
            ASSERT_FALSE(tracker.isPinned());
            EXPECT_FALSE(tracker.beginFollowing(20));
        }
        // Opens the window in which moves count as the list's own. It has to succeed, or the two
        // window cases would not differ by their times alone.
        if (c.followedAt) {
            ASSERT_TRUE(tracker.beginFollowing(*c.followedAt));
        }
        // For the cases that start unpinned, the first report is compared with the top of 500 left
        // by the setup. Going to -1000 is no reading back, and a bottom at kH + 200 is outside the
        // slack, so the tracker is still unpinned when the second report decides the case.
        for (const Report& r : c.reports)
            tracker.edgesChanged({r.top, r.bottom}, kH, r.uptime);
        EXPECT_EQ(tracker.isPinned(), c.pinned);
    }
}

TEST(MeetingTranscriptScrollEdges, mergesEachEdgeFromTheNextValueWhereItHasOne) {
    // A report may carry just one edge. Merging keeps the last known value of the other instead of
    // clearing it, so {1, 2} followed by a lone bottom of 5 gives {1, 5}.
    const MeetingTranscriptScrollEdges both{1, 2};
    EXPECT_EQ(both.merged({std::nullopt, 5}), (MeetingTranscriptScrollEdges{1, 5}));
    EXPECT_EQ(both.merged({7, std::nullopt}), (MeetingTranscriptScrollEdges{7, 2}));
    // Two empty values stay empty; an edge that was not reported must not turn into 0, which is a
    // real position.
    EXPECT_EQ(MeetingTranscriptScrollEdges{}.merged({}), MeetingTranscriptScrollEdges{});
    // An absent edge equals only an absent edge.
    EXPECT_FALSE((MeetingTranscriptScrollEdges{1, std::nullopt} == MeetingTranscriptScrollEdges{1, 0}));
}

TEST(MeetingLiveTranscriptListViewModel, insertsNewSegmentsChangesAnEditedOneOnceAndIgnoresTheEndTime) {
    TranscriptList list;
    list.add(SpeakerLabel::remote(u"Ana"_s), 1, u"Good morning everyone."_s);
    // Made after the first segment, so that only the next two are counted. Each add publishes on
    // its own, which gives two insertions and not one range of two.
    RowSignals spy(list.rows);
    list.add(SpeakerLabel::remote(u"Ana"_s), 4, u"Let us start with the budget."_s);
    list.add(SpeakerLabel::remote(u"Bo"_s), 9, u"The numbers are in the sheet."_s);
    EXPECT_EQ(spy.inserted.size(), 2);
    // No change signals either: the local user has not spoken, so no chip appears or goes when
    // rows are added.
    EXPECT_EQ(spy.total(), 2);
    ASSERT_EQ(list.rows.rowCount(), 3);
    EXPECT_EQ(list.text(2), u"The numbers are in the sheet."_s);

    spy.clear();
    // The segment is edited in place and keeps its id, so the model can match it to its row and
    // report a change instead of a removal and an insertion.
    list.meeting->segments[1].text = u"Let us start with the budget, please."_s;
    list.live.publishChange();
    ASSERT_EQ(spy.changed.size(), 1);
    EXPECT_EQ(spy.total(), 1);
    // The first two arguments of dataChanged are the top left and bottom right index. Both name
    // row 1, so the range covers the edited row and no neighbour.
    EXPECT_EQ(spy.changed.front().at(0).toModelIndex().row(), 1);
    EXPECT_EQ(spy.changed.front().at(1).toModelIndex().row(), 1);
    EXPECT_EQ(list.text(1), u"Let us start with the budget, please."_s);

    spy.clear();
    // Neither the end time nor the sentences are visible in a row. Publishing after changing only
    // these must send nothing, or a segment that merely grows longer would have its row refreshed
    // for no visible difference.
    list.meeting->segments[2].endTime += 3;
    list.meeting->segments[2].sentences = QList<MeetingTimedSentence>{};
    list.live.publishChange();
    EXPECT_EQ(spy.total(), 0);

    // A removed segment is one removal; a segment put back in its order is inserted there.
    list.meeting->segments.removeAt(0);
    list.live.publishChange();
    EXPECT_EQ(spy.removed.size(), 1);
    // After the removal the remaining rows start at 4 and 9, so a segment at 0.5 belongs at row 0.
    // It has a new id and therefore counts as a new row.
    list.meeting->segments.insert(0, LiveListFixture::segment(SpeakerLabel::remote(u"Ana"_s), 0.5, u"Hello."_s));
    list.live.publishChange();
    EXPECT_EQ(spy.inserted.size(), 1);
    EXPECT_EQ(list.text(0), u"Hello."_s);
}

TEST(MeetingLiveTranscriptListViewModel, labelsSpeakersOnlyOnceTheLocalUserHasSpoken) {
    TranscriptList list;
    // Bo and Al differ, so each row begins a new speaker's run. The chips are still off, because
    // labels wait for a segment of the local user when the meeting has no microphone track.
    list.add(SpeakerLabel::remote(u"Bo"_s), 1, u"First point."_s);
    list.add(SpeakerLabel::remote(u"Al"_s), 4, u"Second point."_s);
    EXPECT_FALSE(list.chip(0));
    EXPECT_FALSE(list.chip(1));
    RowSignals spy(list.rows);
    // One new segment alters rows that were there before: both earlier chips appear together with
    // the third. The model therefore has to compare the chip flag of old rows as well as their
    // text.
    list.add(SpeakerLabel::me(), 8, u"My point."_s);
    EXPECT_TRUE(list.chip(0));
    EXPECT_TRUE(list.chip(1));
    EXPECT_TRUE(list.chip(2));
    // The two chip changes are one range; the new row is one insertion.
    EXPECT_EQ(spy.changed.size(), 1);
    EXPECT_EQ(spy.inserted.size(), 1);
    EXPECT_EQ(list.rows.data(list.rows.index(2), MiniSegmentRowViewModel::SpeakerTextRole).toString(), u"Me"_s);
}

// Each side's analyser finishes its sentences when it is done with them,
// so they reach the transcript out of time order; the rows read in time
// order, a late sentence inserted where it belongs.
TEST(MeetingLiveTranscriptListViewModel, keepsTheRowsInTimeOrderAndInsertsALateSentenceWhereItBelongs) {
    TranscriptList list;
    list.meeting->hasMicTrack = true;
    list.add(SpeakerLabel::me(), 16, u"Mine at sixteen."_s);
    RowSignals spy(list.rows);
    list.add(SpeakerLabel::remote(), 11, u"Theirs at eleven."_s);
    ASSERT_EQ(spy.inserted.size(), 1);
    // The arguments of rowsInserted are the parent, the first row and the last row, so 1 and 2 are
    // the ones to read. Both being 0 means a single row put in at the top.
    EXPECT_EQ(spy.inserted.front().at(1).toInt(), 0);
    EXPECT_EQ(spy.inserted.front().at(2).toInt(), 0);
    // The row at sixteen still follows a different speaker after the insertion, so its chip stays
    // and no change is sent for it.
    EXPECT_EQ(spy.total(), 1);

    list.add(SpeakerLabel::remote(), 20, u"Theirs at twenty."_s);
    spy.clear();
    // The rows now start at 11, 16 and 20, so 12.5 goes in at row 1 and pushes the other two down.
    list.add(SpeakerLabel::me(), 12.5, u"Mine at twelve."_s);
    ASSERT_EQ(spy.inserted.size(), 1);
    EXPECT_EQ(spy.inserted.front().at(1).toInt(), 1);
    EXPECT_EQ(spy.inserted.front().at(2).toInt(), 1);
    // The row after it now follows the same speaker: its chip goes.
    ASSERT_EQ(spy.changed.size(), 1);
    // Row numbers are those after the insertion: the sentence at sixteen was row 1 and is now row
    // 2.
    EXPECT_EQ(spy.changed.front().at(0).toModelIndex().row(), 2);
    // The new order has to be reached by inserting alone. A reset would make the view rebuild its
    // rows and could lose the reader's place.
    EXPECT_EQ(spy.moved.size(), 0);
    EXPECT_EQ(spy.reset.size(), 0);

    ASSERT_EQ(list.rows.rowCount(), 4);
    EXPECT_EQ((QStringList{list.text(0), list.text(1), list.text(2), list.text(3)}),
              (QStringList{u"Theirs at eleven."_s, u"Mine at twelve."_s, u"Mine at sixteen."_s,
                           u"Theirs at twenty."_s}));
    // A chip marks a change of speaker from the row above: others, me, me, others gives chips on
    // rows 0, 1 and 3.
    EXPECT_EQ((QList<bool>{list.chip(0), list.chip(1), list.chip(2), list.chip(3)}),
              (QList<bool>{true, true, false, true}));
    // The transcript keeps them as they came.
    EXPECT_EQ(list.meeting->segments.front().text, u"Mine at sixteen."_s);

    // At the same start the far side reads first.
    list.add(SpeakerLabel::me(), 11, u"Mine at eleven too."_s);
    EXPECT_EQ(list.text(0), u"Theirs at eleven."_s);
    EXPECT_EQ(list.text(1), u"Mine at eleven too."_s);
}

// A meeting that records the microphone labels the far side's first
// sentence at once, before the local user has said anything; one without
// the microphone shows no labels.
TEST(MeetingLiveTranscriptListViewModel, labelsTheFirstRowAtOnceWhenTheMeetingRecordsTheMicrophone) {
    for (const bool microphone : {true, false}) {
        SCOPED_TRACE(microphone ? "with the microphone" : "system audio only");
        TranscriptList list;
        // Set before the first segment is published, because the expectation is about the very
        // first row and not about a later correction.
        list.meeting->hasMicTrack = microphone;
        list.add(SpeakerLabel::remote(), 1, u"Good morning."_s);
        list.add(SpeakerLabel::remote(), 4, u"Shall we start?"_s);
        // The microphone track decides the first row's chip. The second row continues the same
        // speaker, so it has none in either case.
        EXPECT_EQ(list.chip(0), microphone);
        EXPECT_FALSE(list.chip(1));
    }
}

TEST(MeetingLiveTranscriptListViewModel, hidesMicrophoneEchoesWhileLiveUnlessSwitchedOffOrAlreadySuppressed) {
    // Used twice below, once as heard from the far side and once in lower case 0.3 seconds later,
    // as a microphone would pick it up from the loudspeaker.
    const QString said = u"We should ship the new build to the testers on Friday morning after the review."_s;
    struct Case {
        const char* name;
        bool disabled;
        bool recorded;
        int rows;
    };
    // The live filter applies only when it is not switched off and the meeting holds no
    // suppression record. That leaves one case of the four with 2 rows.
    const Case cases[] = {
        {"live: the echo is hidden", false, false, 2},
        {"switched off: the echo shows", true, false, 3},
        {"already suppressed: the stored segments show", false, true, 3},
        {"already suppressed, switched off", true, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TranscriptList list;
        // The setting and the record are both in place before the single publish below, so the
        // rows are worked out with them from the start.
        MeetingEchoSuppression::kDisabledSetting.write(list.defaults, c.disabled);
        if (c.recorded)
            list.meeting->echoSuppression = MeetingEchoSuppressionRecord{};
        // The second segment repeats the first apart from its capitals, so it is the echo. The
        // third is the local user's too but has words of its own and must stay: 3 segments less 1
        // echo makes 2 rows.
        list.meeting->segments = {
            LiveListFixture::segment(SpeakerLabel::remote(u"Ana"_s), 10, said),
            LiveListFixture::segment(SpeakerLabel::me(), 10.3, said.toLower()),
            LiveListFixture::segment(SpeakerLabel::me(), 20, u"Sounds good to me, I will prepare the notes."_s),
        };
        list.live.publishChange();
        EXPECT_EQ(list.rows.rowCount(), c.rows);
        // The transcript itself keeps every segment.
        EXPECT_EQ(list.meeting->segments.size(), 3);
    }
}

TEST(MeetingLiveTranscriptListViewModel, showsTheHintTheListeningRowOrNothingByPhase) {
    using Phase = LivePanelPhase;
    struct Case {
        const char* name;
        bool segments;
        Phase phase;
        bool hint;
        bool listening;
        QString listeningText;
    };
    // Without segments only recording shows anything, namely the hint. With segments the listening
    // row stays through finishing, under another text, and goes once stopped. Hint and listening
    // row are never expected together.
    const Case cases[] = {
        {"empty while recording", false, Phase::recording, true, false, {}},
        {"empty while finishing", false, Phase::finishing, false, false, {}},
        {"empty once stopped", false, Phase::stopped, false, false, {}},
        {"segments while recording", true, Phase::recording, false, true, u"Listening..."_s},
        {"segments while finishing", true, Phase::finishing, false, true, u"Processing audio..."_s},
        {"segments once stopped", true, Phase::stopped, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TranscriptList list;
        list.model.setPhase(static_cast<int>(c.phase));
        if (c.segments)
            list.add(SpeakerLabel::remote(), 1, u"Hello there."_s);
        EXPECT_EQ(list.model.hasDisplayedSegments(), c.segments);
        EXPECT_EQ(list.model.showsHint(), c.hint);
        EXPECT_EQ(list.model.showsListeningRow(), c.listening);
        // The text is checked only where the row is shown, so what it holds while hidden is left
        // open.
        if (c.listening) {
            EXPECT_EQ(list.model.listeningText(), c.listeningText);
        }
        // Copying depends on displayed segments and not on the phase, so a stopped meeting can
        // still be copied.
        EXPECT_EQ(list.model.canCopy(), c.segments);
    }
}

TEST(MeetingLiveTranscriptListViewModel, followsANewSegmentOnlyWhilePinnedAndOnlyWhenTheCountChanges) {
    TranscriptList list;
    QSignalSpy follows(&list.model, &MeetingLiveTranscriptListViewModel::scrollToEndRequested);
    list.add(SpeakerLabel::remote(), 1, u"One."_s);
    ASSERT_EQ(follows.size(), 1);
    // Following opens a window of 0.3 seconds in which scroll reports count as the list's own. The
    // fake clock moves only when the test advances it, so the end can be compared exactly.
    EXPECT_DOUBLE_EQ(list.model.tracker().programmaticScrollUntil(), list.clock.monotonicSeconds() + 0.3);

    // A text change alone does not follow.
    list.meeting->segments[0].text = u"One, two."_s;
    list.live.publishChange();
    EXPECT_EQ(follows.size(), 1);

    // Scrolled back 40 past the end, after the window: unpinned, and a new
    // segment leaves the list where it is.
    list.clock.advance(1.0);
    // This first report serves as the starting point and the next one as the move: the top goes
    // from -1000 to -960 while the bottom ends 40 below the viewport. The flag tells whether the
    // bottom that follows it is known.
    list.model.reportScrollEdges(-1000, true, kH, kH);
    list.model.reportScrollEdges(-960, true, kH + 40, kH);
    ASSERT_FALSE(list.model.isPinnedToBottom());
    list.add(SpeakerLabel::remote(), 4, u"Three."_s);
    EXPECT_EQ(follows.size(), 1);

    // Back within 24 of the end: pinned again, and the next segment follows.
    list.model.reportScrollEdges(-984, true, kH + 24, kH);
    ASSERT_TRUE(list.model.isPinnedToBottom());
    // The refused follow above is not made up for when the list is pinned again; only this new
    // segment adds to the count, from 1 to 2.
    list.add(SpeakerLabel::remote(), 7, u"Four."_s);
    EXPECT_EQ(follows.size(), 2);

    // While every segment is hidden or none is displayed, the empty list's
    // reports carry no bottom and never change the pinning.
    TranscriptList empty;
    empty.model.reportScrollEdges(0, false, 0, kH);
    empty.model.reportScrollEdges(100, false, 0, kH);
    EXPECT_TRUE(empty.model.isPinnedToBottom());
}

TEST(MeetingLiveTranscriptListViewModel, copiesTheDisplayedWordsInReadingOrderAsPlainText) {
    TranscriptList list;
    // Added first although it starts last, so the copied text shows whether the lines are sorted
    // by start time.
    list.add(SpeakerLabel::remote(u"Host"_s), 3725.9, u"  Welcome back, everyone. "_s);
    list.add(SpeakerLabel::me(), 65.9, u"Thanks."_s);
    list.add(SpeakerLabel::remote(), 70, u"(silence)"_s);
    list.add(SpeakerLabel::remote(), 71, u"..."_s);
    list.add(SpeakerLabel::remote(), 72, u"Over to <b>you</b>."_s);
    list.model.copyTranscript();
    ASSERT_EQ(list.pasteboard.writes.size(), 1);
    EXPECT_EQ(list.pasteboard.clearCount, 1);
    // Times are cut down to whole seconds: 65.9 gives 01:05, and 3725.9 is one hour, two minutes
    // and five seconds. The placeholder and the dots hold no words and are left out. A kept line
    // is copied as it stands, with its outer spaces and its angle brackets, and a far side without
    // a name reads as Others.
    EXPECT_EQ(list.pasteboard.writes.front(),
              u"[01:05] Me: Thanks.\n[01:12] Others: Over to <b>you</b>.\n"
              "[1:02:05] Host:   Welcome back, everyone. "_s);
    EXPECT_EQ(list.pasteboard.string(), list.pasteboard.writes.front());
}

TEST(MeetingLiveTranscriptListViewModel, copiesNothingWhenNoSegmentHoldsWords) {
    // No segments at all, only placeholders, and texts without a single letter: dots, white space
    // and digits do not count as words.
    const QList<QStringList> transcripts{{}, {u"(silence)"_s, u"(silence)"_s}, {u"..."_s, u" \n "_s, u"42"_s}};
    for (const QStringList& texts : transcripts) {
        SCOPED_TRACE(texts.join(u'|').toStdString());
        TranscriptList list;
        list.pasteboard.copyByAnotherClient(u"kept"_s);
        double at = 0;
        for (const QString& text : texts)
            list.add(SpeakerLabel::remote(), at += 2, text);
        list.model.copyTranscript();
        EXPECT_TRUE(list.pasteboard.writes.isEmpty());
        // Checked apart from the writes, because clearing the pasteboard and then writing nothing
        // would already lose what another program had put there.
        EXPECT_EQ(list.pasteboard.clearCount, 0);
        EXPECT_EQ(list.pasteboard.string(), u"kept"_s);
    }
}

TEST(MiniSegmentRowViewModel, showsTimesAndTellsTheSilencePlaceholderExactly) {
    // Seconds are cut and not rounded, so 3599.99 is still 59:59 and does not jump to an hour.
    // From 3600 on an hour field appears without a leading zero. A negative start and one that is
    // not a number both read 00:00.
    const struct {
        double start;
        QString text;
    } times[] = {{5.9, u"00:05"_s},   {600, u"10:00"_s},  {3599.99, u"59:59"_s}, {3600, u"1:00:00"_s},
                 {36000, u"10:00:00"_s}, {-4.2, u"00:00"_s}, {qQNaN(), u"00:00"_s}};
    for (const auto& t : times) {
        SCOPED_TRACE(t.start);
        EXPECT_EQ(MiniSegmentRowViewModel::timeText(LiveListFixture::segment(SpeakerLabel::me(), t.start, {})), t.text);
    }
    // Only the exact placeholder counts. With a leading space or a capital letter the text is
    // treated as something that was said.
    EXPECT_TRUE(MiniSegmentRowViewModel::isSilence(u"(silence)"_s));
    EXPECT_FALSE(MiniSegmentRowViewModel::isSilence(u" (silence)"_s));
    EXPECT_FALSE(MiniSegmentRowViewModel::isSilence(u"(Silence)"_s));
}

TEST(MeetingLivePreviewListViewModel, showsTheIdleHintTheListeningRowOrNothing) {
    using Phase = LivePanelPhase;
    using Status = MeetingLivePreviewListViewModel::Status;
    struct Case {
        const char* name;
        bool rows;
        bool tailLine;
        bool reading;
        Phase phase;
        Status status;
        QString text;
    };
    // While recording, rows or a tail line are enough to replace the idle hint by the listening
    // row, and the reading flag merely chooses the hint's text. Finishing shows the listening row
    // even when nothing was heard, unlike the transcript list, which then shows nothing. Once
    // stopped, rows and tail no longer matter.
    const Case cases[] = {
        {"nothing heard, reading", false, false, true, Phase::recording, Status::idleHint, u"Listening..."_s},
        {"nothing heard, paused", false, false, false, Phase::recording, Status::idleHint,
         MeetingLiveListTexts::kListeningHint.text()},
        {"a tail only", false, true, true, Phase::recording, Status::listening, u"Listening..."_s},
        {"rows", true, false, true, Phase::recording, Status::listening, u"Listening..."_s},
        {"nothing while finishing", false, false, true, Phase::finishing, Status::listening,
         u"Processing audio..."_s},
        {"nothing once stopped", false, false, true, Phase::stopped, Status::none, {}},
        {"rows once stopped", true, true, false, Phase::stopped, Status::none, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewList list;
        list.model.setPhase(static_cast<int>(c.phase));
        list.tail.setReading(c.reading);
        if (c.rows)
            list.feed.setRows({previewRow(1, MeetingAudioStream::system, 2, u"Hello."_s)});
        if (c.tailLine)
            list.tail.setLines({{MeetingAudioStream::microphone, 3, u"we should"_s, u"ship it"_s, false}});
        EXPECT_EQ(list.model.currentStatus(), c.status);
        EXPECT_EQ(list.model.statusText(), c.text);
    }
}

TEST(MeetingLivePreviewListViewModel, showsRowsAsSegmentsAndTailLinesAsTwoRuns) {
    PreviewList list;
    // The last argument asks for the chip; the model takes that from the row as the feed set it.
    list.feed.setRows({previewRow(1, MeetingAudioStream::microphone, 2, u"Mine."_s, true),
                       previewRow(2, MeetingAudioStream::system, 5, u"Theirs."_s, true)});
    ASSERT_EQ(list.rows.rowCount(), 2);
    const auto role = [&](int row, int r) { return list.rows.data(list.rows.index(row), r); };
    EXPECT_EQ(role(0, MiniSegmentRowViewModel::SpeakerTextRole).toString(), u"Me"_s);
    EXPECT_EQ(role(1, MiniSegmentRowViewModel::SpeakerTextRole).toString(), u"Others"_s);
    EXPECT_TRUE(role(1, MiniSegmentRowViewModel::ShowsSpeakerRole).toBool());
    // A preview row knows only when it starts, so the segment made from it ends at that same time
    // and has no timed sentences. It takes over the row's UUID as its id, which keeps the two
    // traceable to each other.
    const TranscriptSegment shown = MeetingLivePreviewListViewModel::rowSegment(list.feed.rows()[0]);
    EXPECT_EQ(shown.id, list.feed.rows()[0].uuid);
    EXPECT_TRUE(shown.speaker.isMe());
    EXPECT_EQ(shown.startTime, 2);
    EXPECT_EQ(shown.endTime, 2);
    EXPECT_FALSE(shown.sentences.has_value());

    struct Case {
        QString ink;
        QString gray;
        QString text;
    };
    // The two runs are joined by one space only when both hold text, so a line with a single run
    // gets no space at either end.
    const Case lines[] = {{u"we should"_s, u"ship it"_s, u"we should ship it"_s},
                          {{}, u"ship it"_s, u"ship it"_s},
                          {u"we should"_s, {}, u"we should"_s}};
    for (const Case& c : lines) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(MeetingLivePreviewTailModel::lineText({MeetingAudioStream::system, 0, c.ink, c.gray, false}), c.text);
    }
    // The negative start shows that a tail line's time is held at 00:00 too. The firm and the
    // dimmed words come out under separate roles, while the accessible text joins them into one
    // phrase after the time and the speaker.
    list.tail.setLines({{MeetingAudioStream::system, -3, u"we should"_s, u"ship it"_s, true}});
    MeetingLivePreviewTailModel& tail = *list.model.tailRows();
    ASSERT_EQ(tail.rowCount(), 1);
    EXPECT_EQ(tail.data(tail.index(0), MeetingLivePreviewTailModel::TimeTextRole).toString(), u"00:00"_s);
    EXPECT_EQ(tail.data(tail.index(0), MeetingLivePreviewTailModel::InkRole).toString(), u"we should"_s);
    EXPECT_EQ(tail.data(tail.index(0), MeetingLivePreviewTailModel::GrayRole).toString(), u"ship it"_s);
    EXPECT_EQ(tail.data(tail.index(0), MeetingLivePreviewTailModel::AccessibleTextRole).toString(),
              u"00:00, Others, we should ship it"_s);
}

TEST(MeetingLivePreviewListViewModel, followsANewLastRowAndEveryTailChangeWhilePinned) {
    PreviewList list;
    QSignalSpy follows(&list.model, &MeetingLivePreviewListViewModel::scrollToEndRequested);
    RowSignals spy(list.rows);
    // A tail before any row is followed too.
    list.tail.setLines({{MeetingAudioStream::system, 1, u"hello"_s, {}, false}});
    EXPECT_EQ(follows.size(), 1);
    // The list goes from no last row to row 1, which counts as a new last row.
    list.feed.setRows({previewRow(1, MeetingAudioStream::system, 1, u"Hello."_s)});
    EXPECT_EQ(follows.size(), 2);
    EXPECT_EQ(spy.inserted.size(), 1);
    // The same last row with a changed text: one change, no follow.
    list.feed.setRows({previewRow(1, MeetingAudioStream::system, 1, u"Hello there."_s)});
    EXPECT_EQ(follows.size(), 2);
    EXPECT_EQ(spy.changed.size(), 1);

    // Moves past the 0.3 seconds left open by the last follow; otherwise the scroll back below
    // would be taken for the list's own and the list would stay pinned.
    list.clock.advance(1.0);
    list.model.reportScrollEdges(-1000, true, kH, kH);
    list.model.reportScrollEdges(-960, true, kH + 40, kH);
    ASSERT_FALSE(list.model.isPinned());
    // A new last row and then a new tail arrive while unpinned. Either would cause a follow if
    // pinned, so the count staying at 2 covers both paths.
    list.feed.setRows({previewRow(1, MeetingAudioStream::system, 1, u"Hello there."_s),
                       previewRow(2, MeetingAudioStream::microphone, 4, u"Hi."_s)});
    list.tail.setLines({{MeetingAudioStream::system, 6, u"so"_s, u"then"_s, false}});
    EXPECT_EQ(follows.size(), 2);
    list.model.reportScrollEdges(-984, true, kH + 24, kH);
    ASSERT_TRUE(list.model.isPinned());
    // Only words within the tail line differ from the last one. That is enough for a follow once
    // pinned, whereas a changed text in the last row is not.
    list.tail.setLines({{MeetingAudioStream::system, 6, u"so then"_s, u"we"_s, false}});
    EXPECT_EQ(follows.size(), 3);
}

TEST(MeetingLivePreviewListViewModel, copiesTheFeedsTextOrNothing) {
    PreviewList list;
    list.pasteboard.copyByAnotherClient(u"kept"_s);
    // Before any text arrived: the menu is there, and copies nothing.
    EXPECT_TRUE(list.model.canCopy());
    // With no text source set, the copy has to stop before it clears the pasteboard, so the text
    // from elsewhere survives.
    list.model.copyPreviewText();
    EXPECT_EQ(list.pasteboard.string(), u"kept"_s);
    EXPECT_EQ(list.pasteboard.clearCount, 0);
    // The feed gets a function and not a string, so the text can be put together when it is asked
    // for.
    list.feed.setCopyText([] { return u"[00:02] Me: Hello."_s; });
    list.model.copyPreviewText();
    EXPECT_EQ(list.pasteboard.writes, QStringList{u"[00:02] Me: Hello."_s});
    EXPECT_EQ(list.pasteboard.clearCount, 1);
}

TEST(MeetingLiveListTexts, everyKeyHasAnEnglishText) {
    for (const LocalizedText& text : {MeetingLiveListTexts::kListening, MeetingLiveListTexts::kListeningHint,
                                      MeetingLiveListTexts::kCopyTranscript}) {
        SCOPED_TRACE(text.key);
        EXPECT_FALSE(text.text().isEmpty());
        // Where an English default exists, seeing the bare key instead would mean that the default
        // was not used.
        if (text.englishDefault) {
            EXPECT_NE(text.text(), QString::fromUtf8(text.key));
        }
    }
    EXPECT_EQ(MeetingLiveListTexts::kCopyTranscript.text(), u"Copy Transcript"_s);
}
