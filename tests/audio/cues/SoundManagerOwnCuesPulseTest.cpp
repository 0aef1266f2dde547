// The program's own sound kept out of the system audio on a private
// PulseAudio daemon: the sound manager plays its real cues through the cue
// players, which tell the ledger, and the note player plays a note, while two
// streams record the same sink, one that excludes the program's own sound (as
// a meeting's does) and one that does not, to show what the monitor carried.
// espeak-ng speech played with pacat stands for the far side, held back
// until a capture of each stream has joined its stream. The stream
// that excludes it records each other application's stream where the server
// can, and the monitor's mix with the cues silenced where it cannot: the cue
// tests run both ways.

#include "audio/cues/CueSoundSynthesis.h"
#include "audio/cues/SoundManager.h"
#include "audio/playback/QtAudioPlayer.h"
#include "core/Clock.h"
#include "core/LinuxFileOps.h"
#include "core/SerialExecutor.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/pulse/OwnCueLedger.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/pulse/PulseCuePlayers.h"
#include "platform/systemaudio/PulseSystemAudioSource.h"
#include "platform/systemaudio/SystemAudioClockSteering.h"
#include "support/FloatWavFile.h"
#include "support/PrivatePulseAudio.h"
#include "support/LogCapture.h"
#include "support/PulseClientProcess.h"
#include "support/PulseDefaultSink.h"
#include "support/PulseSinkMonitor.h"
#include "support/RequiredTools.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <numbers>
#include <optional>
#include <tuple>
#include <vector>

#include <time.h>

using namespace Qt::Literals::StringLiterals;

namespace sound_manager_own_cues_test {
namespace {

constexpr int kRate = 48'000;
// What the capture logs as it joins another program's stream.
// The analysis runs on every fourth frame's mean, at 12 kHz.
constexpr int kCoarse = 4;
constexpr int kCoarseRate = kRate / kCoarse;

double monotonicNow() {
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// One stream's frames as the capture receives them: joined without a hole
// (the stream guarantees it), numbered on the monotonic clock.
class Captured final : public SystemAudioStreamOutput, public SystemAudioStreamDelegate {
public:
    void streamDidOutputAudio(SystemAudioStream&, const SystemAudioBuffer& buffer, double) override {
        std::lock_guard guard(m_lock);
        if (m_samples.empty())
            m_first = buffer.presentationTime.value;
        m_samples.insert(m_samples.end(), buffer.samples.begin(), buffer.samples.end());
    }
    void streamDidStop(SystemAudioStream&, std::exception_ptr) override {
        std::lock_guard guard(m_lock);
        m_stopped = true;
    }

    // The monotonic time up to which frames have come.
    double coveredUntil() {
        std::lock_guard guard(m_lock);
        return m_samples.empty() ? 0 : double(m_first + std::int64_t(m_samples.size() / 2)) / kRate;
    }
    bool stopped() {
        std::lock_guard guard(m_lock);
        return m_stopped;
    }
    // The loudness of the last `seconds` of frames that have come.
    double recentLoudness(double seconds) {
        std::lock_guard guard(m_lock);
        const auto count = std::min(m_samples.size(), std::size_t(seconds * kRate) * 2);
        double sum = 0;
        for (std::size_t i = m_samples.size() - count; i < m_samples.size(); ++i)
            sum += double(m_samples[i]) * double(m_samples[i]);
        return count > 0 ? std::sqrt(sum / double(count)) : 0;
    }

    // The channels' mean, and the monotonic time of its first frame.
    std::vector<float> mono(double* firstTime) {
        std::lock_guard guard(m_lock);
        *firstTime = double(m_first) / kRate;
        std::vector<float> out(m_samples.size() / 2);
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = 0.5f * (m_samples[2 * i] + m_samples[2 * i + 1]);
        return out;
    }

private:
    std::mutex m_lock;
    std::vector<float> m_samples;
    std::int64_t m_first = 0;
    bool m_stopped = false;
};

// A mono signal at 48 kHz, placed on the monotonic clock.
struct Track {
    std::vector<float> samples;
    double firstTime = 0;

    std::int64_t frameAt(double time) const {
        return std::clamp<std::int64_t>(std::llround((time - firstTime) * kRate), 0, std::int64_t(samples.size()));
    }
    // The track up to `time`: what came later is not looked at.
    Track until(double time) const {
        return {std::vector<float>(samples.begin(), samples.begin() + frameAt(time)), firstTime};
    }
};

std::vector<double> coarse(const std::vector<float>& samples) {
    std::vector<double> out(samples.size() / kCoarse);
    for (std::size_t k = 0; k < out.size(); ++k) {
        double sum = 0;
        for (int i = 0; i < kCoarse; ++i)
            sum += samples[k * kCoarse + std::size_t(i)];
        out[k] = sum / kCoarse;
    }
    return out;
}

double normalisedDot(const double* a, const double* b, std::size_t n) {
    double dot = 0;
    double ea = 0;
    double eb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        dot += a[i] * b[i];
        ea += a[i] * a[i];
        eb += b[i] * b[i];
    }
    return ea > 0 && eb > 0 ? dot / std::sqrt(ea * eb) : 0;
}

// Where in `heard` (coarse) `sound` (coarse) matches best with its start in
// [from, to); the match and the start.
std::pair<double, std::int64_t> bestMatch(const std::vector<double>& heard, const std::vector<double>& sound,
                                          std::int64_t from, std::int64_t to) {
    double best = -1;
    std::int64_t at = -1;
    for (std::int64_t lag = std::max<std::int64_t>(from, 0);
         lag < to && lag + std::int64_t(sound.size()) <= std::int64_t(heard.size()); ++lag) {
        const double match = normalisedDot(heard.data() + lag, sound.data(), sound.size());
        if (match > best) {
            best = match;
            at = lag;
        }
    }
    return {best, at};
}

double rms(const double* values, std::size_t n) {
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += values[i] * values[i];
    return n > 0 ? std::sqrt(sum / double(n)) : 0;
}

// Where `sound` (coarse) starts in `heard` (coarse), its start looked for in
// [from, to). Each stream's clock steering stretches the audio by up to half
// a percent, which over a whole cue moves its upper note by more than a
// period, so the cue is not matched whole: each 20 ms piece of it that
// sounds is looked for on its own, and the start is the one most pieces
// agree on. `share` is the part of those pieces found at 0.8 or better.
struct Located {
    std::int64_t start = -1;
    double share = 0;
};
Located locate(const std::vector<double>& heard, const std::vector<double>& sound, std::int64_t from,
               std::int64_t to) {
    constexpr std::size_t piece = kCoarseRate / 50;
    // Room for the steering's stretch across the cue.
    constexpr std::int64_t slack = kCoarseRate / 200;
    const double loudest = rms(sound.data(), sound.size());
    std::vector<std::int64_t> starts;
    int sounding = 0;
    for (std::size_t offset = 0; offset + piece <= sound.size(); offset += piece) {
        if (rms(sound.data() + offset, piece) < 0.1 * loudest)
            continue;
        ++sounding;
        const std::vector<double> part(sound.begin() + std::ptrdiff_t(offset),
                                       sound.begin() + std::ptrdiff_t(offset + piece));
        const auto shift = std::int64_t(offset);
        const auto [match, at] = bestMatch(heard, part, from + shift - slack, to + shift + slack);
        if (match >= 0.8)
            starts.push_back(at - shift);
    }
    Located found;
    if (sounding == 0 || starts.empty())
        return found;
    std::nth_element(starts.begin(), starts.begin() + std::ptrdiff_t(starts.size() / 2), starts.end());
    found.start = starts[starts.size() / 2];
    found.share = double(starts.size()) / sounding;
    return found;
}

// The normalised match of the clip's samples [start, start + n) with the
// heard ones from `place` on, the heard side stretched by `ratio` about the
// piece's middle (positive: the heard piece is longer), between frames by
// straight lines. -1 where the stretched piece runs off the heard samples.
double stretchedMatch(const std::vector<double>& heard, std::int64_t place, const std::vector<double>& sound,
                      std::size_t start, std::size_t n, double ratio) {
    const double middle = double(n) / 2;
    const double firstAt = double(place) + middle - middle * (1 + ratio);
    const double lastAt = double(place) + middle + (double(n - 1) - middle) * (1 + ratio);
    if (firstAt < 0 || lastAt + 1 >= double(heard.size()))
        return -1;
    double dot = 0;
    double eh = 0;
    double es = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double at = double(place) + middle + (double(i) - middle) * (1 + ratio);
        const auto below = std::size_t(at);
        const double part = at - double(below);
        const double value = heard[below] * (1 - part) + heard[below + 1] * part;
        const double played = sound[start + i];
        dot += value * played;
        eh += value * value;
        es += played * played;
    }
    return eh > 0 && es > 0 ? dot / std::sqrt(eh * es) : 0;
}

// How the speech clip came through: the least match of its 50 ms pieces
// that carry its words, those at least a quarter as loud as its loudest.
// Each piece is looked for within a millisecond of where the one before it
// was found, which follows the stream's clock steering (it stretches the
// audio by up to half a percent), and further by as much as the steering
// may have moved the words over the quiet pieces between them (a piece
// after 0.3 s of them had been looked for where the words no longer were).
// Each is matched stretched by as much as the steering may stretch it, too:
// a new stream's steering begins at its first slice's stamp and takes that
// stamp's jitter (milliseconds, more on a busy machine) out over its first
// seconds, stretching the words meanwhile, and within a piece half a
// percent moves its far end by a fifth of a millisecond, most of a period
// of the clip's upper tones (whole speech matched 0.85 to 0.9 unstretched
// then). No stretch makes up for a piece that was cut or has other sound in
// it. The clip is looked for from `playedAt` on, where its first word is
// heard. Two things made speech that came through whole match at 0.84 to
// 0.95 now and then, in the stream that keeps the program's cues out and in
// the one that does not alike: the faint piece where the voice sets in (a
// tenth of the words' loudness), where the monitor carries the moment the
// server joins the new stream into the output it plays; and a hissed sound
// matched on every fourth frame's mean, whose best lag fell between two
// such means. The pieces are matched frame by frame.
double speechMatch(const Track& track, const std::vector<float>& clip, double playedAt) {
    const std::vector<double> heard(track.samples.begin(), track.samples.end());
    const std::vector<double> sound(clip.begin(), clip.end());
    constexpr std::size_t block = kRate / 100;
    const auto onset = [&](const std::vector<double>& values, std::size_t from) -> std::optional<std::size_t> {
        for (std::size_t at = from; at + block <= values.size(); at += block) {
            if (rms(values.data() + at, block) > 0.01)
                return at;
        }
        return std::nullopt;
    };
    const std::optional<std::size_t> clipOnset = onset(sound, 0);
    const std::optional<std::size_t> heardOnset = onset(heard, std::size_t(track.frameAt(playedAt)));
    if (!clipOnset || !heardOnset || *heardOnset < *clipOnset)
        return 0;
    constexpr std::size_t piece = kRate / 20;
    constexpr std::int64_t shift = kRate / 1000;
    // The stretches tried each way, a fifth of the steering's most apart.
    constexpr int stretchSteps = 5;
    // The clip's first spoken piece, found near the onset.
    const auto rough = std::int64_t(*heardOnset - *clipOnset);
    std::int64_t lag = rough;
    double first = -1;
    for (std::int64_t d = -kRate / 50; d <= kRate / 50; ++d) {
        const std::int64_t place = rough + std::int64_t(*clipOnset) + d;
        if (place < 0 || place + std::int64_t(piece) > std::int64_t(heard.size()))
            continue;
        const double match = normalisedDot(heard.data() + place, sound.data() + *clipOnset, piece);
        if (match > first) {
            first = match;
            lag = rough + d;
        }
    }
    double loudest = 0;
    for (std::size_t start = *clipOnset; start + piece <= sound.size(); start += piece)
        loudest = std::max(loudest, rms(sound.data() + start, piece));
    double least = 1;
    // Where the last piece looked for lies in the clip.
    std::size_t lastFound = *clipOnset;
    for (std::size_t start = *clipOnset; start + piece <= sound.size(); start += piece) {
        if (rms(sound.data() + start, piece) < 0.25 * loudest)
            continue;
        const std::int64_t reach =
            shift + std::int64_t(std::ceil(SystemAudioClockSteering::kMaximumRatio * double(start - lastFound)));
        double match = -1;
        std::int64_t found = lag;
        for (int step = -stretchSteps; step <= stretchSteps; ++step) {
            const double ratio = SystemAudioClockSteering::kMaximumRatio * step / stretchSteps;
            for (std::int64_t d = -reach; d <= reach; ++d) {
                const double here = stretchedMatch(heard, lag + d + std::int64_t(start), sound, start, piece, ratio);
                if (here > match) {
                    match = here;
                    found = lag + d;
                }
            }
        }
        lag = found;
        lastFound = start;
        least = std::min(least, match);
    }
    return least;
}

// The power of `frequency` in samples [from, to) of a 48 kHz signal, scaled
// so that a steady tone reads the same over any span. Each end is faded in
// over 20 ms: cut square, a span that begins in the middle of a word puts the
// step's spread (up to 3e-6 at 6 kHz for this clip, a hundred times what the
// far side's band leaves there) on every frequency, which read as the
// program's note in the stream that keeps it out.
double tonePower(const std::vector<float>& samples, std::int64_t from, std::int64_t to, double frequency) {
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / kRate);
    const std::int64_t length = std::max<std::int64_t>(to - from, 1);
    const std::int64_t fade = std::min<std::int64_t>(kRate / 50, length / 4);
    const auto weight = [&](std::int64_t i) {
        const std::int64_t edge = std::min(i - from, to - 1 - i);
        return edge >= fade ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * double(edge) / double(fade));
    };
    double previous = 0;
    double older = 0;
    double weights = 0;
    for (std::int64_t i = from; i < to; ++i) {
        const double w = weight(i);
        weights += w;
        const double current = w * double(samples[std::size_t(i)]) + coefficient * previous - older;
        older = previous;
        previous = current;
    }
    return (previous * previous + older * older - coefficient * previous * older) * double(length)
           / std::max(weights * weights, 1e-12);
}

// The program's cue files, as the sound manager finds them in `resources`.
void writeCueSounds(const TempDir& resources) {
    QDir().mkpath(resources.file(u"data/sounds"_s));
    for (const cuesounds::Cue& cue : cuesounds::cues()) {
        const QString path = resources.file(u"data/sounds/"_s + QString::fromLatin1(cue.name) + u".wav"_s);
        std::ofstream file(path.toStdString(), std::ios::binary);
        file << cuesounds::wavFile(cue.synthesize());
    }
}

class SoundManagerOwnCuesOnPulse : public ::testing::TestWithParam<PerStreamCapture> {
protected:
    static void SetUpTestSuite() {
        s_clips = new TempDir;
        const QString spoken = s_clips->file(u"spoken.wav"_s);
        QProcess espeak;
        espeak.start(u"espeak-ng"_s, {u"-w"_s, spoken, u"one two three four"_s});
        if (!espeak.waitForFinished(20'000) || espeak.exitCode() != 0)
            return;
        // At the monitor's rate, so that what the capture heard is compared
        // with the very samples that were played.
        s_speech = s_clips->file(u"speech.wav"_s);
        const QString raw = s_clips->file(u"speech.f32"_s);
        QProcess sox;
        sox.start(u"sox"_s, {u"-D"_s, spoken, u"-r"_s, u"48000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, s_speech});
        sox.waitForFinished(20'000);
        sox.start(u"sox"_s, {s_speech, u"-e"_s, u"float"_s, u"-b"_s, u"32"_s, u"-t"_s, u"raw"_s, raw});
        sox.waitForFinished(20'000);
        s_speechSamples = new std::vector<float>(readRawFloatSamples(raw));
    }
    static void TearDownTestSuite() {
        delete s_clips;
        delete s_speechSamples;
        s_clips = nullptr;
        s_speechSamples = nullptr;
    }

    SoundManagerOwnCuesOnPulse() {
        writeCueSounds(resources);
        sounds = std::make_unique<SoundManager>(SoundManager::Services {
            devices, devices, players, ResourceLocator(resources.path()), LinuxFileOps::shared(),
            resources.file(u"state/output-mute-recovery.json"_s), SystemClock::shared(), QtTimerSource::shared()});
        sounds->preloadSounds();
    }

    void SetUp() override {
        REQUIRE_TOOLS(u"espeak-ng"_s, u"sox"_s, u"paplay"_s);
        ASSERT_TRUE(s_speechSamples && !s_speechSamples->empty()) << "espeak-ng and sox made no speech clip";
        daemon.pactl({u"set-default-sink"_s, u"speakers"_s});
        ASSERT_TRUE(waitForDefaultSink(devices, u"speakers"_s));
    }

    void TearDown() override {
        for (const std::shared_ptr<SystemAudioStream>& stream : {excludingStream, controlStream}) {
            if (stream)
                runTask(stream->stopCapture());
        }
    }

    // Both streams on `sink`'s monitor.
    void record(const QString& sink) {
        const auto open = [&](Captured& into, bool excludes) {
            SystemAudioStreamSetup setup;
            setup.display = sink;
            setup.excludesCurrentProcessAudio = excludes;
            std::shared_ptr<SystemAudioStream> stream = source.makeStream(setup, into);
            stream->addAudioOutput(into, queue);
            runTask(stream->startCapture());
            return stream;
        };
        excludingStream = open(excluding, true);
        controlStream = open(control, false);
    }
    void stopRecording() {
        for (std::shared_ptr<SystemAudioStream>* stream : {&excludingStream, &controlStream}) {
            runTask((*stream)->stopCapture());
            stream->reset();
        }
        queue.runAndWait([] {});
    }

    // Until both streams have frames up to `time`.
    bool waitUntilCovered(double time) {
        return spinUntil([&] { return excluding.coveredUntil() >= time && control.coveredUntil() >= time; });
    }

    // The monotonic time paplay was started on `sink`; it has played the
    // clip to its end on return.
    double playSpeech(const QString& sink) {
        QProcess player;
        const double startedAt = monotonicNow();
        EXPECT_TRUE(startHeldPlayback(player, daemon, sink, s_speech, kRate, {}, heldUntilJoined()));
        EXPECT_TRUE(player.waitForFinished(20'000) && player.exitCode() == 0);
        return startedAt;
    }
    // Another program's sound on the recorded output waits for a capture that
    // joins each stream to have joined its stream; the output's whole mix
    // hears it at once.
    std::function<bool()> heldUntilJoined() const {
        if (GetParam() == PerStreamCapture::never)
            return [] { return true; };
        return [this, before = log.countStartingWith(kCaptureJoinedStreamLine)] {
            return spinUntil([&] { return log.countStartingWith(kCaptureJoinedStreamLine) > before; });
        };
    }

    static Track track(Captured& captured) {
        Track out;
        out.samples = captured.mono(&out.firstTime);
        return out;
    }

    static inline TempDir* s_clips = nullptr;
    static inline QString s_speech;
    static inline std::vector<float>* s_speechSamples = nullptr;

    // First, so that it hears the capture from its start to its end.
    LogCapture log;
    PrivatePulseAudio daemon {{u"module-null-sink sink_name=speakers"_s, u"module-null-sink sink_name=headset"_s}};
    PulseAudioDevices devices {daemon.server()};
    OwnCueLedger ledger;
    PulseCuePlayers players {devices, &ledger};
    TempDir resources;
    std::unique_ptr<SoundManager> sounds;
    PulseSystemAudioSource source {devices, &ledger, PulseSystemAudioSource::kServerAnswerTimeout, GetParam()};
    SerialExecutor queue {u"test.owncues"_s};
    Captured excluding;
    Captured control;
    std::shared_ptr<SystemAudioStream> excludingStream;
    std::shared_ptr<SystemAudioStream> controlStream;
};

} // namespace

// Speech, the start cue, speech again: the cue is gone from the stream that
// excludes the program's sound, without a trace of its notes, while the
// speech on either side of it comes through as it was played.
TEST_P(SoundManagerOwnCuesOnPulse, aCuePlayedDuringTheCaptureLeavesNoTraceAndTheSpeechAroundItIsKept) {
    record(u"speakers"_s);
    const double firstSpeech = playSpeech(u"speakers"_s);
    const double cuePlayed = monotonicNow();
    sounds->playStartSound();
    // The second sentence follows once the cue has sounded to its end and
    // the streams have heard it, however long the server took to play it.
    std::vector<OwnCueLedger::Play> plays;
    ASSERT_TRUE(spinUntil([&] {
        plays = ledger.playsSince(cuePlayed - 1);
        return plays.size() == 1 && plays.front().timed();
    }));
    ASSERT_TRUE(waitUntilCovered(plays.front().latest + plays.front().seconds() + 0.2));
    const double secondSpeech = playSpeech(u"speakers"_s);
    ASSERT_TRUE(waitUntilCovered(monotonicNow() + 0.3));
    stopRecording();

    plays = ledger.playsSince(cuePlayed - 1);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays.front().sink, u"speakers"_s);
    const Track kept = track(excluding);
    const Track carried = track(control);
    ASSERT_FALSE(kept.samples.empty());

    // The monitor carried the cue, near where the ledger placed it.
    const std::vector<float>& cue = *plays.front().samples;
    const std::vector<double> cueCoarse = coarse(cue);
    const std::vector<double> carriedCoarse = coarse(carried.samples);
    const Located carriedCue = locate(carriedCoarse, cueCoarse, carried.frameAt(plays.front().earliest - 0.1) / kCoarse,
                                      carried.frameAt(plays.front().latest + 0.1) / kCoarse);
    ASSERT_GE(carriedCue.share, 0.5) << "the monitor did not carry the cue";
    const double cueAt = carried.firstTime + double(carriedCue.start * kCoarse) / kRate;
    const std::int64_t from = kept.frameAt(cueAt - 0.05);
    const std::int64_t to = kept.frameAt(cueAt + double(cue.size()) / kRate + 0.05);
    const std::int64_t carriedFrom = carried.frameAt(cueAt - 0.05);
    const std::int64_t carriedTo = carried.frameAt(cueAt + double(cue.size()) / kRate + 0.05);
    for (const double note : {880.0, 1318.5}) {
        SCOPED_TRACE(note);
        const double there = tonePower(carried.samples, carriedFrom, carriedTo, note);
        const double left = tonePower(kept.samples, from, to, note);
        EXPECT_GT(there, 1e-4);
        EXPECT_LT(left, there * 1e-6) << "the cue's note is still heard";
    }

    EXPECT_GT(speechMatch(kept, *s_speechSamples, firstSpeech), 0.9);
    EXPECT_GT(speechMatch(kept, *s_speechSamples, secondSpeech), 0.9);
    EXPECT_FALSE(excluding.stopped());
}

// A cue on another output than the one recorded is not this stream's: the
// far side speaking while it plays comes through whole, and so does the
// same chime played by another program on the recorded output while the
// ledger has a play of it on the other output.
TEST_P(SoundManagerOwnCuesOnPulse, aCueOnAnotherOutputLeavesTheRecordedSoundWhole) {
    daemon.pactl({u"set-default-sink"_s, u"headset"_s});
    ASSERT_TRUE(waitForDefaultSink(devices, u"headset"_s));
    record(u"speakers"_s);
    // An idle null sink renders two seconds at a time, and speech played
    // into it may be heard that late; resumed, it keeps the short latency
    // its monitors ask for, and the speech is heard as it is played.
    daemon.pactl({u"suspend-sink"_s, u"speakers"_s, u"1"_s});
    daemon.pactl({u"suspend-sink"_s, u"speakers"_s, u"0"_s});
    ASSERT_TRUE(spinUntil([&] { return control.coveredUntil() > monotonicNow() - 0.1; }));

    QProcess speech;
    ASSERT_TRUE(startHeldPlayback(speech, daemon, u"speakers"_s, s_speech, kRate, {}, heldUntilJoined()));
    // Within the clip's words: the cue is played once the recorded output
    // is heard speaking.
    ASSERT_TRUE(spinUntil([&] { return control.recentLoudness(0.05) > 0.02; }));
    const double cuePlayed = monotonicNow();
    sounds->playStartSound();
    ASSERT_TRUE(speech.waitForFinished(20'000));
    const std::vector<OwnCueLedger::Play> plays = ledger.playsSince(cuePlayed - 1);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays.front().sink, u"headset"_s);

    // The chime's play on the headset as a cue player writes it, with its
    // first frame due within the next five seconds: the other program's
    // chime on the recorded output lands in that time.
    const std::shared_ptr<const std::vector<float>> cue = plays.front().samples;
    const double chimePlayed = monotonicNow();
    const std::uint64_t play = ledger.begin(cue, chimePlayed);
    ledger.place(play, u"headset"_s);
    ledger.time(play, chimePlayed, chimePlayed + 5.0);
    QProcess chime;
    ASSERT_TRUE(startHeldPlayback(chime, daemon, u"speakers"_s, resources.file(u"data/sounds/record-start.wav"_s),
                                  kRate, {}, heldUntilJoined()));
    ASSERT_TRUE(chime.waitForFinished(20'000) && chime.exitCode() == 0);
    ASSERT_TRUE(waitUntilCovered(monotonicNow() + 0.3));
    stopRecording();
    const Track kept = track(excluding);
    const Track carried = track(control);

    // The speech around the start cue is as loud as the other stream heard
    // it, not a stretch of it silenced: each 50 ms piece the other stream
    // heard spoken is as loud in this one within 80 ms of it (each stream
    // steers its own clock, tens of milliseconds apart at worst), which a
    // silenced cue, 0.22 s with its margins, would not be.
    constexpr double piece = 0.05;
    const auto loudness = [&](const Track& track, double at) {
        const std::int64_t from = track.frameAt(at);
        const std::int64_t to = track.frameAt(at + piece);
        const std::vector<double> values(track.samples.begin() + from, track.samples.begin() + to);
        return rms(values.data(), values.size());
    };
    int spoken = 0;
    for (double at = cuePlayed - 0.2; at < cuePlayed + 0.8; at += piece) {
        const double heard = loudness(carried, at);
        if (heard <= 0.02)
            continue;
        ++spoken;
        double loudest = 0;
        for (double shift = -0.08; shift <= 0.08; shift += 0.01)
            loudest = std::max(loudest, loudness(kept, at + shift));
        EXPECT_GT(loudest, heard * 0.5) << "silenced at " << at - cuePlayed;
    }
    EXPECT_GT(spoken, 5);

    // The other program's chime is still there, as loud as the other stream
    // heard it. Each stream steers its own clock, tens of milliseconds
    // apart at worst, so the chime is looked for in each.
    const std::vector<double> chimeCoarse = coarse(*cue);
    const auto chimeIn = [&](const Track& track) {
        return locate(coarse(track.samples), chimeCoarse, track.frameAt(chimePlayed) / kCoarse,
                      std::int64_t(track.samples.size()) / kCoarse);
    };
    const Located carriedChime = chimeIn(carried);
    ASSERT_GE(carriedChime.share, 0.5) << "the monitor did not carry the other program's chime";
    const Located keptChime = chimeIn(kept);
    ASSERT_GE(keptChime.share, 0.5) << "the other program's chime was taken out";
    const auto span = [&](const Located& found) {
        return std::pair {found.start * kCoarse, found.start * kCoarse + std::int64_t(cue->size())};
    };
    const auto [carriedFrom, carriedTo] = span(carriedChime);
    const auto [keptFrom, keptTo] = span(keptChime);
    ASSERT_LE(carriedTo, std::int64_t(carried.samples.size()));
    ASSERT_LE(keptTo, std::int64_t(kept.samples.size()));
    // Loudness, not the notes' power: a stream's steering may stretch the
    // chime off the notes' exact frequencies.
    const auto loudnessOf = [](const Track& track, std::int64_t from, std::int64_t to) {
        const std::vector<double> values(track.samples.begin() + from, track.samples.begin() + to);
        return rms(values.data(), values.size());
    };
    const double there = loudnessOf(carried, carriedFrom, carriedTo);
    EXPECT_GT(there, 0.05);
    EXPECT_GT(loudnessOf(kept, keptFrom, keptTo), there * 0.5);
}

INSTANTIATE_TEST_SUITE_P(Capture, SoundManagerOwnCuesOnPulse,
                         ::testing::Values(PerStreamCapture::whenServerOffers, PerStreamCapture::never),
                         [](const ::testing::TestParamInfo<PerStreamCapture>& info) {
                             return info.param == PerStreamCapture::never ? "MonitorMix" : "EachOtherStream";
                         });

namespace {

// The process's media players play to one daemon (Qt Multimedia connects to
// it once), the one the player tests use; its sink runs at 16 kHz mono, so
// the far side's clip is played at that rate and compared as the server
// brings it to the stream's 48 kHz. The far side speaks in a call's band (up
// to 4 kHz), so that the note's 6 kHz tone is the note's alone, and without
// the band of the start cue's notes (880 and 1318.5 Hz), so that the power
// found at those notes is the cue's alone: the speech's own power there,
// over a window that the ledger's bounds of the cue widen on a busy machine,
// had come near a thousandth of what the cue and the speech made together.
const QString kPlayerSink = u"murmur_player_test"_s;
// A band-reject filter of sox's (from its high-pass edge down to its
// low-pass edge) about the start cue's notes.
const QString kCueBandReject = u"2400-400"_s;

// The program's own sound while the far side speaks: its cues through the
// cue players and a note through its note player, each on a connection of
// its own, beside other applications' streams that come and go.
class OwnSoundInAMeetingOnPulse : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        PulsePlaybackSuite::setUp(kPlayerSink);
        s_clips = new TempDir;
        const QString spoken = s_clips->file(u"spoken.wav"_s);
        QProcess espeak;
        espeak.start(u"espeak-ng"_s, {u"-w"_s, spoken, u"one two three four five six seven"_s});
        if (!espeak.waitForFinished(20'000) || espeak.exitCode() != 0)
            return;
        s_speech = s_clips->file(u"speech.wav"_s);
        const QString raw = s_clips->file(u"speech.f32"_s);
        QProcess sox;
        const QString band = s_clips->file(u"band.wav"_s);
        sox.start(u"sox"_s, {u"-D"_s, spoken, u"-r"_s, u"8000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, band});
        sox.waitForFinished(20'000);
        sox.start(u"sox"_s, {u"-D"_s, band, u"-r"_s, u"16000"_s, u"-b"_s, u"16"_s, s_speech, u"sinc"_s, u"-a"_s,
                             u"120"_s, kCueBandReject});
        sox.waitForFinished(20'000);
        sox.start(u"sox"_s, {u"-D"_s, s_speech, u"-e"_s, u"float"_s, u"-b"_s, u"32"_s, u"-t"_s, u"raw"_s, u"-r"_s,
                             u"48000"_s, raw});
        sox.waitForFinished(20'000);
        s_speechSamples = new std::vector<float>(readRawFloatSamples(raw));
        // The note: a steady tone no voice holds, and another program's
        // tone beside it.
        s_note = s_clips->file(u"note.wav"_s);
        s_otherTone = s_clips->file(u"other.wav"_s);
        for (const auto& [path, frequency, seconds] :
             {std::tuple {s_note, u"6000"_s, u"15"_s}, std::tuple {s_otherTone, u"440"_s, u"1"_s}}) {
            sox.start(u"sox"_s, {u"-D"_s, u"-n"_s, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, path,
                                 u"synth"_s, seconds, u"sine"_s, frequency, u"vol"_s, u"0.4"_s});
            sox.waitForFinished(20'000);
        }
    }
    static void TearDownTestSuite() {
        delete s_clips;
        delete s_speechSamples;
        s_clips = nullptr;
        s_speechSamples = nullptr;
    }

    OwnSoundInAMeetingOnPulse() { writeCueSounds(resources); }

    void SetUp() override {
        REQUIRE_TOOLS(u"espeak-ng"_s, u"sox"_s, u"paplay"_s);
        ASSERT_TRUE(PulsePlaybackSuite::setUpError().empty())
            << "the sound server for the players: " << PulsePlaybackSuite::setUpError();
        ASSERT_TRUE(s_speechSamples && !s_speechSamples->empty()) << "espeak-ng and sox made no speech clip";
        devices = std::make_unique<PulseAudioDevices>(daemon().server());
        ASSERT_TRUE(waitForDefaultSink(*devices, kPlayerSink));
        players = std::make_unique<PulseCuePlayers>(*devices, &ledger);
        sounds = std::make_unique<SoundManager>(SoundManager::Services {
            *devices, *devices, *players, ResourceLocator(resources.path()), LinuxFileOps::shared(),
            resources.file(u"state/output-mute-recovery.json"_s), SystemClock::shared(), QtTimerSource::shared()});
        sounds->preloadSounds();
        source = std::make_unique<PulseSystemAudioSource>(*devices, &ledger);
        const auto open = [&](Captured& into, bool excludes) {
            SystemAudioStreamSetup setup;
            setup.display = kPlayerSink;
            setup.excludesCurrentProcessAudio = excludes;
            std::shared_ptr<SystemAudioStream> stream = source->makeStream(setup, into);
            stream->addAudioOutput(into, queue);
            runTask(stream->startCapture());
            return stream;
        };
        excludingStream = open(excluding, true);
        controlStream = open(control, false);
        // Out of an idle null sink's two-second blocks, so that a sound is
        // heard as it is played.
        daemon().pactl({u"suspend-sink"_s, kPlayerSink, u"1"_s});
        daemon().pactl({u"suspend-sink"_s, kPlayerSink, u"0"_s});
        ASSERT_TRUE(spinUntil([&] { return control.coveredUntil() > monotonicNow() - 0.1; }));
    }

    void TearDown() override {
        note.reset();
        for (const std::shared_ptr<SystemAudioStream>& stream : {excludingStream, controlStream}) {
            if (stream)
                runTask(stream->stopCapture());
        }
        queue.runAndWait([] {});
        excludingStream.reset();
        controlStream.reset();
        source.reset();
        sounds.reset();
        players.reset();
    }

    static PrivatePulseAudio& daemon() { return PulsePlaybackSuite::daemon(); }

    // The note player plays the note; the monotonic time it was asked to.
    double playNote() {
        note = notes.create(s_note);
        const double at = monotonicNow();
        EXPECT_TRUE(note->play());
        // Heard on the sink before the test goes on.
        EXPECT_TRUE(spinUntil([&] { return control.recentLoudness(0.05) > 0.1; }));
        return at;
    }

    // Another application's clip; the monotonic time it was started.
    double startOther(QProcess& player, const QString& clip, const QStringList& properties = {}) {
        const double at = monotonicNow();
        EXPECT_TRUE(startHeldPlayback(player, daemon(), kPlayerSink, clip, 16'000, properties,
                                      [this, before = joinedStreams()] {
                                          return spinUntil([&] { return joinedStreams() > before; });
                                      }))
            << "the capture never joined the other program's stream";
        return at;
    }
    // The other programs' streams the capture has joined so far.
    int joinedStreams() const { return log.countStartingWith(kCaptureJoinedStreamLine); }
    static void finish(QProcess& player) { EXPECT_TRUE(player.waitForFinished(20'000) && player.exitCode() == 0); }

    void stopRecording() {
        const double until = monotonicNow() + 0.3;
        ASSERT_TRUE(spinUntil([&] { return excluding.coveredUntil() >= until && control.coveredUntil() >= until; }));
        for (std::shared_ptr<SystemAudioStream>* stream : {&excludingStream, &controlStream}) {
            runTask((*stream)->stopCapture());
            stream->reset();
        }
        queue.runAndWait([] {});
    }

    static Track track(Captured& captured) {
        Track out;
        out.samples = captured.mono(&out.firstTime);
        return out;
    }
    // The power of `frequency` over [from, to) monotonic seconds.
    static double powerAt(const Track& track, double from, double to, double frequency) {
        return tonePower(track.samples, track.frameAt(from), track.frameAt(to), frequency);
    }

    static inline TempDir* s_clips = nullptr;
    static inline QString s_speech;
    static inline QString s_note;
    static inline QString s_otherTone;
    static inline std::vector<float>* s_speechSamples = nullptr;

    // First, so that it hears the capture from its start to its end.
    LogCapture log;
    TempDir resources;
    std::unique_ptr<PulseAudioDevices> devices;
    OwnCueLedger ledger;
    std::unique_ptr<PulseCuePlayers> players;
    std::unique_ptr<SoundManager> sounds;
    QtAudioPlayerFactory notes {FfmpegMediaDecoder::shared()};
    std::unique_ptr<AudioPlayer> note;
    std::unique_ptr<PulseSystemAudioSource> source;
    SerialExecutor queue {u"test.ownsound"_s};
    Captured excluding;
    Captured control;
    std::shared_ptr<SystemAudioStream> excludingStream;
    std::shared_ptr<SystemAudioStream> controlStream;
};

} // namespace

// The far side speaks; meanwhile the program plays a note and its start cue
// over the words. Neither is in the other side's stream, and every word of
// the far side is there as it was played.
TEST_F(OwnSoundInAMeetingOnPulse, aNoteAndACuePlayedOverTheFarSideLeaveNoTraceAndItsSpeechIsKeptWhole) {
    QProcess speech;
    const double spokenAt = startOther(speech, s_speech);
    ASSERT_TRUE(spinUntil([&] { return control.recentLoudness(0.05) > 0.02; }));
    const double cuePlayed = monotonicNow();
    sounds->playStartSound();
    const double notePlayed = playNote();
    finish(speech);
    std::vector<OwnCueLedger::Play> plays;
    ASSERT_TRUE(spinUntil([&] {
        plays = ledger.playsSince(cuePlayed - 1);
        return plays.size() == 1 && plays.front().timed();
    }));
    const double speechEnded = monotonicNow();
    stopRecording();

    const Track kept = track(excluding);
    const Track carried = track(control);
    ASSERT_FALSE(kept.samples.empty());
    EXPECT_GT(speechMatch(kept, *s_speechSamples, spokenAt), 0.9);

    // The note, as the monitor carried it, and none of it in the stream.
    const double noteThere = powerAt(carried, notePlayed, speechEnded, 6000);
    EXPECT_GT(noteThere, 1e-3);
    EXPECT_LT(powerAt(kept, notePlayed, speechEnded, 6000), noteThere * 1e-4) << "the note is heard";
    // The cue's notes, likewise, over its whole play.
    const OwnCueLedger::Play& cue = plays.front();
    for (const double tone : {880.0, 1318.5}) {
        SCOPED_TRACE(tone);
        const double there = powerAt(carried, cue.earliest - 0.05, cue.latest + cue.seconds() + 0.05, tone);
        EXPECT_GT(there, 1e-4);
        EXPECT_LT(powerAt(kept, cue.earliest - 0.05, cue.latest + cue.seconds() + 0.05, tone), there * 1e-3)
            << "the cue's note is heard";
    }
    EXPECT_FALSE(excluding.stopped());
}

// While the note plays on, other applications' streams come and go: three
// clips one after another, each its own player, and a tone of another
// program between them. Each is kept whole where it was played, the note
// nowhere.
TEST_F(OwnSoundInAMeetingOnPulse, otherStreamsThatComeAndGoAreEachKeptWhileTheProgramsNotePlays) {
    const double notePlayed = playNote();
    std::vector<double> spokenAt;
    double toneFrom = 0;
    double toneTo = 0;
    for (int clip = 0; clip < 3; ++clip) {
        QProcess speech;
        spokenAt.push_back(startOther(speech, s_speech));
        finish(speech);
        if (clip == 0) {
            QProcess tone;
            toneFrom = startOther(tone, s_otherTone);
            finish(tone);
            toneTo = monotonicNow();
        }
    }
    const double lastEnded = monotonicNow();
    ASSERT_TRUE(note->isPlaying()) << "the note ended before the last clip did";
    stopRecording();

    const Track kept = track(excluding);
    const Track carried = track(control);
    for (std::size_t clip = 0; clip < spokenAt.size(); ++clip) {
        SCOPED_TRACE(clip);
        const double next = clip + 1 < spokenAt.size() ? spokenAt[clip + 1] : lastEnded;
        EXPECT_GT(speechMatch(kept.until(next), *s_speechSamples, spokenAt[clip]), 0.9);
    }
    // The other program's tone at the level it was played (0.4 peak), for
    // its whole second: loudness, not the tone's power, since each stream's
    // steering may stretch it off its frequency.
    constexpr double piece = 0.05;
    constexpr double played = 0.4 / std::numbers::sqrt2;
    int loudPieces = 0;
    double loudest = 0;
    for (double at = toneFrom; at + piece <= toneTo; at += piece) {
        const std::int64_t from = kept.frameAt(at);
        const std::int64_t to = kept.frameAt(at + piece);
        const std::vector<double> values(kept.samples.begin() + from, kept.samples.begin() + to);
        const double level = rms(values.data(), values.size());
        loudest = std::max(loudest, level);
        loudPieces += level > played * 0.7 ? 1 : 0;
    }
    EXPECT_LT(loudest, played * 1.3) << "more than the other program's tone";
    EXPECT_GE(loudPieces, 18) << "the other program's tone is not there whole";
    const double noteThere = powerAt(carried, notePlayed, lastEnded, 6000);
    EXPECT_GT(noteThere, 1e-3);
    EXPECT_LT(powerAt(kept, notePlayed, lastEnded, 6000), noteThere * 1e-4) << "the note is heard";
}

// A stream's process id is what its client says, and the same number can
// be a process of another machine or another process space: another
// program's stream that gives this process's id, with another program's
// name or another host's, is the far side and is kept whole.
TEST_F(OwnSoundInAMeetingOnPulse, anotherProgramsStreamGivingThisProcesssIdIsKept) {
    const QString ownID = QString::number(QCoreApplication::applicationPid());
    const QString ownBinary = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QStringList claims[] = {
        {u"application.process.id="_s + ownID},
        {u"application.process.id="_s + ownID, u"application.process.binary="_s + ownBinary,
         u"application.process.host=elsewhere"_s},
    };
    std::vector<double> spokenAt;
    for (const QStringList& claim : claims) {
        QProcess speech;
        spokenAt.push_back(startOther(speech, s_speech, claim));
        finish(speech);
    }
    spokenAt.push_back(monotonicNow());
    stopRecording();
    const Track kept = track(excluding);
    for (std::size_t row = 0; row + 1 < spokenAt.size(); ++row) {
        SCOPED_TRACE(claims[row].join(u' ').toStdString());
        EXPECT_GT(speechMatch(kept.until(spokenAt[row + 1]), *s_speechSamples, spokenAt[row]), 0.9);
    }
}

} // namespace sound_manager_own_cues_test
