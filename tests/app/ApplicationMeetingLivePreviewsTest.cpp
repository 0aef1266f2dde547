// The live preview of a meeting as the program makes it: a controller over
// the app-wide state as its engine, pausing while the system saves power;
// the capture's delivery threads feeding its tap on a private PulseAudio
// daemon; and a meeting on a Parakeet backend, which this build can
// neither store nor transcribe, failing its start without harm.

#include "app/ApplicationMeetingLivePreviews.h"
#include "app/ApplicationMeetings.h"

#include "app/ApplicationServices.h"
#include "app/VirevidCppDemoApp.h"
#include "app/quit/QuitController.h"
#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeLowPowerMode.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "meeting/ScreenRecordingPermissionCache.h"
#include "meeting/capture/MeetingCaptureManager.h"
#include "meeting/coordinator/MeetingCoordinator.h"
#include "meeting/detection/MeetingStartStopActivity.h"
#include "meeting/store/MeetingTranscriptStorage.h"
#include "state/VirevidState.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/PrivateHomeEnvironment.h"
#include "support/PrivatePulseAudio.h"
#include "support/PulseDefaultSink.h"
#include "support/PulsePipeSource.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "voicetyping/MeetingLivePreviewController.h"
#include "voicetyping/MeetingLivePreviewTap.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

using namespace Qt::Literals::StringLiterals;

// Named as well: the test files are compiled in batches.
namespace app_meeting_live_previews_test {
namespace {

constexpr int kRate = 16'000;

MeetingLivePreviewController::Configuration meetingConfiguration() {
    MeetingLivePreviewController::Configuration configuration;
    configuration.tickSeconds = 2.0;
    configuration.backlogCapSamples = 960'000;
    configuration.maxConsecutiveFailures = 3;
    configuration.callTimeoutSeconds = 10.0;
    configuration.microphoneSpeechEvidence = true;
    configuration.keepsTextAtStop = true;
    return configuration;
}

// The composed program on a private sound server, its state made.
struct ProgramScene {
    ProgramScene() {
        ScreenRecordingPermissionCache::shared().resetForTesting();
        services = ApplicationServices::createForLinux(std::make_unique<FakeSettingsStore>(),
                                                       QCoreApplication::applicationFilePath());
        app = std::make_unique<VirevidCppDemoApp>(*services, nullptr, /*hostedByTestRunner=*/true, 0.0);
    }
    ~ProgramScene() {
        app.reset();
        services.reset();
    }
    VirevidState& state() { return app->state(); }
    ApplicationMeetings& meetings() { return *services->meetingCoordination; }

    PrivatePulseAudio daemon{{u"module-null-sink sink_name=speakers"_s}};
    TempDir home;
    PrivateHomeEnvironment environment{home.path(), daemon.server()};
    std::unique_ptr<ApplicationServices> services;
    std::unique_ptr<VirevidCppDemoApp> app;
};

// What the capture handed its owner per track, in order.
class DeliveredSamples {
public:
    void add(MeetingAudioStream stream, const std::vector<float>& samples) {
        std::lock_guard guard(m_lock);
        std::vector<float>& track = m_tracks[stream == MeetingAudioStream::microphone ? 1 : 0];
        track.insert(track.end(), samples.begin(), samples.end());
    }
    std::vector<float> of(MeetingAudioStream stream) const {
        std::lock_guard guard(m_lock);
        return m_tracks[stream == MeetingAudioStream::microphone ? 1 : 0];
    }
    qint64 count(MeetingAudioStream stream) const {
        std::lock_guard guard(m_lock);
        return qint64(m_tracks[stream == MeetingAudioStream::microphone ? 1 : 0].size());
    }

private:
    mutable std::mutex m_lock;
    std::vector<float> m_tracks[2];
};

} // namespace

// The factory's previews read the state through the one engine it keeps:
// none before a state, then its backend status, the low-power pause, and
// "engine gone" once the state went. Thermal state never pauses them.
TEST(ApplicationMeetingLivePreviews, previewsRunOverTheAttachedStateAndPauseForLowPower) {
    FakeClock clock;
    const auto lowPower = std::make_shared<FakeLowPowerMode>();
    ApplicationMeetingLivePreviews previews(clock, clock, lowPower);
    const auto always = [] { return true; };
    EXPECT_EQ(previews.make(true, meetingConfiguration(), always, always), nullptr);

    ProgramScene program;
    program.state().setActiveBackend(u"parakeet"_s);
    previews.attachState(&program.state());
    const std::shared_ptr<MeetingLivePreviewController> alone = previews.make(false, meetingConfiguration(), always, always);
    ASSERT_NE(alone, nullptr);
    EXPECT_FALSE(alone->board().labelsSpeakers());
    const std::shared_ptr<MeetingLivePreviewController> preview = previews.make(true, meetingConfiguration(), always, always);
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->board().labelsSpeakers());
    EXPECT_EQ(preview->configuration(), meetingConfiguration());
    preview->log = [](const QString&) {};
    preview->start(false);

    // No Parakeet model here: the round only skips.
    runTask(preview->tick());
    EXPECT_EQ(preview->stats().skippedRounds, 1);
    EXPECT_FALSE(preview->pauseReason().has_value());
    lowPower->enabled = true;
    runTask(preview->tick());
    EXPECT_EQ(preview->pauseReason(), u"low power mode"_s);
    lowPower->enabled = false;
    runTask(preview->tick());
    EXPECT_FALSE(preview->pauseReason().has_value());
    EXPECT_EQ(preview->stats().skippedRounds, 2);
    EXPECT_FALSE(preview->disabledReason().has_value());

    program.app.reset();
    runTask(preview->tick());
    EXPECT_EQ(preview->disabledReason(), u"engine gone"_s);
    preview->stop(u"meeting stop"_s);
    alone->stop(u"meeting stop"_s);
}

// The capture's two delivery threads feed the preview's tap while the
// coordinator's hook routes them; what the tap drains per track is every
// sample delivered, at the positions they were delivered at.
TEST(ApplicationMeetingLivePreviews, theCaptureFeedsThePreviewsTapWithEverySampleAtItsPosition) {
    ProgramScene program;
    PulsePipeSource microphone(program.daemon, {.name = u"voice"_s, .rate = kRate, .tone = true});
    program.daemon.pactl({u"set-default-source"_s, u"voice"_s});
    program.state().setActiveBackend(u"parakeet"_s);
    ASSERT_TRUE(waitForDefaultSink(*program.services->audioDevices, u"speakers"_s));
    const std::shared_ptr<MeetingLivePreviewController> preview = program.meetings().livePreviews().make(
        true, meetingConfiguration(), [] { return true; }, [] { return true; });
    ASSERT_NE(preview, nullptr);
    preview->log = [](const QString&) {};
    preview->start(false);

    MeetingCaptureManager& manager = program.meetings().captureManager();
    DeliveredSamples delivered;
    const std::shared_ptr<MeetingLivePreviewTap> tap = preview->tap();
    manager.onSystemAudioSamples = [&delivered, tap](const std::vector<float>& samples) {
        delivered.add(MeetingAudioStream::system, samples);
        tap->append(samples, MeetingAudioStream::system);
    };
    manager.onMicAudioSamples = [&delivered, tap](const std::vector<float>& samples) {
        delivered.add(MeetingAudioStream::microphone, samples);
        tap->append(samples, MeetingAudioStream::microphone);
    };
    TempDir session;
    runTask(manager.startCapture(u"us.zoom.xos"_s, true, MeetingAudioHostKind::app,
                                 {session.file(u"system.m4a"_s), session.file(u"mic.wav"_s)}));
    ASSERT_FALSE(manager.systemAudioUnavailable());
    ASSERT_FALSE(manager.microphoneUnavailable());

    // Drained while the capture runs, and again after it stopped: the two
    // pieces join without a gap.
    std::vector<float> drained[2];
    qint64 next[2] = {0, 0};
    const auto drainInto = [&](MeetingAudioStream stream) {
        const int at = stream == MeetingAudioStream::microphone ? 1 : 0;
        MeetingLivePreviewTap::Drained piece = tap->drain(stream);
        EXPECT_EQ(piece.start, next[at]);
        next[at] = piece.start + qint64(piece.samples.size());
        drained[at].insert(drained[at].end(), piece.samples.begin(), piece.samples.end());
    };
    ASSERT_TRUE(spinUntil([&] {
        return delivered.count(MeetingAudioStream::system) > kRate / 2 &&
               delivered.count(MeetingAudioStream::microphone) > kRate / 2;
    }));
    drainInto(MeetingAudioStream::system);
    drainInto(MeetingAudioStream::microphone);
    ASSERT_TRUE(spinUntil([&] {
        return delivered.count(MeetingAudioStream::system) > kRate && delivered.count(MeetingAudioStream::microphone) > kRate;
    }));
    runTask(manager.stopCapture());
    manager.onSystemAudioSamples = {};
    manager.onMicAudioSamples = {};
    drainInto(MeetingAudioStream::system);
    drainInto(MeetingAudioStream::microphone);

    EXPECT_EQ(drained[0], delivered.of(MeetingAudioStream::system));
    EXPECT_EQ(drained[1], delivered.of(MeetingAudioStream::microphone));
    // The microphone heard the tone, not the system side's silence.
    EXPECT_NE(drained[0], drained[1]);
    preview->stop(u"meeting stop"_s);
}

// This build has neither a meeting store nor a Parakeet runtime: a meeting
// on Parakeet fails its start for want of a session folder, before any
// preview, and leaves none behind.
TEST(ApplicationMeetingLivePreviews, aParakeetMeetingThatCannotStartLeavesNoPreview) {
    ProgramScene program;
    program.state().completeInitialization();
    program.state().setActiveBackend(u"parakeet"_s);
    MeetingCoordinator& coordinator = program.meetings().coordinator();
    // A file where the meetings folder belongs: the store can make no session
    // folder, so the start fails before the capture runs.
    const std::optional<QString> meetings = program.services->meetingStore->meetingsDirectory();
    ASSERT_TRUE(meetings);
    ASSERT_TRUE(QDir().rmdir(*meetings));
    QFile blocker(*meetings);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LogCapture log;
    coordinator.startMeeting(MeetingApp::zoom, false);
    ASSERT_TRUE(spinUntil([&] {
        return !coordinator.isStartingMeeting() && coordinator.startStopActivity().starts() == 0 &&
               log.contains(u"[MeetingCoordinator] ScreenCaptureKit capture failed: audio_file_creation_failed"_s);
    })) << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(coordinator.livePreview(), nullptr);
    EXPECT_FALSE(coordinator.isRecording());
    EXPECT_EQ(program.app->quit().evaluateQuitDecision(), QuitWhileRecordingDecision::allow);
}

} // namespace app_meeting_live_previews_test
