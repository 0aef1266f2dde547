// The capsule's and the manual start's models over a scripted context: when
// each entry is offered, what a click starts, and what is only logged.
#include "fakes/ui/FakeMeetingEntryContext.h"
#include "support/LogCapture.h"
#include "ui/design/LocalizedTextExpectations.h"
#include "ui/meetingentry/MeetingEntryTexts.h"
#include "support/PrintTo.h"
#include "ui/meetingentry/MeetingEntryModel.h"
#include "ui/meetingentry/MeetingManualStartModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Zoom's meeting is seen, the model is loaded and nothing else records.
struct EntryModels {
    explicit EntryModels(bool supportsMeetingRecording = true) : context(supportsMeetingRecording) {}
    // Works before or after attach(). With attached models the first call changes nothing visible,
    // since a loaded model without a meeting offers no capsule; the detection that follows is what
    // shows it.
    void readyWithMeeting(MeetingApp app) {
        context.setModelLoaded(true);
        context.setDetectionState(MeetingDetectionState::meetingActive(app));
    }
    // Kept apart from construction so that a test can look at the models before they listen, or
    // attach them twice.
    void attach() {
        capsule.attach();
        manual.attach();
    }

    // Declared before the two models because both are built from a reference to it; members are
    // destroyed in reverse, so it also outlives them.
    FakeMeetingEntryContext context;
    MeetingEntryModel capsule{context};
    MeetingManualStartModel manual{context};
};

TEST(MeetingEntryModel, showsWhileAKnownMeetingIsSeenAndHidesWithoutModelOrDuringANoteRecording) {
    EntryModels models;
    models.attach();
    // Created after attach(), so it counts only the changes the test makes from here on.
    QSignalSpy visibility(&models.capsule, &MeetingEntryModel::isVisibleChanged);
    models.readyWithMeeting(MeetingApp::zoom);
    EXPECT_TRUE(models.capsule.isVisible());
    // Two context changes but one signal: loading the model leaves the capsule hidden, and only
    // the detection flips it.
    EXPECT_EQ(visibility.count(), 1);
    // A change of something else announces nothing.
    models.context.setMeetingRecording(false);
    EXPECT_EQ(visibility.count(), 1);

    models.context.setModelLoaded(false);
    EXPECT_FALSE(models.capsule.isVisible());
    models.context.setModelLoaded(true);
    EXPECT_TRUE(models.capsule.isVisible());
    models.context.setAppRecording(true);
    EXPECT_FALSE(models.capsule.isVisible());
    EXPECT_FALSE(models.manual.canStart());
    models.context.setAppRecording(false);
    models.context.setMeetingRecording(true);
    EXPECT_FALSE(models.capsule.isVisible());
    // The signals so far: shown for Zoom (1), model unloaded (2), loaded again (3), app recording
    // (4), app recording over (5), meeting recording (6). Ending the app recording before the
    // meeting recording begins is what makes the last two separate changes.
    EXPECT_EQ(visibility.count(), 6);
}

TEST(MeetingEntryModel, anOtherDetectionKeepsTheCapsuleHiddenAndAManualStartRecordsAnUnnamedMeeting) {
    EntryModels models;
    models.attach();
    // An active detection is not enough for the capsule, which needs one of the named apps. The
    // manual start does not depend on that and stays usable.
    models.readyWithMeeting(MeetingApp::other);
    EXPECT_FALSE(models.capsule.isVisible());
    EXPECT_TRUE(models.manual.isAvailable());
    EXPECT_TRUE(models.manual.canStart());

    models.manual.start();
    // No prompt is closed for an unnamed meeting; the name replaces whatever
    // the generic detection called it.
    EXPECT_EQ(models.context.calls, (QStringList{u"prepareUnnamed(Meeting)"_s, u"start(other)"_s}));
}

TEST(MeetingEntryModel, aManualStartDuringAKnownMeetingRecordsThatMeetingAfterClosingThePrompt) {
    EntryModels models;
    models.attach();
    models.readyWithMeeting(MeetingApp::googleMeet);
    models.manual.start();
    // The list is compared in order: the prompt has to go before the recording starts. There is no
    // prepareUnnamed here, because the detected app already names the meeting.
    EXPECT_EQ(models.context.calls, (QStringList{u"hidePrompt"_s, u"start(googleMeet)"_s}));
}

TEST(MeetingEntryModel, aCapsuleClickStartsTheDetectedAppAndNamesItInTheLog) {
    struct Case {
        MeetingApp app;
        QString line;
    };
    // The log carries the display name while the context receives the raw one: for googleMeet the
    // line ends in "Google Meet" and the call reads start(googleMeet).
    const Case cases[] = {
        {MeetingApp::zoom, u"[MeetingEntry] start from main window app=Zoom"_s},
        {MeetingApp::teams, u"[MeetingEntry] start from main window app=Microsoft Teams"_s},
        {MeetingApp::googleMeet, u"[MeetingEntry] start from main window app=Google Meet"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawText(c.app).toStdString());
        // Fresh models for each app, so that calls holds just this round's two entries.
        EntryModels models;
        models.attach();
        models.readyWithMeeting(c.app);
        // Opened after the setup, right before the click, because the log is compared as a whole
        // and must hold the click's line alone.
        LogCapture log;
        models.capsule.start();
        EXPECT_EQ(log.lines(), QStringList{c.line});
        EXPECT_EQ(models.context.calls, (QStringList{u"hidePrompt"_s, u"start("_s + rawText(c.app) + u")"_s}));
    }
}

TEST(MeetingEntryModel, aClickAfterTheDetectionEndedIsLoggedAsIgnored) {
    EntryModels models;
    models.attach();
    models.readyWithMeeting(MeetingApp::teams);
    models.context.setDetectionState(MeetingDetectionState::monitoring());
    EXPECT_FALSE(models.capsule.isVisible());
    LogCapture log;
    // Called directly although the capsule is hidden, as a click can arrive just after the
    // detection ended. start() therefore has to check the detection itself and not rely on
    // visibility.
    models.capsule.start();
    EXPECT_EQ(log.lines(), QStringList{u"[MeetingEntry] click ignored: no known meeting app detected any more "
                                       "(state=monitoring)"_s});
    models.context.setDetectionState(MeetingDetectionState::meetingActive(MeetingApp::other));
    models.capsule.start();
    // Looks for the line among others, since the capture still holds the one from the first
    // ignored click.
    EXPECT_TRUE(log.contains(u"[MeetingEntry] click ignored: no known meeting app detected any more "
                             "(state=meetingActive(other))"_s));
    EXPECT_TRUE(models.context.calls.isEmpty());
}

TEST(MeetingEntryModel, beforeItIsAttachedNothingShowsAndAClickFindsNoMeeting) {
    EntryModels models;
    // The context has all that an offer needs, so the missing attach() is the only thing that
    // keeps the entries back.
    models.readyWithMeeting(MeetingApp::zoom);
    EXPECT_FALSE(models.capsule.isVisible());
    EXPECT_FALSE(models.manual.isAvailable());
    EXPECT_FALSE(models.manual.canStart());
    LogCapture log;
    models.capsule.start();
    models.manual.start();
    // The context already reports Zoom, yet the line says idle: a click is judged by the state the
    // model has taken over, and before attach() it has taken over none.
    EXPECT_TRUE(log.contains(u"[MeetingEntry] click ignored: no known meeting app detected any more (state=idle)"_s));
    EXPECT_EQ(log.countStartingWith(u"[MeetingManualStart] click ignored"_s), 1);
    EXPECT_TRUE(models.context.calls.isEmpty());
}

// Starts and stops in flight hide the capsule and disable the manual entries;
// overlapping stops keep them so until the last has ended.
TEST(MeetingEntryModel, startsAndStopsInFlightHideAndDisableTheEntriesUntilTheLastEnds) {
    EntryModels models;
    models.attach();
    models.readyWithMeeting(MeetingApp::zoom);
    QSignalSpy canStart(&models.manual, &MeetingManualStartModel::canStartChanged);

    models.context.activity.beginStart();
    EXPECT_FALSE(models.capsule.isVisible());
    EXPECT_FALSE(models.manual.canStart());
    // Being available and being able to start are separate: work in flight disables the manual
    // entries but does not withdraw them.
    EXPECT_TRUE(models.manual.isAvailable());
    models.context.activity.endStart();
    EXPECT_TRUE(models.capsule.isVisible());
    EXPECT_TRUE(models.manual.canStart());

    // Two stops begin and one ends, so one is still running. A plain flag cleared by the first end
    // would bring the entries back too early.
    models.context.activity.beginStop();
    models.context.activity.beginStop();
    models.context.activity.endStop();
    EXPECT_FALSE(models.capsule.isVisible());
    EXPECT_FALSE(models.manual.canStart());
    LogCapture log;
    models.manual.start();
    EXPECT_TRUE(log.contains(
        u"[MeetingManualStart] click ignored: a meeting recording cannot start now (available=true canStart=false)"_s));
    EXPECT_TRUE(models.context.calls.isEmpty());

    models.context.activity.endStop();
    EXPECT_TRUE(models.capsule.isVisible());
    EXPECT_TRUE(models.manual.canStart());
    // Off at beginStart (1), on at endStart (2), off at the first beginStop (3), on at the last
    // endStop (4). The second beginStop and the first endStop change nothing and send no signal.
    EXPECT_EQ(canStart.count(), 4);
    // An end without a beginning leaves the entries as they are.
    models.context.activity.endStart();
    EXPECT_TRUE(models.manual.canStart());
    EXPECT_EQ(canStart.count(), 4);
}

TEST(MeetingEntryModel, withoutMeetingRecordingTheEntriesAreNeverOfferedAndTheCapsuleSaysSoOnce) {
    EntryModels models(/*supportsMeetingRecording=*/false);
    // Has to exist before attach(), which is when the capsule reports that it is off. The exact
    // comparison below also proves that the second attach() does not repeat the line.
    LogCapture log;
    models.attach();
    models.attach();
    models.readyWithMeeting(MeetingApp::zoom);
    EXPECT_EQ(log.lines(), QStringList{u"[MeetingEntry] main-window entry off: meeting recording needs macOS 14.4"_s});
    EXPECT_FALSE(models.capsule.isVisible());
    EXPECT_FALSE(models.manual.isAvailable());
    EXPECT_FALSE(models.manual.canStart());
    // Calling start() past the hidden entries must not reach the context either.
    models.capsule.start();
    models.manual.start();
    EXPECT_TRUE(models.context.calls.isEmpty());
}

TEST(MeetingEntryModel, aSecondAttachSubscribesNoMore) {
    EntryModels models;
    models.attach();
    const int once = models.context.changedConnections;
    // One subscription for each of the two models.
    EXPECT_EQ(once, 2);
    models.attach();
    EXPECT_EQ(models.context.changedConnections, once);
    // A model that is gone no longer listens.
    {
        MeetingEntryModel another(models.context);
        another.attach();
        // The third model takes the count from 2 to 3, and its destruction at the end of the block
        // must bring it back to 2. A connection left behind would call into a destroyed model.
        EXPECT_EQ(models.context.changedConnections, once + 1);
    }
    EXPECT_EQ(models.context.changedConnections, once);
    models.readyWithMeeting(MeetingApp::zoom);
    EXPECT_TRUE(models.capsule.isVisible());
}

TEST(MeetingEntryTexts, everyEntryReadsStartMeetingRecordingAndAnUnnamedMeetingIsAMeeting) {
    expectEnglishFor({MeetingEntryTexts::kStartMeetingRecording, MeetingEntryTexts::kUnnamedMeeting});
    // The wording is spelled out rather than compared with the constant, so a changed text fails
    // here. Both entries have to read alike.
    EXPECT_EQ(MeetingEntryModel::text(), u"Start Meeting Recording"_s);
    EXPECT_EQ(MeetingManualStartModel::text(), u"Start Meeting Recording"_s);
    // This is the name that an unnamed start hands to prepareUnnamed.
    EXPECT_EQ(MeetingEntryTexts::kUnnamedMeeting.text(), u"Meeting"_s);
}

} // namespace
