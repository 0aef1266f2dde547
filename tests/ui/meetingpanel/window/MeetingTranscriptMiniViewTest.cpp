// The live panel's root view model over a transcript the test changes, a
// fake capture manager and a fake clock, and its view offscreen.
#include "fakes/core/FakeClock.h"
#include "fakes/meeting/FakeMeetingCaptureManager.h"
#include "support/PrintTo.h"
#include "ui/meetingpanel/LiveMeetingTranscript.h"
#include "ui/meetingpanel/MeetingMarkersModel.h"
#include "ui/meetingpanel/MeetingMarkersTexts.h"
#include "ui/meetingpanel/MeetingTranscriptMiniView.h"
#include "ui/view/QuickViewHarness.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A segment of 2 seconds, cut at the start of the meeting: one ending at 1 starts at 0, not at -1.
// Each gets an id of its own, so several can stand in one transcript.
TranscriptSegment segmentEnding(double end, SpeakerLabel speaker = SpeakerLabel::remote(u"Host"_s)) {
    TranscriptSegment segment;
    segment.id = QUuid::createUuid();
    segment.speaker = std::move(speaker);
    segment.startTime = std::max(0.0, end - 2);
    segment.endTime = end;
    segment.text = u"words"_s;
    return segment;
}

// A recording meeting that started `startedAgo` seconds before the clock's
// now, the view over it, and the coordinator's side: whether a stop runs,
// and how often marker and stop were asked for.
struct MiniViewFixture {
    // The start date is worked out from the fake clock and not from real time, so the elapsed time
    // is exact: startedAgo 30 and one tick of a second give 31. The callbacks capture this, so a
    // fixture has to stay where it was built.
    explicit MiniViewFixture(double startedAgo = 0, std::optional<MeetingLivePreviewDisplay> preview = std::nullopt) {
        transcript->meetingName = u"Zoom Meeting"_s;
        transcript->isRecording = true;
        transcript->startDate = QDateTime::fromMSecsSinceEpoch(std::llround((clock.nowSeconds() - startedAgo) * 1000));
        live = std::make_shared<LiveMeetingTranscript>(transcript);
        MeetingTranscriptMiniView::Content content;
        content.transcript = live;
        content.livePreview = std::move(preview);
        // A request is counted even when it is refused, which lets tests tell a press that arrived
        // from a marker that was added. Marker times follow the count (5, 10 and so on), so they
        // differ, and publishChange() comes before the return so that the view already sees the
        // new marker when it hears of success.
        content.onAddMarker = [this] {
            ++markerRequests;
            if (!markerSucceeds)
                return false;
            transcript->addMarker(std::nullopt, 5.0 * markerRequests, QDateTime::currentDateTimeUtc());
            live->publishChange();
            return true;
        };
        content.onStop = [this] { ++stops; };
        content.onClose = [this] { ++closes; };
        // One fake clock fills two service slots, so a single advance() moves the time and fires
        // the view's timers together. The stop state is passed as a function that reads
        // stopRunning at the moment of the call.
        view = std::make_unique<MeetingTranscriptMiniView>(
            MeetingTranscriptMiniView::Services{clock, clock, &capture, [this] { return stopRunning; }},
            std::move(content));
    }

    // isRecording is a plain field, so the view learns of the change through publishChange(). What
    // stopRunning says at that moment decides between finishing and stopped, so set it beforehand.
    void setRecording(bool recording) {
        transcript->isRecording = recording;
        live->publishChange();
    }

    // The order of the members matters: view is declared last and so destroyed first, while the
    // clock, the capture and the transcript it was built on still exist.
    FakeClock clock;
    FakeMeetingCaptureManager capture;
    std::shared_ptr<MeetingTranscript> transcript = std::make_shared<MeetingTranscript>();
    std::shared_ptr<LiveMeetingTranscript> live;
    // Changing this flag notifies nobody. The view notices when it next asks, on a tick or when
    // the recording changes.
    bool stopRunning = false;
    bool markerSucceeds = true;
    int markerRequests = 0;
    int stops = 0;
    int closes = 0;
    std::unique_ptr<MeetingTranscriptMiniView> view;
};

// Fractions are cut off, not rounded: 0.99 stays 00:00 and 3599.9 stays 59:59. Hours appear from
// 3600 on without a leading zero, so 3725, which is 3600 + 2 * 60 + 5, reads 1:02:05. NaN needs a
// case of its own because it fails every ordering comparison and converting it to an integer is
// undefined.
TEST(MeetingTranscriptMiniView, formatsDurationsAndReadsATimeBeforeTheStartAsZero) {
    struct Case {
        double seconds;
        QString text;
    };
    const Case cases[] = {
        {0, u"00:00"_s},         {0.99, u"00:00"_s},        {59, u"00:59"_s},      {65, u"01:05"_s},
        {3599, u"59:59"_s},      {3599.9, u"59:59"_s},      {3600, u"1:00:00"_s},  {3725, u"1:02:05"_s},
        {36000, u"10:00:00"_s},  {-1, u"00:00"_s},          {-65, u"00:00"_s},
        {std::numeric_limits<double>::quiet_NaN(), u"00:00"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(MeetingTranscriptMiniView::formattedDuration(c.seconds), c.text);
    }
}

// The duration reads 00:00 until the first tick one second after the view
// was made, then the wall-clock time since the start; a clock set back
// before the start reads 00:00, never "-1:-5".
TEST(MeetingTranscriptMiniView, countsTheDurationOnEachTickFromTheStartDate) {
    // The meeting started 3724 seconds ago, so the first tick lands on 3725. The text before that
    // tick shows that the constructor does not work out a duration.
    MiniViewFixture panel(3724);
    EXPECT_EQ(panel.view->durationText(), u"00:00"_s);
    panel.clock.advance(1.0);
    EXPECT_EQ(panel.view->durationText(), u"1:02:05"_s);
    EXPECT_DOUBLE_EQ(panel.view->elapsed(), 3725);

    // This puts the wall clock 65 seconds before the start. The tick that follows finds the
    // meeting 64 seconds short of starting, and that negative time must be read as 0 in the text,
    // the elapsed value and the lag alike.
    panel.clock.setNowSeconds(panel.clock.nowSeconds() - 3725 - 65);
    panel.clock.advance(1.0);
    EXPECT_EQ(panel.view->durationText(), u"00:00"_s);
    EXPECT_DOUBLE_EQ(panel.view->elapsed(), 0);
    EXPECT_DOUBLE_EQ(panel.view->transcriptLag(), 0);
}

TEST(MeetingTranscriptMiniView, isSilentAfterTwelveQuietSecondsAndCountsExactlyTheThresholdAsAudible) {
    {
        SCOPED_TRACE("nothing audible yet: silent once the duration reaches 12 s");
        MiniViewFixture panel;
        // With nothing heard so far, silence is judged by the duration of the meeting: 11 seconds
        // are not enough, and the twelfth is.
        panel.clock.advance(11.0);
        EXPECT_FALSE(panel.view->isSilent());
        panel.clock.advance(1.0);
        EXPECT_TRUE(panel.view->isSilent());
        EXPECT_FALSE(panel.view->hasObservedAudibleInput());
    }
    {
        SCOPED_TRACE("a panel reopened late is silent from its first tick until a level is seen");
        MiniViewFixture panel(600);
        panel.clock.advance(1.0);
        // The duration is already 601 here, far beyond 12, and this view has heard nothing itself,
        // so there is no waiting period after reopening.
        EXPECT_TRUE(panel.view->isSilent());
        panel.capture.setLevels(0, 0.005f);
        panel.clock.advance(1.0);
        EXPECT_FALSE(panel.view->isSilent());
        EXPECT_TRUE(panel.view->hasObservedAudibleInput());
        // The moment of the last audible level is kept on the monotonic clock, not as a meeting
        // duration, so setting the wall clock does not shift it.
        EXPECT_DOUBLE_EQ(panel.view->lastAudibleAt(), panel.clock.monotonicSeconds());
        // 0.005 counted as audible above, and 0.0049 on both tracks does not. The 12 seconds run
        // from the last audible tick: after 11 the view isn't silent yet, after one more it is.
        panel.capture.setLevels(0.0049f, 0.0049f);
        panel.clock.advance(11.0);
        EXPECT_FALSE(panel.view->isSilent());
        panel.clock.advance(1.0);
        EXPECT_TRUE(panel.view->isSilent());
    }
    {
        SCOPED_TRACE("the system track alone counts too");
        MiniViewFixture panel(600);
        panel.capture.setLevels(0.005f, 0);
        panel.clock.advance(1.0);
        EXPECT_FALSE(panel.view->isSilent());
    }
}

TEST(MeetingTranscriptMiniView, theLagIsTheDurationPastTheLatestSegmentEndAndNeverNegative) {
    struct Case {
        QList<double> ends;
        double lag;
    };
    // The latest end counts, not the end of the last segment: for 40, 95 and 60 the lag is 100 -
    // 95, so 5. Without segments it is the whole duration, and an end of 150, later than the
    // meeting has lasted, gives 0 instead of -50.
    const Case cases[] = {
        {{}, 100}, {{90}, 10}, {{40, 95, 60}, 5}, {{150}, 0}, {{100}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ends.size());
        MiniViewFixture panel(99);
        for (double end : c.ends)
            panel.transcript->segments.append(segmentEnding(end));
        panel.live->publishChange();
        panel.clock.advance(1.0);
        // The expected lags are all reckoned from a duration of 100 (99 plus one tick), so that
        // premise is asserted before the lag is looked at.
        ASSERT_DOUBLE_EQ(panel.view->elapsed(), 100);
        EXPECT_DOUBLE_EQ(panel.view->transcriptLag(), c.lag);
    }
}

// Recording whatever the stop says; finishing while the stop runs when the
// recording ends; stopped on the first tick after it completed, or at once
// when it was already over.
TEST(MeetingTranscriptMiniView, followsThePhaseFromRecordingThroughFinishingToStopped) {
    MiniViewFixture panel(30);
    // The stop is already running here while the transcript still records, and the phase has to
    // stay at recording: the running stop matters once the recording is over.
    panel.stopRunning = true;
    panel.clock.advance(1.0);
    EXPECT_EQ(panel.view->phase(), LivePanelPhase::recording);
    EXPECT_EQ(panel.view->durationText(), u"00:31"_s);

    QSignalSpy phases(panel.view.get(), &MeetingTranscriptMiniView::phaseChanged);
    // The phase turns to finishing on the published change itself, with no tick in between.
    panel.setRecording(false);
    EXPECT_EQ(panel.view->phase(), LivePanelPhase::finishing);
    EXPECT_EQ(panel.view->phaseValue(), 1);
    panel.clock.advance(5.0);
    EXPECT_EQ(panel.view->phase(), LivePanelPhase::finishing);
    // Frozen at the last recording tick.
    EXPECT_EQ(panel.view->durationText(), u"00:31"_s);

    // Clearing the flag tells the view nothing, so the phase holds until the next tick asks again.
    // The ticks must therefore go on after the recording has ended, or finishing would not come to
    // an end.
    panel.stopRunning = false;
    EXPECT_EQ(panel.view->phase(), LivePanelPhase::finishing);
    panel.clock.advance(1.0);
    EXPECT_EQ(panel.view->phase(), LivePanelPhase::stopped);
    // The spy was set up during recording, so it counts two changes, to finishing and to stopped.
    // The five ticks spent in finishing must not signal.
    EXPECT_EQ(phases.size(), 2);

    // No stop runs in this fixture, so the end of the recording leads straight to stopped, without
    // finishing and without waiting for a tick.
    MiniViewFixture over(30);
    over.setRecording(false);
    EXPECT_EQ(over.view->phase(), LivePanelPhase::stopped);
}

TEST(MeetingTranscriptMiniView, aMarkerShowsItsConfirmationForOnePointTwoSecondsFromTheFirstOfTwoPresses) {
    MiniViewFixture panel;
    QSignalSpy feedback(panel.view.get(), &MeetingTranscriptMiniView::markerFeedbackVisibleChanged);
    panel.view->addMarker();
    EXPECT_TRUE(panel.view->markerFeedbackVisible());
    EXPECT_EQ(panel.view->addMarkerText(), MeetingMarkersTexts::kMarkerAdded.text());
    // The second press comes at 1.0 while the confirmation is showing. It adds its marker but does
    // not restart the time: at 1.19 the text is still there and at 1.2 it is gone.
    panel.clock.advance(1.0);
    panel.view->addMarker();
    EXPECT_TRUE(panel.view->markerFeedbackVisible());
    panel.clock.advance(0.19);
    EXPECT_TRUE(panel.view->markerFeedbackVisible());
    panel.clock.advance(0.01);
    // 1.2 s after the first press, 0.2 s after the second.
    EXPECT_FALSE(panel.view->markerFeedbackVisible());
    // This goes past 2.2, when a reset belonging to the second press would fall due. Together with
    // the count of two signals, one for showing and one for hiding, it shows that the second press
    // makes no change of its own.
    panel.clock.advance(2.0);
    EXPECT_FALSE(panel.view->markerFeedbackVisible());
    EXPECT_EQ(feedback.size(), 2);
    EXPECT_EQ(panel.markerRequests, 2);
    EXPECT_EQ(panel.view->markerCountText(), u"2"_s);
    EXPECT_EQ(panel.view->addMarkerText(), MeetingMarkersTexts::kAddMarker.text());
}

// The request reaches the callback, which answers false, so there is no confirmation. The clock
// moves past 1.2 seconds to show that no reset was scheduled that would signal later.
TEST(MeetingTranscriptMiniView, aMarkerTheCoordinatorDidNotAddChangesNothing) {
    MiniViewFixture panel;
    panel.markerSucceeds = false;
    QSignalSpy feedback(panel.view.get(), &MeetingTranscriptMiniView::markerFeedbackVisibleChanged);
    panel.view->addMarker();
    panel.clock.advance(2.0);
    EXPECT_EQ(panel.markerRequests, 1);
    EXPECT_EQ(feedback.size(), 0);
    EXPECT_FALSE(panel.view->hasMarkers());
}

// The view is destroyed with its reset still pending, and the clock then passes the time it was
// due. A callback that survived would run on a destroyed object, and a repeating tick that
// survived would still be counted as pending.
TEST(MeetingTranscriptMiniView, aResetDueAfterTheViewIsGoneDoesNothing) {
    MiniViewFixture panel;
    panel.view->addMarker();
    panel.view.reset();
    panel.clock.advance(2.0);
    EXPECT_EQ(panel.clock.pendingTimerCount(), 0);
}

TEST(MeetingMarkersModel, insertsAddedMarkersRemovesTakenOnesAndFormatsTheirTimes) {
    MeetingMarkersModel model(nullptr);
    // The tester watches the model's signals through the whole test and aborts on an inconsistent
    // one, such as rows that change without being announced.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
    MeetingTranscript transcript;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    transcript.addMarker(std::nullopt, 3599.9, now);
    transcript.addMarker(std::nullopt, 3600, now);
    // Two markers arrive in one call and have to be announced as one insertion covering both rows.
    model.setMarkers(transcript.markers);
    EXPECT_EQ(inserts.size(), 1);
    const MeetingMarker late = transcript.addMarker(std::nullopt, 4000, now);
    model.setMarkers(transcript.markers);
    ASSERT_EQ(inserts.size(), 2);
    // The arguments of rowsInserted are the parent, the first row and the last. The first being 2
    // shows that the new marker was appended and the two before it were left alone.
    EXPECT_EQ(inserts.last().at(1).toInt(), 2);
    // The same list again must signal nothing. The model compares with what it holds instead of
    // resetting, so the chips of existing markers are not rebuilt.
    model.setMarkers(transcript.markers);
    EXPECT_EQ(inserts.size(), 2);
    transcript.removeMarker(late.id);
    model.setMarkers(transcript.markers);
    EXPECT_EQ(removals.size(), 1);
    QStringList times;
    for (int row = 0; row < model.rowCount(); ++row)
        times.append(model.data(model.index(row), MeetingMarkersModel::TimeTextRole).toString());
    EXPECT_EQ(times, (QStringList{u"59:59"_s, u"1:00:00"_s}));
    // A negative time is counted as 0.
    MeetingMarker negative;
    negative.id = QUuid::createUuid();
    negative.timestamp = -3;
    model.setMarkers({negative});
    EXPECT_EQ(model.data(model.index(0), MeetingMarkersModel::TimeTextRole).toString(), u"00:00"_s);
}

TEST(MeetingTranscriptMiniView, everyMarkerTextHasAnEnglishText) {
    for (const LocalizedText& text : {MeetingMarkersTexts::kTitle, MeetingMarkersTexts::kAddMarker,
                                      MeetingMarkersTexts::kMarkerAdded, MeetingMarkersTexts::kAddMarkerHelp}) {
        SCOPED_TRACE(text.key);
        EXPECT_FALSE(text.text().isEmpty());
        // A text equal to its key counts as a failure, since it would put the key itself in front
        // of the user.
        EXPECT_NE(text.text(), QString::fromLatin1(text.key));
    }
    EXPECT_EQ(MeetingMarkersTexts::countText(12), u"12"_s);
    EXPECT_EQ(MeetingTranscriptMiniView::recordingLabel(), u"Recording..."_s);
}

// Without a chrome the header uses its own measures. A chrome of {28, 78} supplies the height and
// the leading padding, and the vertical padding drops to 0 because the given height is already the
// whole header.
TEST(MeetingTranscriptMiniView, takesTheHeaderFormOfItsChrome) {
    MiniViewFixture panel;
    EXPECT_DOUBLE_EQ(panel.view->headerHeight(), 22);
    EXPECT_DOUBLE_EQ(panel.view->headerLeadingPadding(), 14);
    EXPECT_DOUBLE_EQ(panel.view->headerTrailingPadding(), 10);
    EXPECT_DOUBLE_EQ(panel.view->headerVerticalPadding(), 8);
    panel.view->setChrome({28, 78});
    EXPECT_DOUBLE_EQ(panel.view->headerHeight(), 28);
    EXPECT_DOUBLE_EQ(panel.view->headerLeadingPadding(), 78);
    EXPECT_DOUBLE_EQ(panel.view->headerVerticalPadding(), 0);
}

// --- The view offscreen ---------------------------------------------------------------

struct MiniViewPage : QuickViewHarness {
    // The page gets a raw pointer to the view model inside the fixture, so the fixture must be
    // declared before the page in a test and thereby outlive it. The width of 400 is the one the
    // header measures are worked out from.
    explicit MiniViewPage(MiniViewFixture& panel, QSize size = QSize(400, 520)) {
        display.setReduceMotion(true);
        loadUi(u"meetingpanel/MeetingTranscriptMiniView.qml"_s,
               {{u"viewModel"_s, QVariant::fromValue(panel.view.get())}}, size);
    }
    // Absent and hidden alike count as not shown.
    QQuickItem* find(const QString& name) const { return root() ? root()->findChild<QQuickItem*>(name) : nullptr; }
    bool shows(const QString& name) const {
        QQuickItem* found = find(name);
        return found && found->isVisible();
    }
};

TEST(MeetingTranscriptMiniViewPage, showsTheSectionsOfEachPhase) {
    struct Case {
        const char* phase;
        bool recording;
        bool stopRunning;
        bool markers;
        // These five are filled by position in the table below, so their order must match it:
        // recording group, frozen duration, header stop, marker controls, markers row.
        bool group, frozen, headerStop, controls, markersRow;
    };
    const Case cases[] = {
        {"recording", true, false, false, true, false, true, true, false},
        {"recording with markers", true, false, true, true, false, true, true, true},
        {"finishing", false, true, false, false, true, false, false, false},
        {"stopped with markers", false, false, true, false, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        MiniViewFixture panel(42);
        if (c.markers)
            panel.transcript->addMarker(std::nullopt, 12, QDateTime::currentDateTimeUtc());
        panel.live->publishChange();
        // The stop state is set before the recording ends. In the reverse order the finishing case
        // would find no running stop and show the stopped sections.
        panel.stopRunning = c.stopRunning;
        panel.setRecording(c.recording);
        MiniViewPage page(panel);
        EXPECT_EQ(page.shows(u"meetingPanelRecordingGroup"_s), c.group);
        EXPECT_EQ(page.shows(u"meetingPanelFrozenDuration"_s), c.frozen);
        EXPECT_EQ(page.shows(u"livePanelHeaderStopButton"_s), c.headerStop);
        EXPECT_EQ(page.shows(u"meetingMarkerControls"_s), c.controls);
        EXPECT_EQ(page.shows(u"meetingMarkerControlsHairline"_s), c.controls);
        EXPECT_EQ(page.shows(u"meetingMarkersRow"_s), c.markersRow);
        EXPECT_EQ(page.shows(u"meetingMarkersHairline"_s), c.markersRow);
        // The capture status and the transcript stay in each of the phases; the rest of the panel
        // comes and goes around them.
        EXPECT_TRUE(page.shows(u"meetingCaptureStatusSection"_s));
        EXPECT_TRUE(page.shows(u"meetingLiveTranscriptList"_s));
    }
}

TEST(MeetingTranscriptMiniViewPage, theHeaderIsTwentyTwoHighWithItsPaddingAndTheNameOnePlainLine) {
    MiniViewFixture panel;
    // The name contains tags and an image reference. As plain text it must appear literally, with
    // the tags as characters and nothing loaded, and it is long enough to be cut off on its single
    // line.
    panel.transcript->meetingName = u"<b>Quarterly</b> <img src=\"http://example.invalid/x.png\"> planning with the "
                                    u"whole extended leadership team and guests"_s;
    panel.live->publishChange();
    MiniViewPage page(panel);
    QQuickItem* header = page.item(u"meetingPanelHeader"_s);
    QQuickItem* row = page.item(u"meetingPanelHeaderRow"_s);
    QQuickItem* name = page.item(u"meetingPanelName"_s);
    ASSERT_TRUE(header && row && name);
    // The height is 8 + 22 + 8, so 38: the row and its padding above and below. The row's width is
    // 400 less 14 in front and 10 behind, so 376.
    EXPECT_DOUBLE_EQ(header->height(), 38);
    EXPECT_DOUBLE_EQ(row->height(), 22);
    EXPECT_DOUBLE_EQ(row->x(), 14);
    EXPECT_DOUBLE_EQ(row->y(), 8);
    EXPECT_DOUBLE_EQ(row->width(), 400 - 14 - 10);
    EXPECT_EQ(name->property("text").toString(), panel.transcript->meetingName);
    EXPECT_EQ(name->property("textFormat").toInt(), Qt::PlainText);
    EXPECT_EQ(name->property("lineCount").toInt(), 1);
    EXPECT_TRUE(name->property("truncated").toBool());
}

TEST(MeetingTranscriptMiniViewPage, takesThePreviewListWhenAPreviewIsGivenEvenOverSegments) {
    // An empty preview is still a preview: having one at all decides the list, not its content.
    // The segment added next would otherwise be a reason to show the transcript.
    MiniViewFixture panel(0, MeetingLivePreviewDisplay{});
    panel.transcript->segments.append(segmentEnding(3));
    panel.live->publishChange();
    MiniViewPage page(panel);
    EXPECT_TRUE(page.shows(u"meetingLivePreviewList"_s));
    // The transcript list must not exist at all. A check with shows() would also accept one that
    // was created and merely hidden.
    EXPECT_EQ(page.find(u"meetingLiveTranscriptList"_s), nullptr);
}

// List delegates are visual children only: findChild does not see them.
QQuickItem* visualChild(QQuickItem* item, const QString& name) {
    // Null goes in and null comes out, so a lookup of the container can be nested in this call and
    // the result passed on to accessibleOf(), leaving one assertion at the end to catch a miss at
    // any step.
    if (!item)
        return nullptr;
    // The search goes depth first through the visual tree and returns the first match, which for
    // the chips is enough, as the test adds a single marker.
    for (QQuickItem* child : item->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem* found = visualChild(child, name))
            return found;
    }
    return nullptr;
}

QAccessibleInterface* accessibleOf(QQuickItem* item) {
    return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
}

TEST(MeetingTranscriptMiniViewPage, namesItsControlsForTheScreenReaderAndTabsThroughThemInOrder) {
    // 65 seconds plus the one tick below give 01:06. The tick comes before the page is made,
    // because the duration would still read 00:00 without it.
    MiniViewFixture panel(65);
    panel.transcript->addMarker(std::nullopt, 3600, QDateTime::currentDateTimeUtc());
    panel.live->publishChange();
    panel.clock.advance(1.0);
    MiniViewPage page(panel);

    QAccessibleInterface* group = accessibleOf(page.item(u"meetingPanelRecordingGroup"_s));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->text(QAccessible::Name), u"Recording..."_s);
    EXPECT_EQ(group->text(QAccessible::Description), u"01:06"_s);
    // The group is read as one element with its label as the name and the duration as the
    // description, so its inner texts must not show up as children.
    EXPECT_EQ(group->childCount(), 0);
    QAccessibleInterface* add = accessibleOf(page.item(u"meetingAddMarkerButton"_s));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->role(), QAccessible::Button);
    EXPECT_EQ(add->text(QAccessible::Name), MeetingMarkersTexts::kAddMarker.text());
    QAccessibleInterface* chip = accessibleOf(visualChild(page.item(u"meetingMarkerChips"_s), u"meetingMarkerChip"_s));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->text(QAccessible::Name), u"1:00:00"_s);
    EXPECT_EQ(accessibleOf(page.item(u"meetingMarkersTitle"_s))->text(QAccessible::Name),
              MeetingMarkersTexts::kTitle.text());

    // Tab from the header's stop: the list (whose menu copies the
    // transcript), the marker button, then the labelled stop.
    QQuickItem* headerStop = page.item(u"livePanelHeaderStopButton"_s);
    ASSERT_NE(headerStop, nullptr);
    // The focus chain is followed item by item without sending keys, so the order can be checked
    // without an active window.
    QQuickItem* next = headerStop->nextItemInFocusChain(true);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->objectName(), u"meetingLiveTranscriptListView"_s);
    next = next->nextItemInFocusChain(true);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->objectName(), u"meetingAddMarkerButton"_s);
    next = next->nextItemInFocusChain(true);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->objectName(), u"stopRecordingButton"_s);
}

TEST(MeetingTranscriptMiniViewPage, theButtonsAskTheCoordinatorAndSpaceAddsAMarker) {
    MiniViewFixture panel;
    MiniViewPage page(panel);
    // The stop callback of the fixture just counts and leaves the recording on. The second button
    // is therefore still there to be clicked, and both must reach the same callback.
    for (const QString& name : {u"livePanelHeaderStopButton"_s, u"stopRecordingButton"_s}) {
        QQuickItem* button = page.item(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(page.view.get(), Qt::LeftButton, {},
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    }
    EXPECT_EQ(panel.stops, 2);
    QQuickItem* add = page.item(u"meetingAddMarkerButton"_s);
    ASSERT_NE(add, nullptr);
    // The button needs the focus for Space to press it. The marker is then added through the
    // callback, and the markers row appears because the transcript has one.
    add->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(page.view.get(), Qt::Key_Space);
    page.settle();
    EXPECT_EQ(panel.markerRequests, 1);
    EXPECT_TRUE(page.shows(u"meetingMarkersRow"_s));
    // The shortcut must add a marker like the button does, and the count in the row moves on to 2.
    QTest::keyClick(page.view.get(), Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    page.settle();
    EXPECT_EQ(panel.markerRequests, 2);
    EXPECT_EQ(page.item(u"meetingMarkerCount"_s)->property("text").toString(), u"2"_s);

    panel.setRecording(false);
    page.settle();
    EXPECT_FALSE(page.shows(u"meetingMarkerControls"_s));
    // With the recording over, the shortcut has to be dead along with the hidden button, so the
    // count of requests stays at 2. The markers already set remain on display.
    QTest::keyClick(page.view.get(), Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(panel.markerRequests, 2);
    EXPECT_TRUE(page.shows(u"meetingMarkersRow"_s));
}

} // namespace
