// The system capture over the sound server's monitor, end to end: on a
// private PulseAudio daemon whose null sink is the default output, speech
// played with paplay goes through SystemAudioStreamCapture into the AAC
// track, the 16 kHz recovery copy and the owner's samples, and survives the
// daemon's death by a restarted stream; and, with a fake card instead of a
// daemon, a stream steered onto the monotonic clock for two hours still lets
// a restarted one line up.

#include "meeting/capture/SystemAudioStreamCapture.h"

#include "core/Clock.h"
#include "core/LinuxFileOps.h"
#include "fakes/platform/FakeSoundCard.h"
#include "meeting/capture/SystemAudioStreamTimeline.h"
#include "platform/media/FfmpegAudioFileWriters.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/systemaudio/PulseSystemAudioSource.h"
#include "platform/systemaudio/SystemAudioClockSteering.h"
#include "support/DecodedAudio.h"
#include "support/HangBound.h"
#include "support/LogCapture.h"
#include "support/Loudness.h"
#include "support/PrintTo.h"
#include "support/PrivatePulseAudio.h"
#include "support/PulseClientProcess.h"
#include "support/PulseDefaultSink.h"
#include "support/RequiredTools.h"
#include "support/RunTask.h"
#include "support/SpeechClip.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QFile>
#include <QProcess>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <variant>
#include <vector>

using namespace Qt::Literals::StringLiterals;

// Named as well: the test files are compiled in batches.
namespace systemaudioendtoend {
namespace {

constexpr int kCopyRate = 16'000;
// Placements agree within two windows and an encoder frame of slack.
constexpr double kPlacementTolerance = 0.03;
constexpr double kLengthTolerance = 0.05;

double monotonicNow() {
    return SystemClock::shared().monotonicSeconds();
}

// The recovery copy as it lies on disk.
struct RecoveryCopy {
    quint32 sampleRate = 0;
    quint16 channels = 0;
    quint32 declaredDataBytes = 0;
    qint64 dataBytes = 0;
    std::vector<float> samples;
    double seconds() const { return double(samples.size()) / kCopyRate; }
};

RecoveryCopy readRecoveryCopy(const QString& path) {
    RecoveryCopy copy;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return copy;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 44)
        return copy;
    copy.channels = qFromLittleEndian<quint16>(bytes.constData() + 22);
    copy.sampleRate = qFromLittleEndian<quint32>(bytes.constData() + 24);
    copy.declaredDataBytes = qFromLittleEndian<quint32>(bytes.constData() + 40);
    copy.dataBytes = bytes.size() - 44;
    for (qsizetype at = 44; at + 2 <= bytes.size(); at += 2)
        copy.samples.push_back(float(qFromLittleEndian<qint16>(bytes.constData() + at)) / 32767.0f);
    return copy;
}

// What the capture told its owner. All but the stream's end come from the
// audio queue, one buffer at a time, so their order is the track's.
class CaptureRecord {
public:
    void attach(SystemAudioCapture& capture) {
        capture.onSessionStarted = [this](const MediaTime& at) {
            std::lock_guard guard(m_lock);
            m_sessionStart = at.seconds();
        };
        capture.onRawSamples = [this](const std::vector<float>& samples) {
            std::lock_guard guard(m_lock);
            m_raw.insert(m_raw.end(), samples.begin(), samples.end());
        };
        capture.onTransportEvent = [this](const MeetingAudioTransportEvent& event) {
            std::lock_guard guard(m_lock);
            m_transport.push_back(event);
        };
        capture.onSilencePadded = [this](double seconds) {
            // The pad's samples have already gone out, the buffer after it not yet.
            std::lock_guard guard(m_lock);
            m_pads.push_back({seconds, m_transport.size(), m_raw.size()});
        };
        capture.onTimelineRejected = [this](const QString& reason) {
            std::lock_guard guard(m_lock);
            m_rejections.push_back(reason);
        };
        capture.onStreamStopped = [this](std::exception_ptr error) {
            std::lock_guard guard(m_lock);
            m_stops.push_back(error);
        };
    }

    struct Pad {
        double seconds = 0;
        std::size_t eventsBefore = 0;
        std::size_t samplesBefore = 0;
    };

    std::optional<double> sessionStart() const {
        std::lock_guard guard(m_lock);
        return m_sessionStart;
    }
    std::vector<float> raw() const {
        std::lock_guard guard(m_lock);
        return m_raw;
    }
    double rawSeconds() const {
        std::lock_guard guard(m_lock);
        return double(m_raw.size()) / kCopyRate;
    }
    std::vector<MeetingAudioTransportEvent> transport() const {
        std::lock_guard guard(m_lock);
        return m_transport;
    }
    std::vector<Pad> pads() const {
        std::lock_guard guard(m_lock);
        return m_pads;
    }
    std::vector<QString> rejections() const {
        std::lock_guard guard(m_lock);
        return m_rejections;
    }
    std::vector<std::exception_ptr> stops() const {
        std::lock_guard guard(m_lock);
        return m_stops;
    }

private:
    mutable std::mutex m_lock;
    std::optional<double> m_sessionStart;
    std::vector<float> m_raw;
    std::vector<MeetingAudioTransportEvent> m_transport;
    std::vector<Pad> m_pads;
    std::vector<QString> m_rejections;
    std::vector<std::exception_ptr> m_stops;
};

// The stream error's domain and code, or an empty domain for another error.
std::pair<QString, int> streamErrorOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SystemAudioStreamError& streamError) {
        return {streamError.domain(), streamError.code()};
    } catch (...) {
        return {QString(), 0};
    }
}

// The time the accepted buffers cover on the monotonic clock, from the
// first one's start to the last one's end.
double acceptedSpan(const std::vector<MeetingAudioTransportEvent>& events) {
    if (events.empty())
        return 0;
    return events.back().sourceStartSeconds + events.back().sourceDurationSeconds - events.front().sourceStartSeconds;
}

constexpr PulseReconnectDelays kQuickReconnects {std::chrono::milliseconds(20), std::chrono::milliseconds(200)};

class SystemAudioCaptureOnDaemon : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!firstMissingTool({u"espeak-ng"_s, u"paplay"_s, u"pulseaudio"_s, u"pactl"_s}).isEmpty())
            return;
        s_folder = new TempDir;
        const QString path = s_folder->file(u"speech.wav"_s);
        if (writeSpeechClip(path, u"one two three"_s))
            s_speech = path;
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
        s_speech.clear();
    }

    void SetUp() override {
        REQUIRE_TOOLS(u"espeak-ng"_s, u"paplay"_s, u"pulseaudio"_s, u"pactl"_s);
        ASSERT_FALSE(s_speech.isEmpty()) << "espeak-ng could not make the speech clip";
        // The daemon loads the sink at every start, so it is there again
        // after a restart.
        daemon.emplace(QStringList {u"module-null-sink sink_name=speakers"_s});
        devices.emplace(daemon->server(), kQuickReconnects);
        source.emplace(*devices);
        capture.emplace(*source, writers, LinuxFileOps::shared(), u"com.murmurscribe.Murmurscribe"_s);
        record.attach(*capture);
        ASSERT_TRUE(serverShowsTheSpeakers());
    }

    void TearDown() override {
        if (capturing && capture)
            runTask(capture->stop());
        // The streams the capture holds use the devices' connection.
        capture.reset();
        source.reset();
        devices.reset();
        daemon.reset();
    }

    bool serverShowsTheSpeakers() {
        return waitForDefaultSink(*devices, u"speakers"_s);
    }

    void startCapture() {
        runTask(capture->start(trackPath));
        capturing = true;
    }

    bool stopCapture() {
        capturing = false;
        return runTask(capture->stop());
    }

    // Plays the clip to its end; the monotonic time just before the player
    // was started.
    double playSpeech() {
        const double launched = monotonicNow();
        QProcess player;
        startPaplay(player, *daemon, u"speakers"_s, s_speech);
        EXPECT_TRUE(player.waitForFinished(kHangBoundMs));
        EXPECT_EQ(player.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(player.exitCode(), 0) << player.readAllStandardError().toStdString();
        return launched;
    }

    // Waits until the samples hold speech at or after track second `from`
    // and a little of what followed it: the whole clip has been captured.
    bool speechCaptured(double from) {
        return spinUntil([&] {
            const std::vector<float> raw = record.raw();
            const std::optional<double> onset = Loudness(raw).onset(from);
            return onset && double(raw.size()) / kCopyRate > *onset + clip().span + 0.3;
        });
    }

    struct Clip {
        double span = 0;
        double level = 0;
    };
    // The clip as the decoder reads it: how long its speech lasts and how
    // loud it is.
    static const Clip& clip() {
        static const Clip measured = [] {
            const DecodedAudio decoded = decodeAt16k(s_speech);
            const Loudness loudness(decoded.samples);
            Clip clip;
            const double onset = loudness.onset().value_or(0);
            const double offset = loudness.offset().value_or(0);
            clip.span = offset - onset;
            clip.level = loudness.level(onset, offset);
            return clip;
        }();
        return measured;
    }

    static inline TempDir* s_folder = nullptr;
    static inline QString s_speech;

    TempDir folder;
    const QString trackPath = folder.file(u"system.m4a"_s);
    const QString recoveryPath = folder.file(u"system-recovery.wav"_s);
    FfmpegAudioFileWriters writers {LinuxFileOps::shared()};
    std::optional<PrivatePulseAudio> daemon;
    std::optional<PulseAudioDevices> devices;
    std::optional<PulseSystemAudioSource> source;
    std::optional<SystemAudioStreamCapture> capture;
    CaptureRecord record;
    bool capturing = false;
};

// The speech is where it was played in all three: the track (48 kHz stereo
// AAC), the recovery copy (16 kHz) and the samples handed to the owner;
// before the player started there is nothing but silence.
TEST_F(SystemAudioCaptureOnDaemon, speechPlayedOnTheDefaultOutputIsInTheTrackTheCopyAndTheSamples) {
    startCapture();
    // Some quiet first, to tell the speech's place by.
    ASSERT_TRUE(spinUntil([&] { return record.rawSeconds() > 0.5; }));
    const std::optional<double> sessionStart = record.sessionStart();
    ASSERT_TRUE(sessionStart.has_value());
    const double launched = playSpeech() - *sessionStart;
    ASSERT_GT(launched, 0.5);
    ASSERT_TRUE(speechCaptured(0));
    EXPECT_TRUE(stopCapture());

    EXPECT_TRUE(record.stops().empty());
    EXPECT_TRUE(record.rejections().empty());
    EXPECT_TRUE(record.pads().empty());
    const std::vector<MeetingAudioTransportEvent> events = record.transport();
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(std::all_of(events.begin(), events.end(), [](const auto& e) { return e.writerAccepted; }));
    EXPECT_DOUBLE_EQ(events.front().sourceStartSeconds, *sessionStart);

    const DecodedAudio track = decodeAt16k(trackPath);
    EXPECT_EQ(track.format.sampleRate, 48'000);
    EXPECT_EQ(track.format.channels, 2);
    const RecoveryCopy copy = readRecoveryCopy(recoveryPath);
    EXPECT_EQ(copy.sampleRate, quint32(kCopyRate));
    EXPECT_EQ(copy.channels, 1);
    EXPECT_EQ(qint64(copy.declaredDataBytes), copy.dataBytes);
    const std::vector<float> raw = record.raw();

    const struct {
        const char* name;
        std::span<const float> samples;
    } views[] = {{"track", track.samples}, {"recovery copy", copy.samples}, {"samples", raw}};
    const std::optional<double> trackOnset = Loudness(track.samples).onset();
    ASSERT_TRUE(trackOnset.has_value());
    for (const auto& signal : views) {
        SCOPED_TRACE(signal.name);
        const Loudness loudness(signal.samples);
        EXPECT_NEAR(loudness.seconds(), acceptedSpan(events), kLengthTolerance);
        // Not before the player started, but for the windows' grain and
        // the server's latency estimate in the stamps: the quiet before it
        // is checked up to that same allowance, since the first window of
        // the speech may begin inside it.
        EXPECT_LT(loudness.loudest(0, launched - kPlacementTolerance), Loudness::kSilenceLevel);
        const std::optional<double> onset = loudness.onset();
        const std::optional<double> offset = loudness.offset();
        ASSERT_TRUE(onset && offset);
        EXPECT_GE(*onset, launched - kPlacementTolerance);
        EXPECT_NEAR(*onset, *trackOnset, kPlacementTolerance);
        // All of it, at its own pace and level.
        EXPECT_NEAR(*offset - *onset, clip().span, kLengthTolerance);
        const double ratio = loudness.level(*onset, *offset) / clip().level;
        EXPECT_GT(ratio, 0.7);
        EXPECT_LT(ratio, 1.4);
    }
}

// The daemon dies and comes back: the stream's end reaches the owner as a
// lost connection, a restarted stream continues the same track after
// silence as long as the time without one, and the track and its copy keep
// the length of the time the capture covered.
TEST_F(SystemAudioCaptureOnDaemon, aRestartAfterTheDaemonCameBackContinuesTheTrackAfterSilence) {
    LogCapture log;
    startCapture();
    ASSERT_TRUE(spinUntil([&] { return record.rawSeconds() > 0.5; }));

    const double killed = monotonicNow();
    daemon->kill();
    ASSERT_TRUE(spinUntil([&] { return !record.stops().empty(); }));
    ASSERT_EQ(record.stops().size(), 1u);
    EXPECT_EQ(streamErrorOf(record.stops().front()), std::make_pair(u"sck"_s, -3805));

    // While the daemon is away a restart fails and leaves nothing behind
    // that would stand in the way of the next one.
    std::exception_ptr awayError;
    try {
        runTask(capture->restartStream({}));
    } catch (...) {
        awayError = std::current_exception();
    }
    EXPECT_EQ(streamErrorOf(awayError), std::make_pair(u"sck"_s, -3811));
    // The outage lasts half a second, as a server's restart may; nothing
    // waits on it, and any length would do.
    spinFor(std::chrono::milliseconds(500));

    daemon->start();
    ASSERT_TRUE(serverShowsTheSpeakers());
    const double restarting = monotonicNow();
    runTask(capture->restartStream({}));
    const double restarted = monotonicNow();
    EXPECT_TRUE(log.contains(u"[SystemAudio] 🔁 Stream restarted into the same track"_s));
    ASSERT_TRUE(spinUntil([&] { return !record.pads().empty(); }));
    const double resumedAt = record.rawSeconds();
    playSpeech();
    ASSERT_TRUE(speechCaptured(resumedAt));
    EXPECT_TRUE(stopCapture());

    EXPECT_EQ(record.stops().size(), 1u);
    EXPECT_TRUE(record.rejections().empty());
    const std::vector<CaptureRecord::Pad> pads = record.pads();
    ASSERT_EQ(pads.size(), 1u);
    const CaptureRecord::Pad& pad = pads.front();
    const std::vector<MeetingAudioTransportEvent> events = record.transport();
    ASSERT_GT(pad.eventsBefore, 0u);
    ASSERT_LT(pad.eventsBefore, events.size());
    EXPECT_TRUE(std::all_of(events.begin(), events.end(), [](const auto& e) { return e.writerAccepted; }));

    // The gap between the two streams on the monotonic clock: the old one's
    // sound ends before the kill, the new one begins while the restart runs.
    const MeetingAudioTransportEvent& lastOld = events[pad.eventsBefore - 1];
    const MeetingAudioTransportEvent& firstNew = events[pad.eventsBefore];
    const double oldEnd = lastOld.sourceStartSeconds + lastOld.sourceDurationSeconds;
    EXPECT_LE(oldEnd, killed + kPlacementTolerance);
    EXPECT_GE(firstNew.sourceStartSeconds, restarting - 0.01);
    EXPECT_LE(firstNew.sourceStartSeconds, restarted + 0.01);
    EXPECT_NEAR(pad.seconds, firstNew.sourceStartSeconds - oldEnd, 1.0 / 48'000 + 1e-6);
    EXPECT_GE(pad.seconds, restarting - killed - kPlacementTolerance);

    const DecodedAudio track = decodeAt16k(trackPath);
    const RecoveryCopy copy = readRecoveryCopy(recoveryPath);
    EXPECT_EQ(qint64(copy.declaredDataBytes), copy.dataBytes);
    const std::vector<float> raw = record.raw();
    const double span = acceptedSpan(events);
    EXPECT_NEAR(track.seconds(), span, kLengthTolerance);
    EXPECT_NEAR(copy.seconds(), span, kLengthTolerance);
    EXPECT_NEAR(double(raw.size()) / kCopyRate, span, kLengthTolerance);

    // The pad is silence where the new stream's sound would otherwise have
    // gone; the speech played after the restart comes after it.
    const double padStart = double(pad.samplesBefore) / kCopyRate - pad.seconds;
    const double padEnd = double(pad.samplesBefore) / kCopyRate;
    EXPECT_NEAR(padStart, oldEnd - events.front().sourceStartSeconds, kPlacementTolerance);
    const auto padSamples = std::size_t(pad.seconds * kCopyRate);
    ASSERT_GE(pad.samplesBefore, padSamples);
    ASSERT_GE(copy.samples.size(), pad.samplesBefore);
    for (std::size_t i = pad.samplesBefore - padSamples; i < pad.samplesBefore; ++i) {
        ASSERT_EQ(raw[i], 0.0f) << i;
        ASSERT_EQ(copy.samples[i], 0.0f) << i;
    }
    const struct {
        const char* name;
        std::span<const float> samples;
    } views[] = {{"track", track.samples}, {"recovery copy", copy.samples}, {"samples", raw}};
    const std::optional<double> trackOnset = Loudness(track.samples).onset(padEnd);
    ASSERT_TRUE(trackOnset.has_value());
    for (const auto& signal : views) {
        SCOPED_TRACE(signal.name);
        const Loudness loudness(signal.samples);
        EXPECT_LT(loudness.loudest(padStart + 0.02, padEnd - 0.02), Loudness::kSilenceLevel);
        const std::optional<double> onset = loudness.onset(padEnd);
        ASSERT_TRUE(onset.has_value());
        EXPECT_NEAR(*onset, *trackOnset, kPlacementTolerance);
        EXPECT_GE(*onset, resumedAt - 0.05);
    }
}

struct DriftCase {
    const char* name;
    double ppm;
};

void PrintTo(const DriftCase& drift, std::ostream* out) {
    *out << drift.name;
}

// Buffers of a stream, handed to the timeline as the capture hands them: the
// stream's stamps and lengths at its rate, and when each arrived.
struct TimelineFeed {
    SystemAudioStreamTimeline timeline;
    std::vector<SystemAudioStreamTimeline::Decision> decisions;

    void buffer(std::int64_t firstFrame, std::int64_t frames, int rate, double arrival) {
        decisions.push_back(timeline.decide(MediaTime::make(firstFrame, rate), MediaTime::make(frames, rate), kCopyRate,
                                            arrival, double(rate)));
    }
    // Whether every decision since `from` appended without a pad.
    bool plainAppendsSince(std::size_t from) const {
        return std::all_of(decisions.begin() + std::ptrdiff_t(from), decisions.end(), [](const auto& decision) {
            const auto* append = std::get_if<SystemAudioStreamTimeline::Append>(&decision);
            return append && !append->pad;
        });
    }
};

class SystemAudioCaptureClock : public ::testing::TestWithParam<DriftCase> {};

// Two hours of a card ±300 ppm off the machine's clock run 2.16 s long or
// short; steered onto the monotonic clock they end where the monotonic clock
// is, so a stream restarted after them is placed after a pad as long as the
// restart took. The card's own frame count, unsteered, ends too far off for
// the restart to line up. At 8 kHz mono the two hours are quick; the
// steering and the timeline count time, not samples.
TEST_P(SystemAudioCaptureClock, aRestartAfterTwoHoursOfADriftingCardLinesUp) {
    constexpr int kRate = 8'000;
    constexpr int kSlice = 800;
    constexpr double kHours = 2 * 3600;
    constexpr double kLatency = 0.005;
    constexpr double kRestartSeconds = 3.0;
    const double start = 7000.5;

    FakeSoundCard card(kRate, 1, GetParam().ppm, start);
    SystemAudioClockSteering steering(kRate, 1);
    steering.startAt(start);
    TimelineFeed steered;
    TimelineFeed unsteered;
    const std::int64_t firstCardFrame = std::llround(start * kRate);
    while (card.trueTime() < start + kHours) {
        const double stamp = card.stamp();
        const std::int64_t cardFrame = firstCardFrame + card.played();
        const std::vector<float>& slice = card.slice(kSlice);
        card.advance(kSlice);
        // A slice arrives just after its last frame was played.
        const double arrival = card.trueTime() + kLatency;
        steering.push(slice.data(), kSlice, stamp, [&](const SystemAudioClockSteering::Run& run) {
            steered.buffer(run.firstFrame, run.frames, kRate, arrival);
        });
        unsteered.buffer(cardFrame, kSlice, kRate, arrival);
    }
    const double lastPlayed = card.trueTime();
    EXPECT_GT(std::abs(double(card.played()) / kRate - kHours), 2.1) << "the fake card drifts as a real one does";
    ASSERT_TRUE(steered.timeline.lastEnd.has_value());
    EXPECT_NEAR(steered.timeline.lastEnd->seconds(), lastPlayed, 0.05);
    EXPECT_TRUE(steered.plainAppendsSince(0));

    // The restarted stream: a new steering from the moment it starts, as
    // the source opens one per stream, over the same card.
    const double restartedAt = lastPlayed + kRestartSeconds;
    FakeSoundCard next(kRate, 1, GetParam().ppm, restartedAt + 0.02);
    SystemAudioClockSteering restarted(kRate, 1);
    restarted.startAt(restartedAt);
    const MediaTime writtenEnd = *steered.timeline.lastEnd;
    steered.timeline.beginSegment();
    unsteered.timeline.beginSegment();
    const std::size_t firstOfRestart = steered.decisions.size();
    const std::size_t unsteeredBefore = unsteered.decisions.size();
    // The unsteered track meets only the restarted stream's first buffer.
    bool unsteeredFed = false;
    for (int i = 0; i < 100; ++i) {
        const double stamp = next.stamp();
        const std::vector<float>& slice = next.slice(kSlice);
        next.advance(kSlice);
        const double arrival = next.trueTime() + kLatency;
        restarted.push(slice.data(), kSlice, stamp, [&](const SystemAudioClockSteering::Run& run) {
            steered.buffer(run.firstFrame, run.frames, kRate, arrival);
            if (!unsteeredFed)
                unsteered.buffer(run.firstFrame, run.frames, kRate, arrival);
            unsteeredFed = true;
        });
    }

    ASSERT_GT(steered.decisions.size(), firstOfRestart + 1);
    const auto* first = std::get_if<SystemAudioStreamTimeline::Append>(&steered.decisions[firstOfRestart]);
    ASSERT_NE(first, nullptr) << "the restarted stream was not placed";
    ASSERT_TRUE(first->pad.has_value());
    EXPECT_EQ(first->pad->start, writtenEnd);
    EXPECT_NEAR(first->pad->seconds, kRestartSeconds, 0.05);
    EXPECT_EQ(first->pad->normalizedSamples, first->pad->sourceFrames * kCopyRate / kRate);
    EXPECT_DOUBLE_EQ(first->pad->seconds, double(first->pad->sourceFrames) / kRate);
    EXPECT_TRUE(steered.plainAppendsSince(firstOfRestart + 1));
    EXPECT_NEAR(steered.timeline.lastEnd->seconds(), next.trueTime(), 0.05);
    EXPECT_EQ(steered.timeline.segments, 2);

    ASSERT_EQ(unsteered.decisions.size(), unsteeredBefore + 1);
    EXPECT_TRUE(std::holds_alternative<SystemAudioStreamTimeline::Reject>(unsteered.decisions.back()))
        << "the drift alone would not have stopped the restart";
}

INSTANTIATE_TEST_SUITE_P(Cards, SystemAudioCaptureClock,
                         ::testing::Values(DriftCase {"fast", 300}, DriftCase {"slow", -300}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace systemaudioendtoend
