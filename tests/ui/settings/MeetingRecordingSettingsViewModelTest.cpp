#include "ui/settings/MeetingRecordingSettingsViewModel.h"

#include "SettingsPageFixture.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/screencapture/SoundServerScreenCaptureAccess.h"
#include "support/LogCapture.h"
#include "support/PrivatePulseAudio.h"
#include "support/SpinUntil.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Access = ScreenRecordingAccessState;

const QString kNotGrantedLine = u"[MeetingRecordingSettings] Screen recording permission not granted"_s;

// The section over the page's fixture; the meeting settings are made when
// the section is, so a test seeds the store before.
struct MeetingSection {
    MeetingSection() = default;
    explicit MeetingSection(bool detectionOn) {
        page.harness.settings.seed(u"meetingRecording.isEnabled"_s, detectionOn);
    }
    MeetingRecordingSettingsViewModel& make() {
        model = std::make_unique<MeetingRecordingSettingsViewModel>(page.services());
        return *model;
    }
    StoredMeetingRecordingSettings& settings() { return *page.meeting.settings; }
    FakeScreenCaptureAccess& capture() { return page.meeting.screenCapture; }
    HeldScreenRecordingAccessResolver& resolver() { return page.meeting.screenRecordingAccess; }
    std::optional<QString> stored(const QString& key) const { return page.harness.settings.stringValue(key); }

    SettingsPageFixture page;
    std::unique_ptr<MeetingRecordingSettingsViewModel> model;
};

} // namespace

// What the row shows after a re-check: a process the system already allows
// is granted without asking the resolution; otherwise the resolution's state
// stands, asked with the row's reason.
TEST(MeetingRecordingSettingsViewModel, theRowShowsWhatTheRecheckFinds) {
    struct Case {
        const char* name;
        bool allowed;
        Access resolved;
        Access shown;
        QString status;
        int resolutions;
    };
    const Case cases[] = {
        {"allowed now", true, Access::notGranted, Access::granted, u"System audio available"_s, 0},
        {"granted, restart pending", false, Access::needsRestart, Access::needsRestart,
         u"Turns on after Murmurscribe restarts"_s, 1},
        {"missing", false, Access::notGranted, Access::notGranted, u"Required for audio capture"_s, 1},
        {"granted by the fresh read", false, Access::granted, Access::granted, u"System audio available"_s, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingSection s;
        s.capture().allowed = c.allowed;
        s.resolver().answer = {c.resolved, false, false};
        MeetingRecordingSettingsViewModel& model = s.make();
        model.appeared();
        EXPECT_EQ(model.permissionAccess(), c.shown);
        EXPECT_EQ(model.permissionStatusText(), c.status);
        EXPECT_EQ(model.permissionGranted(), c.shown == Access::granted);
        EXPECT_EQ(model.permissionNeedsRestart(), c.shown == Access::needsRestart);
        EXPECT_EQ(s.resolver().reasons.size(), c.resolutions);
        if (c.resolutions > 0) {
            EXPECT_EQ(s.resolver().reasons.front(), u"settings_row"_s);
        }
        // Nothing but Grant shows what to do.
        EXPECT_TRUE(model.permissionInstruction().isEmpty());
    }
}

// Which occasions re-check and which of them log the missing permission:
// appearing and turning detection on log, coming back to the program does
// not, and turning detection off looks at nothing.
TEST(MeetingRecordingSettingsViewModel, eachOccasionRechecksAndLogsAsItShould) {
    struct Case {
        const char* name;
        bool detectionOnBefore;
        void (*occasion)(MeetingRecordingSettingsViewModel&);
        int resolutions;
        bool logs;
    };
    const Case cases[] = {
        {"appears", false, [](MeetingRecordingSettingsViewModel& m) { m.appeared(); }, 1, true},
        {"becomes active", false, [](MeetingRecordingSettingsViewModel& m) { m.applicationDidBecomeActive(); }, 1,
         false},
        {"detection turned on", false, [](MeetingRecordingSettingsViewModel& m) { m.setIsEnabled(true); }, 1, true},
        {"detection turned off", true, [](MeetingRecordingSettingsViewModel& m) { m.setIsEnabled(false); }, 0,
         false},
        {"detection set on again", true, [](MeetingRecordingSettingsViewModel& m) { m.setIsEnabled(true); }, 0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingSection s(c.detectionOnBefore);
        s.resolver().answer = {Access::needsRestart, false, false};
        MeetingRecordingSettingsViewModel& model = s.make();
        EXPECT_EQ(model.permissionAccess(), Access::notGranted);
        LogCapture log;
        c.occasion(model);
        EXPECT_EQ(s.resolver().reasons.size(), c.resolutions);
        EXPECT_EQ(log.contains(kNotGrantedLine), c.logs);
        EXPECT_EQ(model.permissionAccess(), c.resolutions > 0 ? Access::needsRestart : Access::notGranted);
    }
}

// A new section shows the permission missing until its first re-check has
// an answer; overlapping re-checks each write theirs, the last one stays.
TEST(MeetingRecordingSettingsViewModel, showsMissingUntilTheFirstRecheckAnswers) {
    MeetingSection s;
    s.resolver().answer = {Access::needsRestart, false, false};
    s.resolver().hold.arm();
    MeetingRecordingSettingsViewModel& model = s.make();
    QSignalSpy changes(&model, &MeetingRecordingSettingsViewModel::permissionAccessChanged);
    model.appeared();
    model.applicationDidBecomeActive();
    EXPECT_EQ(model.permissionStatusText(), u"Required for audio capture"_s);
    EXPECT_EQ(s.resolver().reasons.size(), 2);
    s.resolver().hold.release();
    ASSERT_TRUE(spinUntil([&] { return model.permissionNeedsRestart(); }));
    EXPECT_EQ(changes.count(), 1);

    // Allowed meanwhile: the next look needs no resolution at all.
    s.capture().allowed = true;
    model.applicationDidBecomeActive();
    EXPECT_TRUE(model.permissionGranted());
    EXPECT_EQ(s.resolver().reasons.size(), 2);
    EXPECT_EQ(changes.count(), 2);
}

// The auto-record switch reads on for "automatic" only; a stored "manual"
// reads off, and on then off again leaves "askFirst", never "manual".
TEST(MeetingRecordingSettingsViewModel, autoRecordIsOnForAutomaticOnlyAndOffMeansAskFirst) {
    struct Case {
        const char* name;
        std::optional<QString> stored;
        bool shown;
    };
    const Case cases[] = {
        {"manual", u"manual"_s, false},
        {"askFirst", u"askFirst"_s, false},
        {"automatic", u"automatic"_s, true},
        {"unknown text", u"Automatic"_s, false},
        {"nothing stored", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingSection s;
        // A build past the one-time reset keeps a stored automatic mode.
        s.page.harness.settings.seed(u"meetingAutoRecordReoptIn_1_5_7"_s, true);
        if (c.stored)
            s.page.harness.settings.seed(u"meetingRecording.recordingMode"_s, *c.stored);
        MeetingRecordingSettingsViewModel& model = s.make();
        EXPECT_EQ(model.autoRecordEnabled(), c.shown);
        QSignalSpy changes(&model, &MeetingRecordingSettingsViewModel::autoRecordEnabledChanged);

        model.setAutoRecordEnabled(true);
        EXPECT_TRUE(model.autoRecordEnabled());
        EXPECT_EQ(s.stored(u"meetingRecording.recordingMode"_s), u"automatic"_s);
        EXPECT_EQ(s.settings().recordingMode(), MeetingRecordingMode::automatic);
        model.setAutoRecordEnabled(false);
        EXPECT_FALSE(model.autoRecordEnabled());
        EXPECT_EQ(s.stored(u"meetingRecording.recordingMode"_s), u"askFirst"_s);
        EXPECT_EQ(changes.count(), c.shown ? 1 : 2);
    }
}

// Every other switch writes its flag into the one settings object, which
// stores it at once; a second host's section over it shows each change.
TEST(MeetingRecordingSettingsViewModel, eachSwitchStoresItsFlagAndBothHostsShowIt) {
    using Model = MeetingRecordingSettingsViewModel;
    struct Case {
        QString key;
        bool (Model::*shown)() const;
        void (Model::*flip)(bool);
        void (Model::*changed)();
        bool initially;
    };
    const Case cases[] = {
        {u"meetingRecording.isEnabled"_s, &Model::isEnabled, &Model::setIsEnabled, &Model::isEnabledChanged, true},
        {u"meetingRecording.showLiveTranscriptPanel"_s, &Model::showLiveTranscriptPanel,
         &Model::setShowLiveTranscriptPanel, &Model::showLiveTranscriptPanelChanged, true},
        {u"meetingRecording.hideRecordingIndicator"_s, &Model::hideRecordingIndicator, &Model::setHideRecordingIndicator,
         &Model::hideRecordingIndicatorChanged, false},
        {u"meetingRecording.detectZoom"_s, &Model::detectZoom, &Model::setDetectZoom, &Model::detectZoomChanged, true},
        {u"meetingRecording.detectTeams"_s, &Model::detectTeams, &Model::setDetectTeams, &Model::detectTeamsChanged,
         true},
        {u"meetingRecording.detectGoogleMeet"_s, &Model::detectGoogleMeet, &Model::setDetectGoogleMeet,
         &Model::detectGoogleMeetChanged, true},
        {u"meetingRecording.detectGenericMicUsage"_s, &Model::detectGenericMicUsage, &Model::setDetectGenericMicUsage,
         &Model::detectGenericMicUsageChanged, false},
        {u"meetingRecording.detectAnyMicUsage"_s, &Model::detectAnyMicUsage, &Model::setDetectAnyMicUsage,
         &Model::detectAnyMicUsageChanged, false},
        {u"meetingRecording.detectVideoSites"_s, &Model::detectVideoSites, &Model::setDetectVideoSites,
         &Model::detectVideoSitesChanged, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        // A user who has not finished the onboarding has detection on.
        MeetingSection s;
        Model& model = s.make();
        Model otherHost(s.page.services());
        EXPECT_EQ((model.*c.shown)(), c.initially);
        QSignalSpy otherShows(&otherHost, c.changed);
        for (const bool on : {!c.initially, !c.initially, c.initially}) {
            (model.*c.flip)(on);
            EXPECT_EQ((otherHost.*c.shown)(), on);
            EXPECT_EQ(s.page.harness.settings.boolValue(c.key), on);
        }
        EXPECT_EQ(otherShows.count(), 2);
    }
}

// Two quick clicks on Grant make one request; the row takes its answer, the
// button is usable again, and where the system has no settings pane to open
// the row says what to do instead.
TEST(MeetingRecordingSettingsViewModel, twoGrantClicksMakeOneRequestAndAMissingAnswerShowsWhatToDo) {
    MeetingSection s;
    MeetingRecordingSettingsViewModel& model = s.make();
    s.resolver().answer = {Access::notGranted, false, true};
    s.resolver().hold.arm();
    QSignalSpy checking(&model, &MeetingRecordingSettingsViewModel::isCheckingGrantChanged);
    LogCapture log;

    model.requestGrant();
    model.requestGrant();
    EXPECT_TRUE(model.isCheckingGrant());
    ASSERT_TRUE(spinUntil([&] { return s.resolver().hold.isWaiting(); }));
    model.requestGrant();
    s.resolver().hold.release();
    ASSERT_TRUE(spinUntil([&] { return !model.isCheckingGrant(); }));
    EXPECT_EQ(s.resolver().reasons, QStringList{u"grant_button"_s});
    // Not even a second request that the settings' gate turns away.
    EXPECT_EQ(log.linesContainingAny({u"Screen Recording grant entry=grant_button"_s}).size(), 1);
    EXPECT_EQ(checking.count(), 2);
    EXPECT_EQ(model.permissionAccess(), Access::notGranted);
    EXPECT_FALSE(model.permissionInstruction().isEmpty());

    // The request goes on to the system after the answer, once.
    s.page.harness.clock.advance(500ms);
    ASSERT_TRUE(spinUntil([&] { return !s.settings().screenRecordingGrantGate().isRunning(); }));
    EXPECT_EQ(s.capture().requestCalls, 1);
    EXPECT_EQ(s.capture().settingsOpens, 1);

    // Allowed once the sound server is there: the hint goes with the warning.
    QSignalSpy instruction(&model, &MeetingRecordingSettingsViewModel::permissionInstructionChanged);
    s.capture().allowed = true;
    model.applicationDidBecomeActive();
    EXPECT_TRUE(model.permissionGranted());
    EXPECT_TRUE(model.permissionInstruction().isEmpty());
    EXPECT_EQ(instruction.count(), 1);
}

// A Grant while a request from elsewhere runs (the live panel's) starts no
// second one: the row takes the running request's state and is done.
TEST(MeetingRecordingSettingsViewModel, aGrantWhileAnotherRequestRunsTakesItsAnswer) {
    MeetingSection s;
    MeetingRecordingSettingsViewModel& model = s.make();
    s.resolver().answer = {Access::needsRestart, false, false};
    s.resolver().hold.arm();
    s.settings().requestScreenRecordingGrant(ScreenRecordingGrantEntry::livePanelOpenSettings, {});
    ASSERT_TRUE(spinUntil([&] { return s.resolver().hold.isWaiting(); }));

    model.requestGrant();
    s.resolver().hold.release();
    ASSERT_TRUE(spinUntil([&] { return !model.isCheckingGrant(); }));
    EXPECT_EQ(model.permissionAccess(), Access::needsRestart);
    EXPECT_TRUE(model.permissionInstruction().isEmpty());
    s.page.harness.clock.advance(500ms);
    ASSERT_TRUE(spinUntil([&] { return !s.settings().screenRecordingGrantGate().isRunning(); }));
    EXPECT_EQ(s.resolver().reasons, QStringList{u"live_panel_open_settings"_s});
    EXPECT_EQ(s.capture().settingsOpens, 1);
}

// Restart asks the state for the relaunch with the section's tag; refused,
// the row stays as it was.
TEST(MeetingRecordingSettingsViewModel, restartAsksForTheRelaunchAndARefusalChangesNothing) {
    MeetingSection s;
    s.resolver().answer = {Access::needsRestart, false, false};
    MeetingRecordingSettingsViewModel& model = s.make();
    model.appeared();
    QStringList tags;
    s.page.state->relaunchForScreenRecordingPermission = [&](const QString& tag) {
        tags.append(tag);
        return false;
    };
    model.restart();
    EXPECT_EQ(tags, QStringList{u"[ScreenRecording]"_s});
    EXPECT_TRUE(model.permissionNeedsRestart());
    EXPECT_FALSE(model.isCheckingGrant());

    // A build without the relaunch offers the button to no effect.
    s.page.state->relaunchForScreenRecordingPermission = {};
    model.restart();
    EXPECT_TRUE(model.permissionNeedsRestart());
}

// Against the real sound server: with no server the row reads the
// permission missing, as the program's own access resolution finds it;
// once a server with an output runs, coming back to the program reads it
// granted.
TEST(MeetingRecordingSettingsViewModel, readsMissingWithoutASoundServerAndGrantedOnceOneRuns) {
    constexpr PulseReconnectDelays kRetries{std::chrono::milliseconds(20), std::chrono::milliseconds(200)};
    PrivatePulseAudio daemon{{u"module-null-sink sink_name=speakers"_s}};
    daemon.kill();
    PulseAudioDevices devices(daemon.server(), kRetries);
    const SoundServerScreenCaptureAccess access(devices);
    ASSERT_FALSE(access.waitForSoundServer(std::chrono::milliseconds(200)));

    MeetingSection s;
    ProbingScreenRecordingAccessResolver resolution({access, s.page.harness.clock, {}, [] { return false; }});
    s.page.meeting.screenCaptureOverride = &access;
    s.page.meeting.screenRecordingAccessOverride = &resolution;
    MeetingRecordingSettingsViewModel& model = s.make();
    LogCapture log;
    model.appeared();
    EXPECT_TRUE(log.contains(kNotGrantedLine));
    EXPECT_FALSE(model.permissionGranted());
    EXPECT_EQ(model.permissionStatusText(), u"Required for audio capture"_s);

    daemon.start();
    ASSERT_TRUE(spinUntil([&] { return access.preflight(); }));
    EXPECT_FALSE(model.permissionGranted());
    model.applicationDidBecomeActive();
    EXPECT_TRUE(model.permissionGranted());
    EXPECT_EQ(model.permissionStatusText(), u"System audio available"_s);
}
