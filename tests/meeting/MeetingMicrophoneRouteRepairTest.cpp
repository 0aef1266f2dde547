// The meeting microphone repaired mid-meeting, on a private PulseAudio
// daemon: the real capture manager records through the real microphone
// capture over the daemon's record streams, with a real microphone manager
// for the choice and the automatic source. Pipe sources fed at real pace are
// the microphones (marked USB by their properties), a pipe source nobody
// feeds is one that delivers nothing, a fed one marked internal is the
// built-in microphone. Each row disturbs the route once, and shows the
// receipts that say what happened and a "mic.wav" that kept the monotonic
// clock: a tone fed at a known moment lies at its time, and the track spans
// the meeting from the microphone's start to the stop.

#include "meeting/capture/MeetingMicrophoneStreamCapture.h"

#include "audio/devices/MicrophoneManager.h"
#include "audio/devices/RegistryHarness.h"
#include "audio/power/AwakeTime.h"
#include "core/Clock.h"
#include "core/LinuxFileOps.h"
#include "core/Log.h"
#include "fakes/meeting/GrantedCaptureSurroundings.h"
#include "meeting/ScreenRecordingPermissionCache.h"
#include "meeting/capture/MeetingCaptureService.h"
#include "meeting/capture/SystemAudioStreamCapture.h"
#include "meeting/capture/SystemStreamRestartController.h"
#include "platform/media/FfmpegAudioFileWriters.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/meetingmic/PulseMeetingMicrophoneStreams.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/systemaudio/PulseSystemAudioSource.h"
#include "support/FloatWavFile.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/PrivatePulseAudio.h"
#include "support/PulsePipeSource.h"
#include "support/RequiredTools.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

using namespace Qt::Literals::StringLiterals;

// Named as well: the test files are compiled in batches.
namespace micrepairondaemon {

class MicRouteRepairOnDaemon;

namespace {

using Reason = MeetingMicrophoneRestartReason;
using Outcome = MeetingMicrophoneRestartOutcome;
using Category = MeetingMicrophoneRouteCategory;
using Warning = MeetingCaptureHealthWarning;

constexpr int kTrackRate = 16'000;
// Loudness in windows of 10 ms.
constexpr int kWindow = 160;
constexpr float kLoudLevel = 0.02f;
// Quiet this long between two sounds makes them two.
constexpr int kQuietWindowsBetweenSounds = 10;
// The track against the monotonic clock.
constexpr double kClockTolerance = 0.05;
// What a fed pipe source holds while nobody records from it, and hands a
// new stream at once: sound from before the stream's start.
constexpr double kPipeBacklogSeconds = 0.05;
// A stream's first stamps are its own estimate until its steering has heard
// the source for a while: as much as this early beyond the backlog
// (measured), settled by a silence soon after.
constexpr double kFirstStampSeconds = 0.05;
// What a stream delivers before a tone on it is marked.
constexpr double kSettleSeconds = 0.5;
constexpr std::int64_t kTapFrames = MeetingMicrophoneStreamCapture::kTapBufferFrames;

double monotonicNow() {
    return SystemClock::shared().monotonicSeconds();
}

// Where each sound of a 16 kHz mono track begins, in seconds.
std::vector<double> soundOnsets(std::span<const float> samples) {
    std::vector<double> onsets;
    int quiet = kQuietWindowsBetweenSounds;
    for (std::size_t at = 0; at + kWindow <= samples.size(); at += kWindow) {
        double sum = 0;
        for (std::size_t i = at; i < at + kWindow; ++i)
            sum += double(samples[i]) * samples[i];
        const bool loud = std::sqrt(sum / kWindow) >= kLoudLevel;
        if (loud && quiet >= kQuietWindowsBetweenSounds)
            onsets.push_back(double(at) / kTrackRate);
        quiet = loud ? 0 : quiet + 1;
    }
    return onsets;
}

// What the manager handed on as microphone samples, pads included.
class MicSamples {
public:
    void append(const std::vector<float>& samples) {
        std::lock_guard guard(m_lock);
        m_samples.insert(m_samples.end(), samples.begin(), samples.end());
    }
    std::vector<float> samples() const {
        std::lock_guard guard(m_lock);
        return m_samples;
    }

private:
    mutable std::mutex m_lock;
    std::vector<float> m_samples;
};

// Monotonic times of log lines as they are written.
class LineTimes {
public:
    explicit LineTimes(QString line) : m_line(std::move(line)) {
        m_token = LogSink::addObserver([this](const QString& written) {
            if (!written.startsWith(m_line))
                return;
            const double now = monotonicNow();
            std::lock_guard guard(m_lock);
            m_times.push_back(now);
        });
    }
    ~LineTimes() { LogSink::removeObserver(m_token); }
    LineTimes(const LineTimes&) = delete;
    LineTimes& operator=(const LineTimes&) = delete;

    std::optional<double> first() const {
        std::lock_guard guard(m_lock);
        return m_times.empty() ? std::nullopt : std::optional<double>(m_times.front());
    }

private:
    const QString m_line;
    mutable std::mutex m_lock;
    std::vector<double> m_times;
    int m_token = 0;
};

// Which source the meeting starts on.
enum class MicStart {
    // A fed USB headset, the default input, under Automatic.
    automaticHeadset,
    // The same headset chosen in the menu, another fed source the default.
    chosenHeadset,
    // Under Automatic, the default input is a source nobody feeds.
    unfedDefault,
};

// What one restart receipt says happened.
struct ExpectedRepair {
    Reason reason;
    Outcome outcome;
    qint64 attempts;
    // The source that took over; none when nothing did.
    std::optional<Category> newCategory;
    std::optional<double> newSampleRate;
    // Rebuilt on the automatic source in place of a chosen one that is gone.
    bool substituted = false;
    bool operator==(const ExpectedRepair&) const = default;
};

void PrintTo(const ExpectedRepair& repair, std::ostream* out) {
    *out << rawText(repair.reason).toStdString() << '/' << rawText(repair.outcome).toStdString()
         << " attempts=" << repair.attempts << " new="
         << (repair.newCategory ? rawText(*repair.newCategory).toStdString() : std::string("none")) << '@'
         << repair.newSampleRate.value_or(0) << (repair.substituted ? " substituted" : "");
}

struct RouteRepairRow {
    const char* name;
    MicStart start;
    // A fed source marked internal: the built-in microphone.
    bool builtIn = false;
    // What happens mid-meeting, with the tones the track must hold.
    std::function<void(MicRouteRepairOnDaemon&)> script;
    std::vector<ExpectedRepair> receipts;
    // The manager's warning once the meeting was repaired.
    std::optional<Warning> warningAtEnd;
};

void PrintTo(const RouteRepairRow& row, std::ostream* out) {
    *out << row.name;
}

} // namespace

// One meeting per row on a daemon of its own: a null sink as the default
// output, the row's sources, the manager with both captures.
class MicRouteRepairOnDaemon : public ::testing::TestWithParam<RouteRepairRow>, public RegistryHarness {
public:
    void SetUp() override {
        REQUIRE_TOOLS(u"pulseaudio"_s, u"pactl"_s);
        const RouteRepairRow& row = GetParam();
        daemon.emplace(QStringList{u"module-null-sink sink_name=speakers"_s});
        daemon->pactl({u"set-default-sink"_s, u"speakers"_s});
        QString defaultSource;
        switch (row.start) {
        case MicStart::automaticHeadset:
            headset = feed(u"headset"_s, 16'000, 1);
            dock = feed(u"dock"_s, 48'000, 2);
            defaultSource = u"headset"_s;
            break;
        case MicStart::chosenHeadset:
            headset = feed(u"headset"_s, 16'000, 1);
            dock = feed(u"dock"_s, 48'000, 2);
            defaultSource = u"dock"_s;
            break;
        case MicStart::unfedDefault:
            loadUnfedSource(u"quiet"_s);
            defaultSource = u"quiet"_s;
            break;
        }
        // A pipe source marked internal rather than the daemon's sine source,
        // which posts its tone in blocks of seconds: a track's end could not
        // be held against the stop.
        if (row.builtIn)
            builtIn = feed(u"builtin"_s, 48'000, 1, u"device.form_factor=internal"_s);
        daemon->pactl({u"set-default-source"_s, defaultSource});
        devices.emplace(daemon->server());
        ASSERT_TRUE(defaultSourceIs(defaultSource));

        microphones = std::make_unique<MicrophoneManager>(MicrophoneManager::Services{
            *devices, settings, permission, monitor, SystemClock::shared(), QtTimerSource::shared(), {}});
        if (row.start == MicStart::chosenHeadset) {
            const QString chosen = sourceUid(u"headset"_s);
            ASSERT_FALSE(chosen.isEmpty());
            microphones->setSelectedDeviceId(chosen);
        }
        streams.emplace(*devices);
        capture.emplace(*devices, *streams, *microphones, permission, LinuxFileOps::shared(), SystemClock::shared(),
                        QtTimerSource::shared());
        systemSource.emplace(*devices);
        system.emplace(*systemSource, writers, LinuxFileOps::shared(), QString());
        restart.emplace(MeetingSystemStreamRestartController::Dependencies::live(
                            *system, access, AwakeClock{SystemClock::shared(), QtTimerSource::shared()}),
                        QtTimerSource::shared());
        ScreenRecordingPermissionCache::shared().resetForTesting();
        manager.emplace(MeetingCaptureService::Parts{*system, *capture, *systemSource, access,
                                                     ScreenRecordingPermissionCache::shared(), *restart,
                                                     LinuxFileOps::shared(), SystemClock::shared(),
                                                     QtTimerSource::shared()});
        manager->onMicAudioSamples = [this](const std::vector<float>& samples) { micSamples.append(samples); };
    }

    void TearDown() override {
        if (manager && manager->isCapturing())
            runTask(manager->stopCapture());
        manager.reset();
        restart.reset();
        system.reset();
        systemSource.reset();
        capture.reset();
        streams.reset();
        microphones.reset();
        feeders.clear();
        devices.reset();
        daemon.reset();
    }

    // A pipe source fed silence at real pace, a USB microphone by its properties.
    PulsePipeSource* feed(const QString& name, int rate, int channels,
                                      const QString& properties = u"device.bus=usb"_s) {
        feeders.push_back(std::make_unique<PulsePipeSource>(
            *daemon, PulsePipeSource::Options{name, rate, channels, 1.0,
                                                          {u"source_properties="_s + properties}, false}));
        return feeders.back().get();
    }

    // A USB microphone that sends nothing: a pipe source nobody writes to.
    void loadUnfedSource(const QString& name) {
        daemon->loadModule(u"module-pipe-source"_s,
                           {u"source_name="_s + name, u"file="_s + daemon->runtimePath() + u'/' + name + u".fifo"_s,
                            u"format=float32le"_s, u"channels=1"_s, u"rate=16000"_s,
                            u"source_properties=device.bus=usb"_s});
    }

    bool defaultSourceIs(const QString& name) {
        return spinUntil([&] {
            const AudioDeviceSnapshot snapshot = devices->snapshot();
            const AudioDeviceInfo* source = snapshot.source(snapshot.defaultSourceId);
            return snapshot.reachable && source && source->serverName == name;
        });
    }

    QString sourceUid(const QString& name) {
        QString uid;
        spinUntil([&] {
            for (const AudioDeviceInfo& source : devices->snapshot().sources)
                if (source.serverName == name)
                    uid = source.uid;
            return !uid.isEmpty();
        });
        return uid;
    }

    void startMeeting() {
        runTask(manager->startCapture(QString(), true, MeetingAudioHostKind::app,
                                      {session.file(u"system.m4a"_s), session.file(u"mic.wav"_s)}));
        ASSERT_TRUE(manager->isCapturing());
        ASSERT_FALSE(manager->microphoneUnavailable());
    }

    // The feeder's tone from now on; its first frame's time is a mark the
    // track must hold at its time.
    // A tone is marked only once the running stream has delivered a little,
    // past its first stamps. A paused feeder instead is let go only once its
    // tone is asked for, so that its first block after the pause is the mark.
    void markTone(PulsePipeSource& feeder, bool resume = false) {
        if (!resume) {
            const std::size_t before = micSamples.samples().size();
            ASSERT_TRUE(spinUntil([&] {
                return micSamples.samples().size() >= before + std::size_t(kSettleSeconds * kTrackRate);
            }));
        }
        feeder.startTone();
        if (resume)
            feeder.setPaused(false);
        ASSERT_TRUE(spinUntil([&] { return feeder.toneDueAt().has_value(); }));
        marks.push_back(*feeder.toneDueAt());
    }

    // Waits until the samples handed on hold `count` sounds, the last one
    // half a second long.
    void waitForSounds(std::size_t count) {
        ASSERT_TRUE(spinUntil([&] {
            const std::vector<float> samples = micSamples.samples();
            const std::vector<double> onsets = soundOnsets(samples);
            return onsets.size() >= count && double(samples.size()) / kTrackRate > onsets[count - 1] + 0.5;
        })) << "sounds: " << soundOnsets(micSamples.samples()).size();
    }

    // Waits until the manager holds `count` restart receipts.
    void waitForReceipts(std::size_t count) {
        ASSERT_TRUE(spinUntil([&] { return manager->microphoneRestartReceipts().size() >= count; }))
            << log.lines().filter(u"[MicCapture]"_s).join(u'\n').toStdString();
    }

    std::optional<PrivatePulseAudio> daemon;
    std::vector<std::unique_ptr<PulsePipeSource>> feeders;
    PulsePipeSource* headset = nullptr;
    PulsePipeSource* dock = nullptr;
    PulsePipeSource* builtIn = nullptr;
    std::optional<PulseAudioDevices> devices;
    std::unique_ptr<MicrophoneManager> microphones;
    std::optional<PulseMeetingMicrophoneStreams> streams;
    std::optional<MeetingMicrophoneStreamCapture> capture;
    FfmpegAudioFileWriters writers{LinuxFileOps::shared()};
    GrantedScreenCaptureAccess access;
    std::optional<PulseSystemAudioSource> systemSource;
    std::optional<SystemAudioStreamCapture> system;
    std::optional<MeetingSystemStreamRestartController> restart;
    std::optional<MeetingCaptureService> manager;
    TempDir session;
    LogCapture log;
    LineTimes micStarts{u"[MicCapture] 🎤 AVAudioEngine started"_s};
    MicSamples micSamples;
    // Monotonic times of the tones fed, in order.
    std::vector<double> marks;
};

namespace {

const RouteRepairRow kRouteRepairRows[] = {
    {"sourceUnloadedWithAnotherAsTheAutomaticChoice", MicStart::automaticHeadset, false,
     [](MicRouteRepairOnDaemon& rig) {
         rig.markTone(*rig.headset);
         rig.waitForSounds(1);
         rig.headset->unload();
         rig.waitForReceipts(1);
         rig.markTone(*rig.dock);
         rig.waitForSounds(2);
     },
     {{Reason::deviceDied, Outcome::restarted, 1, Category::usb, 48'000}}, std::nullopt},
    {"rebuildsThatGetNothingGiveUpUntilASourceIsLoaded", MicStart::unfedDefault, false,
     [](MicRouteRepairOnDaemon& rig) {
         rig.waitForReceipts(1);
         EXPECT_EQ(rig.manager->healthWarning(), std::optional<Warning>(Warning::microphoneInterrupted));
         EXPECT_TRUE(rig.log.contains(
             u"[MicCapture] ⚠️ Route recovery gave up reason=stalled cause=built_in_unavailable attempts=3"_s));
         // A headset plugged in becomes the default input.
         PulsePipeSource* plugged = rig.feed(u"plugged"_s, 16'000, 1);
         rig.daemon->pactl({u"set-default-source"_s, u"plugged"_s});
         rig.waitForReceipts(2);
         rig.markTone(*plugged);
         rig.waitForSounds(1);
     },
     {{Reason::stalled, Outcome::failed, 3, std::nullopt, std::nullopt},
      {Reason::topologyChangedAfterFailure, Outcome::restarted, 1, Category::usb, 16'000}}, std::nullopt},
    {"rebuildsThatGetNothingFallBackToTheBuiltInMicrophone", MicStart::unfedDefault, true,
     [](MicRouteRepairOnDaemon& rig) {
         rig.waitForReceipts(1);
         rig.markTone(*rig.builtIn);
         rig.waitForSounds(1);
     },
     {{Reason::stalled, Outcome::fellBackToBuiltIn, 4, Category::builtIn, 48'000}}, Warning::microphoneSwitchedToBuiltIn},
    {"chosenSourceGoneAndBack", MicStart::chosenHeadset, false,
     [](MicRouteRepairOnDaemon& rig) {
         rig.markTone(*rig.headset);
         rig.waitForSounds(1);
         rig.headset->unload();
         rig.waitForReceipts(1);
         EXPECT_EQ(rig.manager->healthWarning(), std::optional<Warning>(Warning::selectedMicrophoneUnavailable));
         PulsePipeSource* back = rig.feed(u"headset"_s, 16'000, 1);
         rig.waitForReceipts(2);
         rig.markTone(*back);
         rig.waitForSounds(2);
     },
     {{Reason::deviceDied, Outcome::restarted, 1, Category::usb, 48'000, true},
      {Reason::selectedDeviceReturned, Outcome::restarted, 1, Category::usb, 16'000}},
     std::nullopt},
    {"feederPausedForFourSeconds", MicStart::automaticHeadset, false,
     [](MicRouteRepairOnDaemon& rig) {
         rig.markTone(*rig.headset);
         rig.waitForSounds(1);
         rig.headset->setPaused(true);
         const double pausedAt = monotonicNow();
         // Sound fed while nobody records waits in the pipe and reaches the
         // next stream as a burst from the past: the feeder is let go once
         // the rebuilt stream listens, and not before 4 s.
         ASSERT_TRUE(spinUntil(
             [&] { return rig.log.countStartingWith(u"[MicCapture] 🎤 Device format:"_s) >= 2; }));
         const double pausedFor = monotonicNow() - pausedAt;
         if (pausedFor < 4.0)
             spinFor(std::chrono::milliseconds(std::lround((4.0 - pausedFor) * 1000)));
         rig.markTone(*rig.headset, true);
         rig.waitForReceipts(1);
         rig.waitForSounds(2);
     },
     {{Reason::stalled, Outcome::restarted, 1, Category::usb, 16'000}}, std::nullopt},
    {"anotherDefaultInputUnderAutomatic", MicStart::automaticHeadset, false,
     [](MicRouteRepairOnDaemon& rig) {
         rig.markTone(*rig.headset);
         rig.waitForSounds(1);
         rig.daemon->pactl({u"set-default-source"_s, u"dock"_s});
         rig.waitForReceipts(1);
         rig.markTone(*rig.dock);
         rig.waitForSounds(2);
     },
     {{Reason::defaultInputChanged, Outcome::restarted, 1, Category::usb, 48'000}}, std::nullopt},
};

} // namespace

// Each row: the receipts say what happened, and "mic.wav" kept the clock
// through it: every tone at its time, the silence of the gap padded, the
// track spanning the microphone's start to the stop.
TEST_P(MicRouteRepairOnDaemon, repairsTheRouteAndKeepsTheTrackOnTheClock) {
    const RouteRepairRow& row = GetParam();
    startMeeting();
    row.script(*this);
    if (HasFatalFailure())
        return;
    // The stop ends the warnings with the meeting.
    EXPECT_EQ(manager->healthWarning(), row.warningAtEnd);
    const double stopAt = monotonicNow();
    const MeetingCaptureStopResult result = runTask(manager->stopCapture());

    const std::vector<MeetingMicrophoneRestartReceipt> receipts = manager->microphoneRestartReceipts();
    std::vector<ExpectedRepair> happened;
    for (const MeetingMicrophoneRestartReceipt& receipt : receipts)
        happened.push_back({receipt.reason, receipt.outcome, receipt.attempts, receipt.newCategory,
                            receipt.newSampleRate, receipt.substitutedForSelectedDevice.value_or(false)});
    EXPECT_EQ(happened, row.receipts);
    for (const MeetingMicrophoneRestartReceipt& receipt : receipts) {
        SCOPED_TRACE(rawText(receipt.reason).toStdString());
        ASSERT_TRUE(receipt.offsetSeconds.has_value());
        if (receipt.outcome == Outcome::failed)
            continue;
        // Every repair padded the time the microphone was lost.
        EXPECT_GT(receipt.paddedSilenceSeconds.value_or(0), 0.0);
        EXPECT_NE(receipt.padTruncated, std::optional<bool>(true));
    }

    ASSERT_EQ(result.micURL, std::optional<QString>(session.file(u"mic.wav"_s)));
    const FloatWavFile track = readFloatWavFile(*result.micURL);
    EXPECT_EQ(track.format, 3); // IEEE float
    EXPECT_EQ(track.channels, 1);
    EXPECT_EQ(track.rate, quint32(kTrackRate));
    const std::vector<double> onsets = soundOnsets(track.samples);
    const std::optional<double> micStart = micStarts.first();
    ASSERT_TRUE(micStart.has_value());

    // Where the track's first sample lies on the monotonic clock: by the
    // first tone when the first source sounded, else at the microphone's
    // start, from which the silence of sources that sent nothing counts.
    const bool firstSourceSounded = row.start != MicStart::unfedDefault;
    ASSERT_EQ(onsets.size(), marks.size());
    const double origin = firstSourceSounded ? marks.front() - onsets.front() : *micStart;
    const double startLead = *micStart - origin;
    EXPECT_GE(startLead, -kClockTolerance);
    EXPECT_LE(startLead, kPipeBacklogSeconds + kFirstStampSeconds + kClockTolerance);
    for (std::size_t i = firstSourceSounded ? 1 : 0; i < marks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(onsets[i], marks[i] - origin, kClockTolerance);
    }
    // The stop drops the buffer still being filled.
    const double endLag = stopAt - (origin + track.seconds());
    EXPECT_GE(endLag, -kClockTolerance);
    EXPECT_LE(endLag, double(kTapFrames) / kTrackRate + kClockTolerance);
}

INSTANTIATE_TEST_SUITE_P(Daemon, MicRouteRepairOnDaemon, ::testing::ValuesIn(kRouteRepairRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace micrepairondaemon
