// The meeting capture as the program builds it: the real capture manager
// over the sound server's output, its restart controller and the FFmpeg
// mixer, given to the coordinator. On a private PulseAudio daemon whose null
// sink is the default output, speech played with paplay lands in the system
// track; a daemon killed and started again mid-meeting is a restart episode
// that recovers with a gap as long as the outage, and another default output
// is followed without one.

#include "app/ApplicationMeetings.h"

#include "app/ApplicationServices.h"
#include "audio/IdleSystemSleepHold.h"
#include "core/Clock.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "meeting/ScreenRecordingPermissionCache.h"
#include "meeting/capture/MeetingCaptureService.h"
#include "meeting/capture/MeetingMicrophoneStreamCapture.h"
#include "meeting/capture/MeetingTrackMixer.h"
#include "meeting/capture/SystemStreamRestartController.h"
#include "meeting/coordinator/MeetingCoordinator.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/screencapture/SoundServerScreenCaptureAccess.h"
#include "support/DecodedAudio.h"
#include "support/HangBound.h"
#include "support/LogCapture.h"
#include "support/Loudness.h"
#include "support/PrintTo.h"
#include "support/PrivateHomeEnvironment.h"
#include "support/PrivatePulseAudio.h"
#include "support/PulseClientProcess.h"
#include "support/PulseDefaultSink.h"
#include "support/RequiredTools.h"
#include "support/RunTask.h"
#include "support/SpeechClip.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "support/TransportGapsBetweenBuffers.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

// Named as well: the test files are compiled in batches.
namespace appmeetingcapture {
namespace {

constexpr int kRate = 16'000;
// The track against the monotonic span of its buffers: two windows and an
// AAC frame of slack.
constexpr double kClockTolerance = 0.05;

constexpr PulseReconnectDelays kQuickReconnects {std::chrono::milliseconds(20), std::chrono::milliseconds(200)};

double monotonicNow() {
    return SystemClock::shared().monotonicSeconds();
}

// What the capture handed its owner as system audio, 16 kHz mono.
class SampleRecord {
public:
    void attach(MeetingCaptureManager& manager) {
        manager.onSystemAudioSamples = [this](const std::vector<float>& samples) {
            std::lock_guard guard(m_lock);
            m_samples.insert(m_samples.end(), samples.begin(), samples.end());
        };
    }
    std::vector<float> samples() const {
        std::lock_guard guard(m_lock);
        return m_samples;
    }
    double seconds() const {
        std::lock_guard guard(m_lock);
        return double(m_samples.size()) / kRate;
    }

private:
    mutable std::mutex m_lock;
    std::vector<float> m_samples;
};

// One speech clip for the whole suite.
class SpeechClip {
public:
    static const QString& path() {
        static TempDir folder;
        static const QString made = [] {
            const QString file = folder.file(u"speech.wav"_s);
            return writeSpeechClip(file, u"one two three"_s) ? file : QString();
        }();
        return made;
    }
};

// Plays the clip to its end on `sink`; the monotonic time just before the
// player started.
double playSpeech(PrivatePulseAudio& daemon, const QString& sink) {
    const double launched = monotonicNow();
    QProcess player;
    startPaplay(player, daemon, sink, SpeechClip::path());
    EXPECT_TRUE(player.waitForFinished(kHangBoundMs));
    EXPECT_EQ(player.exitCode(), 0) << player.readAllStandardError().toStdString();
    return launched;
}

} // namespace

#define REQUIRE_SPEECH_TOOLS()                                                                                       \
    REQUIRE_TOOLS(u"espeak-ng"_s, u"paplay"_s, u"pulseaudio"_s, u"pactl"_s);                                         \
    ASSERT_FALSE(SpeechClip::path().isEmpty()) << "espeak-ng could not make the speech clip"

// The composed program's coordinator records through the real manager, and
// its finished tracks are mixed by the real mixer.
TEST(ApplicationMeetingCapture, theProgramRecordsBothSidesThroughItsRealManagerAndMixesThem) {
    REQUIRE_SPEECH_TOOLS();
    // A tone stands for the user's voice; the speech is the other side's.
    PrivatePulseAudio daemon{{u"module-null-sink sink_name=speakers"_s,
                              u"module-sine-source source_name=headset frequency=440"_s}};
    TempDir home;
    PrivateHomeEnvironment environment(home.path(), daemon.server());
    ScreenRecordingPermissionCache::shared().resetForTesting();
    std::unique_ptr<ApplicationServices> services = ApplicationServices::createForLinux(
        std::make_unique<FakeSettingsStore>(), QCoreApplication::applicationFilePath());
    ApplicationMeetings& meetings = *services->meetingCoordination;
    ASSERT_NE(dynamic_cast<MeetingCaptureService*>(&meetings.captureManager()), nullptr);
    ASSERT_NE(dynamic_cast<MeetingTrackMixer*>(&meetings.mixer()), nullptr);
    ASSERT_NE(dynamic_cast<MeetingMicrophoneStreamCapture*>(&meetings.microphoneCapture()), nullptr);
    ASSERT_TRUE(waitForDefaultSink(*services->audioDevices, u"speakers"_s));
    MeetingCoordinator& coordinator = meetings.coordinator();

    TempDir session;
    MeetingCaptureManager& manager = meetings.captureManager();
    SampleRecord record;
    record.attach(manager);
    runTask(manager.startCapture(u"us.zoom.xos"_s, true, MeetingAudioHostKind::app,
                                 {session.file(u"system.m4a"_s), session.file(u"mic.wav"_s)}));
    // The coordinator asks the very manager that records.
    EXPECT_TRUE(coordinator.isCapturing());
    EXPECT_FALSE(manager.systemAudioUnavailable());
    EXPECT_FALSE(manager.microphoneUnavailable());
    ASSERT_TRUE(spinUntil([&] { return record.seconds() > 0.5; }));
    const double startedAt = monotonicNow() - record.seconds();
    const double launched = playSpeech(daemon, u"speakers"_s) - startedAt;
    ASSERT_TRUE(spinUntil([&] {
        const std::vector<float> samples = record.samples();
        const std::optional<double> onset = Loudness(samples).onset();
        return onset && double(samples.size()) / kRate > *onset + 1.5;
    }));
    const MeetingCaptureStopResult result = runTask(manager.stopCapture());
    EXPECT_FALSE(coordinator.isCapturing());

    EXPECT_EQ(result.systemURL, session.file(u"system.m4a"_s));
    EXPECT_TRUE(result.systemTrackFinalized);
    // The near side is the tone, the whole meeting long.
    ASSERT_EQ(result.micURL, session.file(u"mic.wav"_s));
    const std::vector<float> microphone = decodeAt16k(*result.micURL).samples;
    EXPECT_GT(Loudness(microphone).loudest(0.1, double(microphone.size()) / kRate - 0.1), 0.1f);
    EXPECT_TRUE(result.trackReceipts.microphone && result.trackReceipts.microphone->everAudible);
    const std::vector<float> track = decodeAt16k(result.systemURL).samples;
    const std::optional<double> onset = Loudness(track).onset();
    ASSERT_TRUE(onset.has_value());
    // Quiet until the player started (the stamp estimate of the start is
    // good to a few windows), speech after.
    EXPECT_GT(*onset, launched - 0.1);
    EXPECT_LT(Loudness(track).loudest(0, launched - 0.1), Loudness::kSilenceLevel);
    const MeetingTrackTransportReceipt& transport = result.trackReceipts.system.transport;
    ASSERT_TRUE(transport.firstCallbackOffsetSeconds && transport.lastCallbackEndOffsetSeconds);
    EXPECT_NEAR(double(track.size()) / kRate,
                *transport.lastCallbackEndOffsetSeconds - *transport.firstCallbackOffsetSeconds, kClockTolerance);
    EXPECT_TRUE(result.trackReceipts.system.everAudible);

    // The microphone's side of a finished meeting, 0.25 s late: the clip itself.
    ASSERT_TRUE(QFile::remove(session.file(u"mic.wav"_s)));
    ASSERT_TRUE(QFile::copy(SpeechClip::path(), session.file(u"mic.wav"_s)));
    runTask(meetings.mixer().mixTracks(session.path(), 0.25));
    const QString combinedPath = session.file(u"combined.m4a"_s);
    ASSERT_TRUE(QFileInfo::exists(combinedPath));
    const std::vector<float> combined = decodeAt16k(combinedPath).samples;
    EXPECT_NEAR(double(combined.size()) / kRate, double(track.size()) / kRate, kClockTolerance);
    const std::optional<double> combinedOnset = Loudness(combined).onset();
    ASSERT_TRUE(combinedOnset.has_value());
    // The microphone's speech comes first, at its offset.
    EXPECT_LT(*combinedOnset, *onset);
    const std::optional<double> clipOnset = Loudness(decodeAt16k(SpeechClip::path()).samples).onset();
    EXPECT_NEAR(*combinedOnset, 0.25 + clipOnset.value_or(-1), 0.05);
    services.reset();
}

// The capture as the composition root makes it, on a daemon of the test's
// own that can be killed, with its devices' connection quick to come back.
class ApplicationMeetingCaptureOnDaemon : public ::testing::Test {
protected:
    void start(const QStringList& modules) {
        daemon.emplace(modules);
        devices.emplace(daemon->server(), kQuickReconnects);
        access.emplace(*devices);
        meetings.emplace(ApplicationMeetings::Services{hold, settings, SystemClock::shared(), QtTimerSource::shared(),
                                                       nullptr, *access, *devices, u"test"_s});
        record.attach(meetings->captureManager());
        meetings->captureManager().onCaptureInterrupted = [this](std::exception_ptr) { ++interruptions; };
        ScreenRecordingPermissionCache::shared().resetForTesting();
    }

    void TearDown() override {
        if (meetings && meetings->captureManager().isCapturing())
            runTask(meetings->captureManager().stopCapture());
        meetings.reset();
        access.reset();
        devices.reset();
        daemon.reset();
    }

    MeetingCaptureManager& manager() { return meetings->captureManager(); }

    void startCapture() {
        runTask(manager().startCapture(QString(), false, MeetingAudioHostKind::app, {session.file(u"system.m4a"_s), {}}));
        ASSERT_TRUE(manager().isCapturing());
    }

    // Waits until the samples hold speech at or after track second `from`
    // and the clip's length after it.
    bool speechCaptured(double from) {
        return spinUntil([&] {
            const std::vector<float> samples = record.samples();
            const std::optional<double> onset = Loudness(samples).onset(from);
            return onset && double(samples.size()) / kRate > *onset + 1.5;
        });
    }

    // The track as long as its buffers' span on the monotonic clock.
    void expectTrackOnTheClock(const MeetingCaptureStopResult& result) {
        const std::vector<float> track = decodeAt16k(result.systemURL).samples;
        const MeetingTrackTransportReceipt& transport = result.trackReceipts.system.transport;
        ASSERT_TRUE(transport.firstCallbackOffsetSeconds && transport.lastCallbackEndOffsetSeconds);
        EXPECT_NEAR(double(track.size()) / kRate,
                    *transport.lastCallbackEndOffsetSeconds - *transport.firstCallbackOffsetSeconds, kClockTolerance);
        EXPECT_NEAR(double(track.size()) / kRate, record.seconds(), kClockTolerance);
    }

    NullIdleSystemSleepHold hold;
    FakeSettingsStore settings;
    TempDir session;
    std::optional<PrivatePulseAudio> daemon;
    std::optional<PulseAudioDevices> devices;
    std::optional<SoundServerScreenCaptureAccess> access;
    std::optional<ApplicationMeetings> meetings;
    SampleRecord record;
    int interruptions = 0;
};

// The sound server dies and comes back: the meeting goes on, the restarter's
// one episode recovers, its gap is the time without a stream, and the track
// keeps the length of the time it covered.
TEST_F(ApplicationMeetingCaptureOnDaemon, aRestartedSoundServerIsOneRecoveredEpisodeWithTheOutageAsItsGap) {
    REQUIRE_SPEECH_TOOLS();
    start({u"module-null-sink sink_name=speakers"_s});
    ASSERT_TRUE(waitForDefaultSink(*devices, u"speakers"_s));
    LogCapture log;
    startCapture();
    ASSERT_TRUE(spinUntil([&] { return record.seconds() > 0.5; }));

    const double killed = monotonicNow();
    daemon->kill();
    // The outage: as long as a server's restart may take; nothing waits on it.
    spinFor(std::chrono::milliseconds(1000));
    const double restarting = monotonicNow();
    daemon->start();
    const MeetingSystemStreamRestartController& restarter = meetings->systemStreamRestart();
    ASSERT_TRUE(spinUntil([&] { return restarter.receipt() && restarter.receipt()->recovered == 1; }))
        << log.lines().join(u'\n').toStdString();
    const double recovered = monotonicNow();
    EXPECT_FALSE(restarter.isRestarting());
    const double resumedAt = record.seconds();
    playSpeech(*daemon, u"speakers"_s);
    ASSERT_TRUE(speechCaptured(resumedAt));
    EXPECT_TRUE(manager().isCapturing());
    const MeetingCaptureStopResult result = runTask(manager().stopCapture());

    EXPECT_EQ(interruptions, 0);
    const std::optional<MeetingSystemStreamInterruptionReceipt> receipt = restarter.receipt();
    ASSERT_TRUE(receipt.has_value());
    const QJsonObject stored = receipt->toJson();
    EXPECT_EQ(stored.value(u"interruptions"_s).toInteger(), 1);
    EXPECT_EQ(stored.value(u"recovered"_s).toInteger(), 1);
    EXPECT_EQ(receipt->lastErrorCode, std::optional<qint64>(-3805));
    EXPECT_NE(receipt->gaveUp, std::optional<bool>(true));
    // The old stream's sound ends at the kill, the new one's begins once
    // the server is back and before the recovery was seen: the gap lies
    // between the two, less a buffer's latency at its start.
    const double gap = stored.value(u"gapSeconds"_s).toDouble();
    EXPECT_GE(gap, restarting - killed - kClockTolerance);
    EXPECT_LE(gap, recovered - killed + kClockTolerance);
    // The transport sees the same hole in the stream's time.
    const std::vector<MeetingTrackTransportReceipt::Gap> holes = gapsBetweenBuffers(result.trackReceipts.system.transport);
    ASSERT_EQ(holes.size(), 1u);
    EXPECT_NEAR(holes.front().endOffsetSeconds - holes.front().startOffsetSeconds, gap, kClockTolerance);
    EXPECT_TRUE(result.systemTrackFinalized);
    expectTrackOnTheClock(result);
    // The speech after the restart is in the track after the pad.
    const std::vector<float> track = decodeAt16k(result.systemURL).samples;
    EXPECT_TRUE(Loudness(track).onset(resumedAt).has_value());
}

// Another default output is followed by the same stream: no stop reaches
// the restarter and both outputs' speech is in the one track.
TEST_F(ApplicationMeetingCaptureOnDaemon, anotherDefaultOutputIsFollowedWithoutAnInterruption) {
    REQUIRE_SPEECH_TOOLS();
    start({u"module-null-sink sink_name=speakers"_s, u"module-null-sink sink_name=headphones"_s});
    daemon->pactl({u"set-default-sink"_s, u"speakers"_s});
    ASSERT_TRUE(waitForDefaultSink(*devices, u"speakers"_s));
    startCapture();
    ASSERT_TRUE(spinUntil([&] { return record.seconds() > 0.5; }));
    playSpeech(*daemon, u"speakers"_s);
    ASSERT_TRUE(speechCaptured(0));

    LogCapture log;
    const double switchedAt = record.seconds();
    daemon->pactl({u"set-default-sink"_s, u"headphones"_s});
    // What is played before the stream has moved goes to an output nobody
    // records; the user's next sound comes after.
    ASSERT_TRUE(spinUntil(
        [&] { return log.contains(u"[SystemAudio] system stream follows sink=headphones (was speakers)"_s); }));
    playSpeech(*daemon, u"headphones"_s);
    ASSERT_TRUE(speechCaptured(switchedAt));
    const MeetingCaptureStopResult result = runTask(manager().stopCapture());

    EXPECT_EQ(interruptions, 0);
    EXPECT_EQ(meetings->systemStreamRestart().receipt(), std::nullopt);
    EXPECT_TRUE(gapsBetweenBuffers(result.trackReceipts.system.transport).empty());
    expectTrackOnTheClock(result);
    const std::vector<float> track = decodeAt16k(result.systemURL).samples;
    EXPECT_TRUE(Loudness(track).onset(switchedAt).has_value());
}

} // namespace appmeetingcapture

namespace appmeetingcapture {

// The program's objects go while a meeting still records (a quit that did
// not wait for the stop): the stream ends before what it writes into, and
// the crash-safe copy keeps what was captured.
TEST_F(ApplicationMeetingCaptureOnDaemon, theCaptureGoingAwayMidMeetingEndsItsStreamFirstAndKeepsTheCopy) {
    REQUIRE_SPEECH_TOOLS();
    start({u"module-null-sink sink_name=speakers"_s});
    ASSERT_TRUE(waitForDefaultSink(*devices, u"speakers"_s));
    startCapture();
    ASSERT_TRUE(spinUntil([&] { return record.seconds() > 1.0; }));
    meetings.reset();
    EXPECT_TRUE(daemon->pactl({u"list"_s, u"short"_s, u"source-outputs"_s}).isEmpty());
    // Half of the second seen at least: the copy's last appends may still
    // have been queued.
    EXPECT_GE(QFileInfo(session.file(u"system-recovery.wav"_s)).size(), 44 + kRate * 2 / 2);
}

} // namespace appmeetingcapture
