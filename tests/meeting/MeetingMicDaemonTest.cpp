// Both sides of a meeting through the real capture manager on a private
// PulseAudio daemon: the others speak with paplay on the default null sink
// (the system track), you speak into a pipe source marked as a USB
// microphone, fed espeak-ng speech at the pace of the monotonic clock (the
// microphone track). The manager, both captures, the system stream restarter
// and the mixer are the program's own, put together as the program does, with
// the real meeting microphone capture over the sound server's streams.
//
// Where a voice lies in a track is judged against the monotonic clock: the
// system track's first frame is the time the system capture logs for its
// session start; the microphone track's first frame is found from when its
// samples arrived (no sample arrives before its time, and the quickest one
// arrives just after it).

#include "meeting/capture/MeetingCaptureService.h"

#include "audio/devices/MicrophoneManager.h"
#include "audio/levels/AudioLevelMonitor.h"
#include "audio/permission/MicrophonePermissionCoordinator.h"
#include "audio/power/AwakeTime.h"
#include "core/Clock.h"
#include "core/LinuxFileOps.h"
#include "fakes/audio/FakeLevelMeterEnvironment.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "meeting/ScreenRecordingPermissionCache.h"
#include "meeting/capture/MeetingMicrophoneStreamCapture.h"
#include "meeting/capture/MeetingTrackMixer.h"
#include "meeting/capture/SystemAudioStreamCapture.h"
#include "meeting/capture/SystemStreamRestartController.h"
#include "platform/media/FfmpegAudioFileWriters.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/meetingmic/PulseMeetingMicrophoneStreams.h"
#include "platform/permissions/SoundServerMicrophoneAuthorization.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/screencapture/SoundServerScreenCaptureAccess.h"
#include "platform/systemaudio/PulseSystemAudioSource.h"
#include "support/DecodedAudio.h"
#include "support/FloatWavFile.h"
#include "support/LogCapture.h"
#include "support/Loudness.h"
#include "support/PrintTo.h"
#include "support/PrivatePulseAudio.h"
#include "support/PulseClientProcess.h"
#include "support/PulseDefaultSink.h"
#include "support/PulsePipeSource.h"
#include "support/RequiredTools.h"
#include "support/RunTask.h"
#include "support/SpeechClip.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "support/TransportGapsBetweenBuffers.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

// Named as well: the test files are compiled in batches.
namespace micdaemon_test {
namespace {

constexpr int kRate = 16'000;
// A voice against the monotonic clock, and a track's length against the
// span of its buffers.
constexpr double kClockTolerance = 0.05;

constexpr PulseReconnectDelays kQuickReconnects {std::chrono::milliseconds(20), std::chrono::milliseconds(200)};

double monotonicNow() {
    return SystemClock::shared().monotonicSeconds();
}

// The samples one side handed the manager's owner, with when each batch
// arrived: what "mic.wav" or "system.m4a" holds, at 16 kHz.
class MicDaemonArrivals {
public:
    MeetingCaptureManager::SampleCallback callback() {
        return [this](const std::vector<float>& samples) {
            const double arrived = monotonicNow();
            std::lock_guard guard(m_lock);
            m_samples.insert(m_samples.end(), samples.begin(), samples.end());
            m_batches.push_back({arrived, qint64(m_samples.size())});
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
    // The monotonic time of the first sample: no batch arrived before its
    // last sample's time, and the quickest arrived just after it.
    std::optional<double> firstSampleTime() const {
        std::lock_guard guard(m_lock);
        std::optional<double> earliest;
        for (const Batch& batch : m_batches) {
            const double firstSampleAt = batch.arrived - double(batch.end) / kRate;
            earliest = std::min(earliest.value_or(firstSampleAt), firstSampleAt);
        }
        return earliest;
    }

private:
    struct Batch {
        double arrived = 0;
        qint64 end = 0;
    };
    mutable std::mutex m_lock;
    std::vector<float> m_samples;
    std::vector<Batch> m_batches;
};

// The system clock whose wall time the test can step ahead, as a user who
// sets the clock does; the monotonic clock is left alone.
class MicDaemonSteppedClock final : public Clock {
public:
    double nowSeconds() const override { return SystemClock::shared().nowSeconds() + m_step.load(); }
    double monotonicSeconds() const override { return SystemClock::shared().monotonicSeconds(); }
    void stepWallClock(double seconds) { m_step = m_step.load() + seconds; }

private:
    std::atomic<double> m_step {0};
};

// Nobody on Linux takes system audio away: the restarter only waits out a
// sound server that is gone for a moment.
class MicDaemonRestartAccess final : public ScreenCaptureAccess {
public:
    bool preflight() const override { return true; }
    bool request() const override { return true; }
    bool openSettings() const override { return false; }
};

// A speech clip made once by espeak-ng, and where its speech lies.
struct MicDaemonClip {
    QString path;
    std::vector<float> samples;
    double seconds = 0;
    double onset = 0;
};

// When the others' voice was heard: paplay was launched at `launched`; the
// sound began no later than the clip's length before it finished, since it
// ends only once everything was played.
struct MicDaemonPlayed {
    double launched = 0;
    double finished = 0;
};

// The monotonic window in which a voice began.
struct MicDaemonVoiceWindow {
    double earliest = 0;
    double latest = 0;
};

// The track as long as its buffers' span on the monotonic clock.
void expectTrackOnTheClock(double trackSeconds, const MeetingTrackTransportReceipt& transport) {
    ASSERT_TRUE(transport.firstCallbackOffsetSeconds && transport.lastCallbackEndOffsetSeconds);
    EXPECT_NEAR(trackSeconds, *transport.lastCallbackEndOffsetSeconds - *transport.firstCallbackOffsetSeconds,
                kClockTolerance);
}

// The first voice at or after `from` (track seconds) began inside `window`,
// given the monotonic time of the track's first frame.
void expectVoiceAt(const Loudness& track, double from, double firstFrameTime, const MicDaemonVoiceWindow& window) {
    const std::optional<double> onset = track.onset(from);
    ASSERT_TRUE(onset.has_value()) << "no voice after " << from << " s";
    const double heard = firstFrameTime + *onset;
    EXPECT_GE(heard, window.earliest - kClockTolerance) << "voice at " << *onset << " s of the track";
    EXPECT_LE(heard, window.latest + kClockTolerance) << "voice at " << *onset << " s of the track";
}

class MeetingCaptureBothSidesOnDaemon : public ::testing::Test {
protected:
    // Your microphone, a USB device by its properties, which the daemon
    // loads at every start so that it comes back after a restart.
    inline static const PulsePipeSource::Options kHeadset {
        u"headset"_s, kRate, 1, 1.0, {u"source_properties=device.bus=usb"_s}, false};

    static void SetUpTestSuite() {
        if (!firstMissingTool({u"espeak-ng"_s, u"paplay"_s, u"pulseaudio"_s, u"pactl"_s}).isEmpty())
            return;
        s_folder = new TempDir;
        s_others = makeClip(u"others.wav"_s, u"one two three"_s);
        s_you = makeClip(u"you.wav"_s, u"four five six"_s);
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
        s_others.reset();
        s_you.reset();
    }

    void SetUp() override {
        REQUIRE_TOOLS(u"espeak-ng"_s, u"paplay"_s, u"pulseaudio"_s, u"pactl"_s);
        ASSERT_TRUE(s_others && s_you) << "espeak-ng could not make the speech clips";
        // Every module comes back when the daemon is started again.
        daemon.emplace(QStringList {u"module-null-sink sink_name=speakers"_s, u"module-null-sink sink_name=headphones"_s,
                                    PulsePipeSource::moduleLine(kHeadset, pipes.file(u"headset.fifo"_s))});
        feeder.emplace(pipes.file(u"headset.fifo"_s), kHeadset);
        daemon->pactl({u"set-default-sink"_s, u"speakers"_s});
        devices.emplace(daemon->server(), kQuickReconnects);
        ASSERT_TRUE(serverShows(u"speakers"_s, u"headset"_s));
        ScreenRecordingPermissionCache::shared().resetForTesting();

        source.emplace(*devices);
        system.emplace(*source, writers, LinuxFileOps::shared(), u"com.murmurscribe.Murmurscribe"_s,
                       SystemClock::shared(), QtTimerSource::shared());
        screenAccess.emplace(*devices);
        authorization.emplace(*devices);
        permission.emplace(*authorization, QtTimerSource::shared());
        levelMonitor.emplace(levelMeter.environment());
        microphones.emplace(MicrophoneManager::Services {*devices, settings, *permission, *levelMonitor,
                                                         SystemClock::shared(), QtTimerSource::shared(), {}});
        streams.emplace(*devices);
        microphone.emplace(*devices, *streams, *microphones, *permission, LinuxFileOps::shared(),
                           SystemClock::shared(), QtTimerSource::shared());
        restart.emplace(MeetingSystemStreamRestartController::Dependencies::live(
                            *system, restartAccess, AwakeClock {SystemClock::shared(), QtTimerSource::shared()}),
                        QtTimerSource::shared());
        manager.emplace(MeetingCaptureService::Parts {*system, *microphone, *source, *screenAccess,
                                                      ScreenRecordingPermissionCache::shared(), *restart,
                                                      LinuxFileOps::shared(), clock, QtTimerSource::shared()});
        mixer.emplace(FfmpegMediaDecoder::shared(), writers, LinuxFileOps::shared());

        manager->onSystemAudioSamples = others.callback();
        manager->onMicAudioSamples = you.callback();
        manager->onCaptureInterrupted = [this](std::exception_ptr) { ++interruptions; };
        manager->onCaptureHealthWarningChanged = [this](std::optional<MeetingCaptureHealthWarning> warning) {
            warnings.push_back(warning);
        };
        manager->onCaptureReceiptCheckpoint = [this](const MeetingCaptureTrackReceipts& receipts) {
            checkpoints.push_back(receipts);
        };
    }

    void TearDown() override {
        if (manager && manager->isCapturing())
            runTask(manager->stopCapture());
        // A mix runs on the pool over the writers.
        QThreadPool::globalInstance()->waitForDone();
        mixer.reset();
        manager.reset();
        restart.reset();
        microphone.reset();
        streams.reset();
        microphones.reset();
        levelMonitor.reset();
        permission.reset();
        authorization.reset();
        screenAccess.reset();
        system.reset();
        source.reset();
        devices.reset();
        feeder.reset();
        daemon.reset();
    }

    bool serverShows(const QString& sink, const QString& input) {
        return spinUntil([&] {
            const AudioDeviceSnapshot snapshot = devices->snapshot();
            const bool hasInput = std::any_of(snapshot.sources.begin(), snapshot.sources.end(),
                                              [&](const AudioDeviceInfo& source) { return source.serverName == input; });
            return hasDefaultSink(snapshot, sink) && hasInput;
        });
    }

    // A meeting in the Zoom application with your microphone, once both
    // sides deliver.
    void startMeeting() {
        runTask(manager->startCapture(u"us.zoom.xos"_s, true, MeetingAudioHostKind::app,
                                      {session.file(u"system.m4a"_s), session.file(u"mic.wav"_s)}));
        ASSERT_TRUE(manager->isCapturing());
        ASSERT_FALSE(manager->systemAudioUnavailable());
        ASSERT_FALSE(manager->microphoneUnavailable());
        ASSERT_TRUE(spinUntil([&] { return others.seconds() > 0.3 && you.seconds() > 0.3; }));
    }

    // The others speak on `sink` while you say your clip when `alsoYou`;
    // returns once both are heard whole in the manager's samples.
    struct Spoken {
        MicDaemonPlayed others;
        std::optional<double> you;
    };
    Spoken speak(const QString& sink, bool othersToo = true, bool alsoYou = true) {
        Spoken spoken;
        const double othersFrom = others.seconds();
        const double youFrom = you.seconds();
        QProcess player;
        if (othersToo) {
            spoken.others.launched = monotonicNow();
            startPaplay(player, *daemon, sink, s_others->path);
        }
        if (alsoYou)
            feeder->play(s_you->samples);
        EXPECT_TRUE(spinUntil([&] {
            return (!othersToo || player.state() == QProcess::NotRunning) &&
                   (!alsoYou || (feeder->hasPlayed() && feeder->clipDueAt()));
        }));
        if (othersToo) {
            spoken.others.finished = monotonicNow();
            EXPECT_EQ(player.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(player.exitCode(), 0) << player.readAllStandardError().toStdString();
        }
        if (alsoYou)
            spoken.you = feeder->clipDueAt();
        // Heard whole: the voice and a little after it have reached the owner.
        EXPECT_TRUE(spinUntil([&] {
            const auto heard = [](const MicDaemonArrivals& side, double from, const MicDaemonClip& clip) {
                const std::vector<float> samples = side.samples();
                const std::optional<double> onset = Loudness(samples).onset(from);
                return onset && double(samples.size()) / kRate > *onset + clip.seconds - clip.onset + 0.1;
            };
            return (!othersToo || heard(others, othersFrom, *s_others)) && (!alsoYou || heard(you, youFrom, *s_you));
        }));
        return spoken;
    }

    // The others speak once and then stay silent while you go on speaking:
    // the one-sided silence check warns once that system audio looks silent.
    // `wallStep` seconds are added to the wall clock the health check reads
    // once the others are silent; the monotonic clock the tracks keep is
    // left alone.
    void expectSilentOthersWarnedOnce(double wallStep) {
        startMeeting();
        const Spoken spoke = speak(u"speakers"_s, true, false);
        clock.stepWallClock(wallStep);
        // You speak every few seconds from here on.
        std::vector<float> talk;
        for (int i = 0; i < 30; ++i) {
            talk.insert(talk.end(), s_you->samples.begin(), s_you->samples.end());
            talk.insert(talk.end(), std::size_t(2 * kRate), 0.0f);
        }
        feeder->play(std::move(talk));
        const auto silenceLines = [&] {
            return log.lines().filter(QRegularExpression(uR"(^\[MeetingCapture\] ⚠️ .* — systemSilentFor=)"_s));
        };
        ASSERT_TRUE(spinUntil([&] { return !silenceLines().isEmpty(); },
                              std::chrono::seconds(std::llround(kOneSidedSilenceSeconds - wallStep) + 60)));
        const double warnedMonotonic = monotonicNow();
        EXPECT_EQ(manager->healthWarning(), MeetingCaptureHealthWarning::systemAudioSilent);
        // The next check finds the same silence and says nothing more.
        const double warnedAt = manager->capturedDuration();
        ASSERT_TRUE(spinUntil([&] { return manager->capturedDuration() > warnedAt + kSilenceCheckIntervalSeconds + 0.5; }));
        const MeetingCaptureStopResult result = runTask(manager->stopCapture());

        EXPECT_EQ(warnings, std::vector<std::optional<MeetingCaptureHealthWarning>> {
                                MeetingCaptureHealthWarning::systemAudioSilent});
        const QStringList lines = silenceLines();
        ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
        static const QRegularExpression silentFor(uR"(systemSilentFor=([0-9.]+)s, systemPeak=)"_s);
        const QRegularExpressionMatch match = silentFor.match(lines.front());
        ASSERT_TRUE(match.hasMatch()) << lines.front().toStdString();
        // Counted from the others' last audible sound, just before the
        // player finished.
        EXPECT_GE(match.captured(1).toDouble(), kOneSidedSilenceSeconds);
        EXPECT_NEAR(match.captured(1).toDouble(), wallStep + warnedMonotonic - spoke.others.finished, 1.0);
        // Both sides were heard: the system once, the microphone throughout.
        EXPECT_EQ(result.trackReceipts.system.everAudible, std::optional<bool>(true));
        ASSERT_TRUE(result.trackReceipts.microphone.has_value());
        EXPECT_EQ(result.trackReceipts.microphone->everAudible, std::optional<bool>(true));
        EXPECT_EQ(manager->healthWarning(), std::nullopt);
    }

    // Where the others' voice began, on the monotonic clock.
    static MicDaemonVoiceWindow othersWindow(const MicDaemonPlayed& played) {
        return {played.launched + s_others->onset, played.finished - s_others->seconds + s_others->onset};
    }
    static MicDaemonVoiceWindow yourWindow(const std::optional<double>& said) {
        const double at = said.value_or(-1000) + s_you->onset;
        return {at, at};
    }

    // The system track's first frame on the monotonic clock, as its capture
    // logged the session start.
    std::optional<double> systemFirstFrameTime() const {
        static const QRegularExpression started(uR"(^\[SystemAudio\] Session started at ([0-9.]+)s$)"_s);
        for (const QString& line : log.lines()) {
            const QRegularExpressionMatch match = started.match(line);
            if (match.hasMatch())
                return match.captured(1).toDouble();
        }
        return std::nullopt;
    }

    static std::optional<MicDaemonClip> makeClip(const QString& name, const QString& text) {
        MicDaemonClip clip;
        clip.path = s_folder->file(name);
        if (!writeSpeechClip(clip.path, text))
            return std::nullopt;
        clip.samples = decodeAt16k(clip.path).samples;
        const Loudness loudness(clip.samples);
        if (!loudness.onset())
            return std::nullopt;
        clip.seconds = double(clip.samples.size()) / kRate;
        clip.onset = *loudness.onset();
        return clip;
    }

    static inline TempDir* s_folder = nullptr;
    static inline std::optional<MicDaemonClip> s_others;
    static inline std::optional<MicDaemonClip> s_you;

    LogCapture log;
    TempDir pipes;
    TempDir session;
    std::optional<PrivatePulseAudio> daemon;
    std::optional<PulsePipeSource> feeder;
    std::optional<PulseAudioDevices> devices;
    MicDaemonSteppedClock clock;
    FfmpegAudioFileWriters writers {LinuxFileOps::shared()};
    FakeSettingsStore settings;
    FakeLevelMeterEnvironment levelMeter {QtTimerSource::shared()};
    MicDaemonRestartAccess restartAccess;
    std::optional<PulseSystemAudioSource> source;
    std::optional<SystemAudioStreamCapture> system;
    std::optional<SoundServerScreenCaptureAccess> screenAccess;
    std::optional<SoundServerMicrophoneAuthorization> authorization;
    std::optional<MicrophonePermissionCoordinator> permission;
    std::optional<AudioLevelMonitor> levelMonitor;
    std::optional<MicrophoneManager> microphones;
    std::optional<PulseMeetingMicrophoneStreams> streams;
    std::optional<MeetingMicrophoneStreamCapture> microphone;
    std::optional<MeetingSystemStreamRestartController> restart;
    std::optional<MeetingCaptureService> manager;
    std::optional<MeetingTrackMixer> mixer;

    MicDaemonArrivals others;
    MicDaemonArrivals you;
    int interruptions = 0;
    std::vector<std::optional<MeetingCaptureHealthWarning>> warnings;
    std::vector<MeetingCaptureTrackReceipts> checkpoints;
};

} // namespace

// A meeting of 15 s: both voices are recorded where they were heard, the
// owner gets a receipt every 5 s, the stop hands back both readable tracks,
// the crash-safe copy and receipts that say what was captured, and the mix
// lays the microphone at the offset between the two tracks' starts.
TEST_F(MeetingCaptureBothSidesOnDaemon, bothSidesAreRecordedOnTheClockHandedBackAndMixed) {
    startMeeting();
    const Spoken othersSpoke = speak(u"speakers"_s, true, false);
    const Spoken youSpoke = speak(u"speakers"_s, false, true);
    ASSERT_TRUE(spinUntil([&] { return checkpoints.size() >= 3; }));
    const MeetingCaptureStopResult result = runTask(manager->stopCapture());

    // Checkpoints at 5, 10 and 15 s, of tracks still being written.
    ASSERT_GE(checkpoints.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const MeetingCaptureTrackReceipts& checkpoint = checkpoints[i];
        const double at = checkpoint.system.transport.sessionDurationAtCheckpointSeconds.value_or(0);
        EXPECT_GE(at, 5.0 * double(i + 1));
        EXPECT_LT(at, 5.0 * double(i + 1) + 2.0);
        EXPECT_EQ(checkpoint.system.captureWriterState, MeetingTrackWriterState::writing);
        EXPECT_EQ(checkpoint.system.coverage, MeetingTrackCoverage::pending);
        ASSERT_TRUE(checkpoint.microphone.has_value());
        EXPECT_EQ(checkpoint.microphone->captureWriterState, MeetingTrackWriterState::writing);
        EXPECT_EQ(checkpoint.microphone->coverage, MeetingTrackCoverage::pending);
        EXPECT_EQ(checkpoint.microphone->effectiveSourceCategory, MeetingMicrophoneRouteCategory::usb);
    }

    // The system track is the primary one, the microphone's readable beside
    // it, with the crash-safe copy.
    EXPECT_EQ(result.systemURL, session.file(u"system.m4a"_s));
    EXPECT_EQ(result.micURL, std::optional<QString>(session.file(u"mic.wav"_s)));
    EXPECT_EQ(result.systemRecoveryURL, std::optional<QString>(session.file(u"system-recovery.wav"_s)));
    EXPECT_TRUE(result.systemTrackFinalized);
    EXPECT_EQ(result.pendingMicrophoneWriterClose, nullptr);
    EXPECT_GE(result.duration, 15.0);
    EXPECT_EQ(interruptions, 0);
    const FloatWavFile copy = readFloatWavFile(session.file(u"system-recovery.wav"_s));
    EXPECT_EQ(copy.rate, quint32(kRate));
    EXPECT_EQ(copy.channels, 1);
    EXPECT_EQ(qint64(copy.declaredDataBytes), copy.dataBytes);
    EXPECT_GT(copy.dataBytes, 0);

    // Receipts: each side heard from its first buffer on without a gap, its
    // voice audible, its writer finished; the microphone's route as the
    // source's properties tell it.
    const MeetingTrackCaptureReceipt& systemReceipt = result.trackReceipts.system;
    EXPECT_TRUE(systemReceipt.requested);
    EXPECT_EQ(systemReceipt.sourceDisplayName, std::optional<QString>(manager->targetApplicationName()));
    EXPECT_EQ(systemReceipt.requestedSourceCategory, std::nullopt);
    EXPECT_EQ(systemReceipt.captureWriterState, MeetingTrackWriterState::finished);
    EXPECT_EQ(systemReceipt.coverage, MeetingTrackCoverage::pending);
    EXPECT_EQ(systemReceipt.systemFailure, std::nullopt);
    EXPECT_EQ(systemReceipt.systemStreamInterruptions, std::nullopt);
    ASSERT_TRUE(result.trackReceipts.microphone.has_value());
    const MeetingTrackCaptureReceipt& micReceipt = *result.trackReceipts.microphone;
    EXPECT_TRUE(micReceipt.requested);
    EXPECT_EQ(micReceipt.requestedSourceCategory, MeetingMicrophoneRouteCategory::automatic);
    EXPECT_EQ(micReceipt.effectiveSourceCategory, MeetingMicrophoneRouteCategory::usb);
    EXPECT_NE(micReceipt.routeFallback, std::optional<bool>(true));
    EXPECT_EQ(micReceipt.microphoneRestarts, std::nullopt);
    EXPECT_EQ(micReceipt.captureWriterState, MeetingTrackWriterState::finished);
    EXPECT_EQ(micReceipt.coverage, MeetingTrackCoverage::pending);
    for (const MeetingTrackCaptureReceipt* receipt : {&systemReceipt, &micReceipt}) {
        SCOPED_TRACE(receipt == &systemReceipt ? "system" : "microphone");
        EXPECT_EQ(receipt->firstFrameReceived, std::optional<bool>(true));
        EXPECT_EQ(receipt->everAudible, std::optional<bool>(true));
        EXPECT_GT(receipt->acoustic.peak, 0.1);
        EXPECT_GT(receipt->transport.callbackBufferCount, 10);
        EXPECT_EQ(receipt->transport.writerDroppedBufferCount, 0);
        EXPECT_TRUE(gapsBetweenBuffers(receipt->transport).empty());
    }
    EXPECT_DOUBLE_EQ(systemReceipt.acoustic.peak, double(manager->systemAudioPeak()));
    EXPECT_DOUBLE_EQ(micReceipt.acoustic.peak, double(manager->microphonePeak()));

    // The summary names the target and what each side gave.
    const QString summary = u"[MeetingCapture] Summary target="_s + manager->targetApplicationName() +
                            u" bundle=us.zoom.xos includeMic=true micUnavailable=false systemPeak="_s +
                            QString::number(double(manager->systemAudioPeak()), 'f', 4) + u" micPeak="_s +
                            QString::number(double(manager->microphonePeak()), 'f', 4) + u" systemSamples="_s +
                            QString::number(manager->systemSampleCount()) + u" micSamples="_s +
                            QString::number(manager->microphoneSampleCount()) + u" systemBytes="_s +
                            QString::number(QFileInfo(result.systemURL).size()) + u" micBytes="_s +
                            QString::number(QFileInfo(*result.micURL).size());
    EXPECT_EQ(log.count(summary), 1) << log.lines().filter(u"Summary"_s).join(u'\n').toStdString();
    EXPECT_GT(manager->systemSampleCount(), 0);
    EXPECT_GT(manager->microphoneSampleCount(), 0);

    // "mic.wav": 32-bit float at 16 kHz, mono, what the owner was handed.
    const FloatWavFile micTrack = readFloatWavFile(*result.micURL);
    EXPECT_EQ(micTrack.format, 3);
    EXPECT_EQ(micTrack.bits, 32);
    EXPECT_EQ(micTrack.rate, quint32(kRate));
    EXPECT_EQ(micTrack.channels, 1);
    EXPECT_EQ(qint64(micTrack.declaredDataBytes), micTrack.dataBytes);
    EXPECT_EQ(micTrack.samples.size(), you.samples().size());
    const std::vector<float> systemTrack = decodeAt16k(result.systemURL).samples;
    expectTrackOnTheClock(double(systemTrack.size()) / kRate, systemReceipt.transport);
    expectTrackOnTheClock(double(micTrack.samples.size()) / kRate, micReceipt.transport);

    // Each voice where it was heard, and only in its own track.
    const std::optional<double> systemStart = systemFirstFrameTime();
    const std::optional<double> micStart = you.firstSampleTime();
    ASSERT_TRUE(systemStart && micStart);
    const Loudness systemLoudness(systemTrack);
    const Loudness micLoudness(micTrack.samples);
    expectVoiceAt(systemLoudness, 0, *systemStart, othersWindow(othersSpoke.others));
    expectVoiceAt(micLoudness, 0, *micStart, yourWindow(youSpoke.you));
    const double othersEnd = systemLoudness.offset().value_or(0);
    EXPECT_LT(systemLoudness.loudest(othersEnd + 0.05, systemLoudness.seconds()), Loudness::kSilenceLevel);
    // Silence until the clip began: the pipe source sends what it is fed.
    EXPECT_LT(micLoudness.loudest(0, micLoudness.onset().value_or(0) - s_you->onset - 0.05), Loudness::kSilenceLevel);

    // The mix: the system track from zero and the microphone at its start's
    // offset from the system track's, so both voices keep their times.
    const double offset = *micStart - *systemStart;
    runTask(mixer->mixTracks(session.path(), offset));
    const QString combinedPath = session.file(u"combined.m4a"_s);
    ASSERT_TRUE(QFileInfo::exists(combinedPath)) << log.lines().filter(u"MeetingAudioMixer"_s).join(u'\n').toStdString();
    EXPECT_TRUE(log.contains(u"[MeetingAudioMixer] ✅ Mixed to combined.m4a (mic offset "_s +
                             QString::number(offset, 'f', 3) + u" s)"_s));
    const std::vector<float> combined = decodeAt16k(combinedPath).samples;
    EXPECT_NEAR(double(combined.size()) / kRate, double(systemTrack.size()) / kRate, kClockTolerance);
    const Loudness combinedLoudness(combined);
    const std::optional<double> othersInMix = combinedLoudness.onset();
    const std::optional<double> youInMix = combinedLoudness.onset(othersEnd + 0.2);
    ASSERT_TRUE(othersInMix && youInMix);
    EXPECT_NEAR(*othersInMix, *systemLoudness.onset(), kClockTolerance);
    EXPECT_NEAR(*youInMix, *micLoudness.onset() + offset, kClockTolerance);
    expectVoiceAt(combinedLoudness, othersEnd + 0.2, *systemStart, yourWindow(youSpoke.you));
}

// Another default output mid-meeting: the system stream follows it without
// a stop, the microphone goes on, and neither track has a hole.
TEST_F(MeetingCaptureBothSidesOnDaemon, anotherDefaultOutputInterruptsNeitherTrack) {
    startMeeting();
    const Spoken before = speak(u"speakers"_s);
    daemon->pactl({u"set-default-sink"_s, u"headphones"_s});
    // What is played before the stream has moved goes to an output nobody
    // records; the others' next words come after.
    ASSERT_TRUE(spinUntil(
        [&] { return log.contains(u"[SystemAudio] system stream follows sink=headphones (was speakers)"_s); }));
    const double switchedAt = others.seconds();
    const double youSwitchedAt = you.seconds();
    const Spoken after = speak(u"headphones"_s);
    const MeetingCaptureStopResult result = runTask(manager->stopCapture());

    EXPECT_EQ(interruptions, 0);
    EXPECT_EQ(restart->receipt(), std::nullopt);
    EXPECT_EQ(result.trackReceipts.system.systemStreamInterruptions, std::nullopt);
    ASSERT_TRUE(result.trackReceipts.microphone.has_value());
    EXPECT_EQ(result.trackReceipts.microphone->microphoneRestarts, std::nullopt);
    EXPECT_TRUE(gapsBetweenBuffers(result.trackReceipts.system.transport).empty());
    EXPECT_TRUE(gapsBetweenBuffers(result.trackReceipts.microphone->transport).empty());
    EXPECT_EQ(warnings, std::vector<std::optional<MeetingCaptureHealthWarning>> {});

    const std::vector<float> systemTrack = decodeAt16k(result.systemURL).samples;
    ASSERT_TRUE(result.micURL.has_value());
    const FloatWavFile micTrack = readFloatWavFile(*result.micURL);
    expectTrackOnTheClock(double(systemTrack.size()) / kRate, result.trackReceipts.system.transport);
    expectTrackOnTheClock(double(micTrack.samples.size()) / kRate, result.trackReceipts.microphone->transport);
    const std::optional<double> systemStart = systemFirstFrameTime();
    const std::optional<double> micStart = you.firstSampleTime();
    ASSERT_TRUE(systemStart && micStart);
    const Loudness systemLoudness(systemTrack);
    const Loudness micLoudness(micTrack.samples);
    expectVoiceAt(systemLoudness, 0, *systemStart, othersWindow(before.others));
    expectVoiceAt(systemLoudness, switchedAt, *systemStart, othersWindow(after.others));
    expectVoiceAt(micLoudness, 0, *micStart, yourWindow(before.you));
    expectVoiceAt(micLoudness, youSwitchedAt, *micStart, yourWindow(after.you));
}

// The sound server is killed and started again mid-meeting: the system
// stream's episode recovers with the outage as its gap, the microphone comes
// back on its source with a restart receipt, and the voices after the outage
// are where they were heard in both tracks.
TEST_F(MeetingCaptureBothSidesOnDaemon, aRestartedSoundServerRecoversBothTracksOnTheClock) {
    startMeeting();
    const Spoken before = speak(u"speakers"_s);
    // Taken before the outage, whose pad arrives at once.
    const std::optional<double> micStart = you.firstSampleTime();

    const double killed = monotonicNow();
    daemon->kill();
    feeder->removePipe();
    // The outage: as long as a server's restart may take; nothing waits on it.
    spinFor(std::chrono::milliseconds(1000));
    const double restarting = monotonicNow();
    daemon->start();
    feeder->reopen();
    ASSERT_TRUE(spinUntil([&] {
        const std::optional<MeetingSystemStreamInterruptionReceipt> receipt = restart->receipt();
        const std::vector<MeetingMicrophoneRestartReceipt>& mic = manager->microphoneRestartReceipts();
        return receipt && receipt->recovered == 1 &&
               std::any_of(mic.begin(), mic.end(), [](const MeetingMicrophoneRestartReceipt& r) {
                   return r.outcome == MeetingMicrophoneRestartOutcome::restarted;
               });
    })) << log.lines().join(u'\n').toStdString();
    const double recovered = monotonicNow();
    ASSERT_TRUE(serverShows(u"speakers"_s, u"headset"_s));
    const double othersResumedAt = others.seconds();
    const double youResumedAt = you.seconds();
    const Spoken after = speak(u"speakers"_s);
    EXPECT_TRUE(manager->isCapturing());
    const MeetingCaptureStopResult result = runTask(manager->stopCapture());

    // One system episode, recovered, its gap the time without a stream.
    EXPECT_EQ(interruptions, 0);
    ASSERT_TRUE(result.trackReceipts.system.systemStreamInterruptions.has_value());
    const QJsonObject stored = result.trackReceipts.system.systemStreamInterruptions->toJson();
    EXPECT_EQ(stored.value(u"interruptions"_s).toInteger(), 1);
    EXPECT_EQ(stored.value(u"recovered"_s).toInteger(), 1);
    const double gap = stored.value(u"gapSeconds"_s).toDouble();
    EXPECT_GE(gap, restarting - killed - kClockTolerance);
    EXPECT_LE(gap, recovered - killed + kClockTolerance);
    const std::vector<MeetingTrackTransportReceipt::Gap> systemHoles =
        gapsBetweenBuffers(result.trackReceipts.system.transport);
    ASSERT_EQ(systemHoles.size(), 1u);
    EXPECT_NEAR(systemHoles.front().endOffsetSeconds - systemHoles.front().startOffsetSeconds, gap, kClockTolerance);

    // The microphone's repair: restarted on the same kind of source, the
    // outage padded.
    ASSERT_TRUE(result.trackReceipts.microphone.has_value());
    const MeetingTrackCaptureReceipt& micReceipt = *result.trackReceipts.microphone;
    ASSERT_TRUE(micReceipt.microphoneRestarts.has_value());
    const QList<MeetingMicrophoneRestartReceipt>& repairs = *micReceipt.microphoneRestarts;
    ASSERT_FALSE(repairs.isEmpty());
    const MeetingMicrophoneRestartReceipt& repaired = repairs.last();
    EXPECT_EQ(repaired.outcome, MeetingMicrophoneRestartOutcome::restarted);
    EXPECT_EQ(repaired.newCategory, std::optional(MeetingMicrophoneRouteCategory::usb));
    EXPECT_GE(repaired.paddedSilenceSeconds.value_or(0), restarting - killed - kClockTolerance);
    EXPECT_LE(repaired.paddedSilenceSeconds.value_or(0), recovered - killed + kClockTolerance);
    EXPECT_EQ(micReceipt.effectiveSourceCategory, MeetingMicrophoneRouteCategory::usb);
    EXPECT_EQ(manager->healthWarning(), std::nullopt);

    // Both tracks on the clock, before the outage and after it.
    EXPECT_TRUE(result.systemTrackFinalized);
    const std::vector<float> systemTrack = decodeAt16k(result.systemURL).samples;
    ASSERT_TRUE(result.micURL.has_value());
    const FloatWavFile micTrack = readFloatWavFile(*result.micURL);
    expectTrackOnTheClock(double(systemTrack.size()) / kRate, result.trackReceipts.system.transport);
    expectTrackOnTheClock(double(micTrack.samples.size()) / kRate, micReceipt.transport);
    // The microphone's transport sees its outage as the one hole, as long as the pad.
    const std::vector<MeetingTrackTransportReceipt::Gap> micHoles = gapsBetweenBuffers(micReceipt.transport);
    ASSERT_EQ(micHoles.size(), 1u);
    EXPECT_NEAR(micHoles.front().endOffsetSeconds - micHoles.front().startOffsetSeconds,
                repaired.paddedSilenceSeconds.value_or(0), kClockTolerance);
    const std::optional<double> systemStart = systemFirstFrameTime();
    ASSERT_TRUE(systemStart && micStart);
    const Loudness systemLoudness(systemTrack);
    const Loudness micLoudness(micTrack.samples);
    expectVoiceAt(systemLoudness, 0, *systemStart, othersWindow(before.others));
    expectVoiceAt(systemLoudness, othersResumedAt, *systemStart, othersWindow(after.others));
    expectVoiceAt(micLoudness, 0, *micStart, yourWindow(before.you));
    expectVoiceAt(micLoudness, youResumedAt, *micStart, yourWindow(after.you));
    // The microphone track ends where the meeting did.
    EXPECT_NEAR(*micStart + double(micTrack.samples.size()) / kRate, *systemStart + double(systemTrack.size()) / kRate,
                0.3);
}

// The sound server dies while both sides speak and stays away: the system
// stream's restart runs past its banner delay and the microphone's route
// recovery fails, so both sides count as lost, whichever warning the single
// published one is, and neither meter stands still at its last level. The
// server comes back and both sides are heard again.
TEST_F(MeetingCaptureBothSidesOnDaemon, aSoundServerThatDiesLosesBothSidesAndTheirMetersUntilItReturns) {
    startMeeting();
    int lostChanges = 0;
    QObject::connect(&*manager, &MeetingCaptureManager::lostSidesChanged, [&] { ++lostChanges; });
    // Both sides speaking when the server goes.
    std::vector<float> talk;
    for (int i = 0; i < 10; ++i)
        talk.insert(talk.end(), s_you->samples.begin(), s_you->samples.end());
    feeder->play(std::move(talk));
    QProcess player;
    startPaplay(player, *daemon, u"speakers"_s, s_others->path);
    ASSERT_TRUE(spinUntil([&] { return manager->systemAudioLevel() > 0.005f && manager->microphoneLevel() > 0.005f; }))
        << "levels " << manager->systemAudioLevel() << " " << manager->microphoneLevel();
    EXPECT_FALSE(manager->systemAudioLost());
    EXPECT_FALSE(manager->microphoneLost());

    daemon->kill();
    feeder->removePipe();
    ASSERT_TRUE(spinUntil([&] { return manager->systemAudioLost() && manager->microphoneLost(); }))
        << log.lines().join(u'\n').toStdString();
    player.waitForFinished();
    EXPECT_FLOAT_EQ(manager->systemAudioLevel(), 0);
    EXPECT_FLOAT_EQ(manager->microphoneLevel(), 0);
    EXPECT_EQ(lostChanges, 2);
    // One warning is published, about one of the two.
    const std::optional<MeetingCaptureHealthWarning> warning = manager->healthWarning();
    EXPECT_TRUE(warning == MeetingCaptureHealthWarning::systemAudioInterrupted ||
                warning == MeetingCaptureHealthWarning::microphoneInterrupted)
        << (warning ? int(*warning) : -1);
    EXPECT_FALSE(manager->systemAudioUnavailable());
    EXPECT_FALSE(manager->microphoneUnavailable());
    EXPECT_TRUE(manager->isCapturing());

    daemon->start();
    feeder->reopen();
    ASSERT_TRUE(spinUntil([&] { return !manager->systemAudioLost() && !manager->microphoneLost(); }))
        << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(manager->healthWarning(), std::nullopt);
    ASSERT_TRUE(serverShows(u"speakers"_s, u"headset"_s));
    // The meters move again.
    float loudestSystem = 0;
    float loudestMicrophone = 0;
    QObject::connect(&*manager, &MeetingCaptureManager::systemAudioLevelChanged,
                     [&](float level) { loudestSystem = std::max(loudestSystem, level); });
    QObject::connect(&*manager, &MeetingCaptureManager::microphoneLevelChanged,
                     [&](float level) { loudestMicrophone = std::max(loudestMicrophone, level); });
    speak(u"speakers"_s);
    EXPECT_GT(loudestSystem, 0.005f);
    EXPECT_GT(loudestMicrophone, 0.005f);
    const MeetingCaptureStopResult result = runTask(manager->stopCapture());
    EXPECT_EQ(interruptions, 0);
    ASSERT_TRUE(result.trackReceipts.system.systemStreamInterruptions.has_value());
    EXPECT_EQ(result.trackReceipts.system.systemStreamInterruptions->toJson().value(u"recovered"_s).toInteger(), 1);
    EXPECT_FALSE(manager->systemAudioLost());
    EXPECT_FALSE(manager->microphoneLost());
}

// The others fall silent after speaking while you go on: after 45 s of
// their silence the meeting warns once that system audio looks silent. The
// wall clock the check reads is stepped over the 45 s, so the meeting runs
// for a quarter of a minute instead of nearly one.
TEST_F(MeetingCaptureBothSidesOnDaemon, silentOthersWhileYouSpeakAreWarnedOnce) {
    expectSilentOthersWarnedOnce(kOneSidedSilenceSeconds);
}

// The same in real time, both clocks left alone: nearly a minute of
// meeting, most of it waiting, so that nothing but the stepped wall clock
// makes the test above pass.
TEST_F(MeetingCaptureBothSidesOnDaemon, silentOthersWhileYouSpeakAreWarnedOnceInRealTime) {
    expectSilentOthersWarnedOnce(0);
}

} // namespace micdaemon_test
