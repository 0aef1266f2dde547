// The silencer of the program's own cues over a made-up monitor: 10 ms
// slices of stereo frames with stamps, a far side of noisy voiced sound and
// a cue of two notes a fifth apart (as the program's own), mixed in where
// the ledger says it plays.

#include "platform/systemaudio/OwnCueSilencer.h"

#include "platform/pulse/OwnCueLedger.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace own_cue_silencer_test {
namespace {

constexpr int kRate = 48'000;
constexpr int kSliceFrames = 480;
// The monitor's clock: its first frame, and how long after its stamp a
// slice arrives.
constexpr double kStart = 1000.0;
constexpr double kArrivalDelay = 0.02;
// How far the found start may lie from the true one: two periods of the
// lower note, which match three of the upper one, and the search's step.
constexpr std::int64_t kFoundWithin = 109 + 4;

std::vector<float> twoNoteCue() {
    std::vector<float> cue;
    const auto note = [&](double frequency, double seconds) {
        const int frames = int(seconds * kRate);
        for (int i = 0; i < frames; ++i) {
            const double t = double(i) / kRate;
            const double envelope =
                std::min(1.0, t / 0.006) * std::min(1.0, (seconds - t) / 0.012) * std::exp(-t / 0.08);
            const double phase = 2 * std::numbers::pi * frequency * t;
            cue.push_back(float(0.8 * envelope * (std::sin(phase) + 0.08 * std::sin(3 * phase))));
        }
    };
    note(880.0, 0.07);
    note(1318.5, 0.11);
    return cue;
}

// Voiced sound of a wandering pitch with noise, loud at `level` (RMS about
// level / 2), the same in every run.
std::vector<float> farSide(std::int64_t frames, double level) {
    std::vector<float> out(std::size_t(frames) * 2);
    std::uint32_t noise = 7;
    double phase = 0;
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        const double pitch = 140 + 40 * std::sin(2 * std::numbers::pi * 0.7 * t);
        phase += 2 * std::numbers::pi * pitch / kRate;
        double voiced = 0;
        for (int harmonic = 1; harmonic <= 12; ++harmonic)
            voiced += std::sin(harmonic * phase) / harmonic;
        noise = noise * 1103515245u + 12345u;
        const double hiss = (double((noise >> 8) % 20001) - 10000) / 10000;
        const double value = level * (0.6 * voiced + 0.2 * hiss) * (0.6 + 0.4 * std::sin(2 * std::numbers::pi * 3 * t));
        out[std::size_t(2 * i)] = float(value);
        out[std::size_t(2 * i + 1)] = float(value * 0.9);
    }
    return out;
}

struct Monitor {
    std::vector<float> input;
    // What the silencer let go, frame for frame, and the slices' stamps.
    std::vector<float> output;
    std::vector<double> stamps;
    std::vector<double> arrivals;
    std::vector<std::size_t> heldAfterPush;
    std::int64_t frames() const { return std::int64_t(input.size() / 2); }
};

// Pushes the whole monitor through in slices; `beforeSlice` runs before the
// slice at that index goes in.
void run(OwnCueSilencer& silencer, Monitor& monitor, const QString& sink = u"speakers"_s,
         const std::function<void(std::int64_t)>& beforeSlice = {}) {
    const auto out = [&](const OwnCueSilencer::Slice& slice) {
        monitor.output.insert(monitor.output.end(), slice.samples, slice.samples + slice.frames * 2);
        monitor.stamps.push_back(slice.firstFrameTime);
        monitor.arrivals.push_back(slice.arrival);
    };
    for (std::int64_t at = 0; at < monitor.frames(); at += kSliceFrames) {
        if (beforeSlice)
            beforeSlice(at / kSliceFrames);
        OwnCueSilencer::Slice slice;
        slice.samples = monitor.input.data() + at * 2;
        slice.frames = std::min<std::int64_t>(kSliceFrames, monitor.frames() - at);
        slice.firstFrameTime = kStart + double(at) / kRate;
        slice.arrival = slice.firstFrameTime + kArrivalDelay;
        silencer.push(sink, slice, out);
        monitor.heldAfterPush.push_back(monitor.output.size() / 2);
    }
    silencer.flush(out);
}

void mixIn(std::vector<float>& samples, const std::vector<float>& cue, std::int64_t at, double gain) {
    for (std::size_t i = 0; i < cue.size(); ++i) {
        samples[std::size_t(2 * (at + std::int64_t(i)))] += float(gain * cue[i]);
        samples[std::size_t(2 * (at + std::int64_t(i)) + 1)] += float(gain * 0.8 * cue[i]);
    }
}

double seconds(std::int64_t frames) { return double(frames) / kRate; }

// The frames the silencer changed, as a half-open range; none when it
// changed none.
std::optional<std::pair<std::int64_t, std::int64_t>> changed(const Monitor& monitor) {
    std::optional<std::pair<std::int64_t, std::int64_t>> range;
    for (std::int64_t frame = 0; frame < monitor.frames(); ++frame) {
        const bool same = monitor.output[std::size_t(2 * frame)] == monitor.input[std::size_t(2 * frame)] &&
                          monitor.output[std::size_t(2 * frame + 1)] == monitor.input[std::size_t(2 * frame + 1)];
        if (same)
            continue;
        if (!range)
            range = std::pair{frame, frame + 1};
        range->second = frame + 1;
    }
    return range;
}

bool silentBetween(const Monitor& monitor, std::int64_t from, std::int64_t to) {
    for (std::int64_t i = 2 * from; i < 2 * to; ++i) {
        if (monitor.output[std::size_t(i)] != 0.0f)
            return false;
    }
    return true;
}

class OwnCueSilencerTest : public ::testing::Test {
protected:
    // A play of the cue on `sink`, told as the cue player tells it.
    std::uint64_t play(const QString& sink, double begunAt, std::optional<std::pair<double, double>> bounds) {
        const std::uint64_t id = ledger.begin(cue, begunAt);
        ledger.place(id, sink);
        if (bounds)
            ledger.time(id, bounds->first, bounds->second);
        return id;
    }

    Monitor monitorWith(double farLevel, std::optional<std::int64_t> cueAt, double gain = 0.3) {
        Monitor monitor;
        monitor.input = farSide(kRate * 3, farLevel);
        if (cueAt)
            mixIn(monitor.input, *cue, *cueAt, gain);
        return monitor;
    }

    const std::shared_ptr<const std::vector<float>> cue = std::make_shared<const std::vector<float>>(twoNoteCue());
    const std::int64_t cueFrames = std::int64_t(cue->size());
    const std::int64_t margin = std::llround(OwnCueSilencer::kMarginSeconds * kRate);
    OwnCueLedger ledger;
    OwnCueSilencer silencer {ledger, kRate, 2};
};

// The cue is silenced where it sounds, within the margin, and only there;
// every slice goes on whole, in order, with its own stamps.
TEST_F(OwnCueSilencerTest, silencesTheCueWhereItSoundsAndNothingElse) {
    struct Case {
        const char* name;
        double farLevel;
        // Where the cue sounds against the ledger's earliest bound.
        double offsetSeconds;
    };
    const Case cases[] = {
        {"alone, as the ledger says", 0.0, 0.0},
        {"alone, late within its bounds", 0.0, 0.03},
        {"over the far side at its own level", 0.3, 0.0},
        {"over the far side, a little before the earliest bound", 0.3, -0.007},
        {"over a far side twice as loud", 0.6, 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnCueLedger plays;
        OwnCueSilencer fresh(plays, kRate, 2);
        const std::int64_t cueAt = kRate;
        const double earliest = kStart + seconds(cueAt) - c.offsetSeconds;
        const std::uint64_t id = plays.begin(cue, earliest - 0.001);
        plays.place(id, u"speakers"_s);
        plays.time(id, earliest, earliest + 0.04);
        Monitor monitor = monitorWith(c.farLevel, cueAt);
        const Monitor untouched = monitor;
        run(fresh, monitor);

        ASSERT_EQ(monitor.output.size(), monitor.input.size());
        for (std::size_t i = 0; i < monitor.stamps.size(); ++i) {
            ASSERT_DOUBLE_EQ(monitor.stamps[i], kStart + seconds(std::int64_t(i) * kSliceFrames));
            ASSERT_DOUBLE_EQ(monitor.arrivals[i], monitor.stamps[i] + kArrivalDelay);
        }
        EXPECT_TRUE(silentBetween(monitor, cueAt, cueAt + cueFrames));
        const auto range = changed(monitor);
        ASSERT_TRUE(range);
        EXPECT_GE(range->first, cueAt - margin - kFoundWithin);
        EXPECT_LE(range->second, cueAt + cueFrames + margin + kFoundWithin);
        EXPECT_EQ(untouched.input, monitor.input);
    }
}

// A cue played on another sink, or one that never reached this monitor
// (the sink muted), leaves the far side as it is: even a far side that plays
// the very same sound at that moment on this sink.
TEST_F(OwnCueSilencerTest, leavesTheFarSideAloneWhereTheCueIsNotHeard) {
    const double earliest = kStart + 1.0;
    play(u"headset"_s, earliest, std::pair{earliest, earliest + 0.04});
    Monitor elsewhere = monitorWith(0.3, kRate);
    run(silencer, elsewhere);
    EXPECT_FALSE(changed(elsewhere));
    // Not even held: each slice went on as it came.
    for (std::size_t i = 0; i < elsewhere.heldAfterPush.size(); ++i)
        ASSERT_EQ(elsewhere.heldAfterPush[i], std::min<std::size_t>((i + 1) * kSliceFrames, kRate * 3));

    LogCapture log;
    OwnCueLedger plays;
    OwnCueSilencer fresh(plays, kRate, 2);
    const std::uint64_t id = plays.begin(cue, earliest);
    plays.place(id, u"speakers"_s);
    plays.time(id, earliest, earliest + 0.04);
    Monitor muted = monitorWith(0.3, std::nullopt);
    run(fresh, muted);
    EXPECT_FALSE(changed(muted));
    const QStringList lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(u"[SystemAudio] own cue not found in the system audio sink=speakers"_s);
    })) << lines.join(u'\n').toStdString();
}

// Frames are held only around a cue: before its window they go on at once,
// and once the window is past, everything held goes on.
TEST_F(OwnCueSilencerTest, holdsFramesOnlyWhileACueMayStillBeFoundInThem) {
    const std::int64_t cueAt = kRate;
    // Off the slices' grid, so that no slice ends right on a bound.
    const double earliest = kStart + seconds(cueAt) + 0.0033;
    play(u"speakers"_s, earliest, std::pair{earliest, earliest + 0.04});
    Monitor monitor = monitorWith(0.3, cueAt);
    run(silencer, monitor);
    const double windowStart = earliest - OwnCueSilencer::kSearchSeconds - OwnCueSilencer::kMarginSeconds;
    const double windowEnd = earliest + 0.04 + OwnCueSilencer::kSearchSeconds + seconds(cueFrames) +
                             OwnCueSilencer::kMarginSeconds;
    for (std::size_t i = 0; i < monitor.heldAfterPush.size(); ++i) {
        const std::int64_t pushed = std::int64_t(i + 1) * kSliceFrames;
        const double sliceEnd = kStart + seconds(pushed);
        SCOPED_TRACE(i);
        if (sliceEnd <= windowStart || sliceEnd >= windowEnd)
            ASSERT_EQ(std::int64_t(monitor.heldAfterPush[i]), pushed);
        else
            ASSERT_LT(std::int64_t(monitor.heldAfterPush[i]), pushed);
    }
    EXPECT_TRUE(silentBetween(monitor, cueAt, cueAt + cueFrames));
}

// A play cut short sounds only up to its cut (and what the sink had of it
// by then): the far side after that is kept.
TEST_F(OwnCueSilencerTest, aCutPlayIsSilencedOnlyAsFarAsItSounded) {
    const std::int64_t cueAt = kRate;
    const std::int64_t heard = cueFrames / 2;
    const double earliest = kStart + seconds(cueAt);
    const std::uint64_t id = play(u"speakers"_s, earliest, std::pair{earliest, earliest + 0.01});
    ledger.cut(id, earliest + seconds(heard) - 0.01);
    Monitor monitor;
    monitor.input = farSide(kRate * 3, 0.1);
    mixIn(monitor.input, std::vector<float>(cue->begin(), cue->begin() + heard), cueAt, 0.3);
    run(silencer, monitor);
    EXPECT_TRUE(silentBetween(monitor, cueAt, cueAt + heard));
    const auto range = changed(monitor);
    ASSERT_TRUE(range);
    EXPECT_LE(range->second, cueAt + heard + margin + kFoundWithin);
}

// Without the stream's timing the cue is still looked for, within a second
// of its play.
TEST_F(OwnCueSilencerTest, aPlayWhoseTimingNeverCameIsFoundNearItsStart) {
    const std::int64_t cueAt = kRate + kRate / 5;
    play(u"speakers"_s, kStart + 1.0, std::nullopt);
    Monitor monitor = monitorWith(0.2, cueAt);
    run(silencer, monitor);
    EXPECT_TRUE(silentBetween(monitor, cueAt, cueAt + cueFrames));
}

// A monitor that stops delivering mid-window still gets its frames out,
// with the cue silenced as far as they show it.
TEST_F(OwnCueSilencerTest, framesHeldTooLongGoOnWithTheCueSilenced) {
    const std::int64_t cueAt = kRate;
    const double earliest = kStart + seconds(cueAt);
    play(u"speakers"_s, earliest, std::pair{earliest, earliest + 0.04});
    Monitor monitor = monitorWith(0.1, cueAt);
    // The monitor ends just after the cue, before its window has passed.
    const std::int64_t ends = cueAt + cueFrames + kSliceFrames / 2;
    monitor.input.resize(std::size_t(ends) * 2);
    std::vector<float> released;
    const auto out = [&](const OwnCueSilencer::Slice& slice) {
        released.insert(released.end(), slice.samples, slice.samples + slice.frames * 2);
    };
    for (std::int64_t at = 0; at < ends; at += kSliceFrames) {
        OwnCueSilencer::Slice slice {monitor.input.data() + at * 2, std::min<std::int64_t>(kSliceFrames, ends - at),
                                     kStart + seconds(at), kStart + seconds(at) + kArrivalDelay};
        silencer.push(u"speakers"_s, slice, out);
    }
    ASSERT_TRUE(silencer.isHolding());
    const double lastArrival = kStart + seconds(ends) + kArrivalDelay;
    silencer.poll(lastArrival + 1.0, out);
    EXPECT_TRUE(silencer.isHolding()) << "let go before its time";
    silencer.poll(lastArrival + OwnCueSilencer::kLongestHoldSeconds + 1.0, out);
    EXPECT_FALSE(silencer.isHolding());
    ASSERT_EQ(released.size(), monitor.input.size());
    for (std::int64_t i = 2 * cueAt; i < 2 * (cueAt + cueFrames); ++i)
        ASSERT_EQ(released[std::size_t(i)], 0.0f) << i;
}

// The stream follows another sink: what was held for the old one goes on
// first, and a cue of the old sink does not touch the new one's frames.
TEST_F(OwnCueSilencerTest, aNewSinkLetsTheOldSinksFramesGoFirst) {
    const double earliest = kStart + 1.0;
    play(u"speakers"_s, earliest, std::pair{earliest, earliest + 0.04});
    Monitor monitor = monitorWith(0.3, kRate);
    // The cue's window has begun on the old sink when the new one takes over.
    const std::int64_t switchAt = kRate / kSliceFrames - 5;
    Monitor newSink = monitorWith(0.3, std::nullopt);
    std::vector<float> released;
    const auto out = [&](const OwnCueSilencer::Slice& slice) {
        released.insert(released.end(), slice.samples, slice.samples + slice.frames * 2);
    };
    for (std::int64_t index = 0; index * kSliceFrames < monitor.frames(); ++index) {
        const bool switched = index >= switchAt;
        const QString current = switched ? u"headset"_s : u"speakers"_s;
        const std::vector<float>& from = switched ? newSink.input : monitor.input;
        OwnCueSilencer::Slice slice {from.data() + index * kSliceFrames * 2, kSliceFrames,
                                     kStart + seconds(index * kSliceFrames),
                                     kStart + seconds(index * kSliceFrames) + kArrivalDelay};
        silencer.push(current, slice, out);
    }
    silencer.flush(out);
    ASSERT_EQ(released.size(), monitor.input.size());
    // The new sink's frames are its own, untouched.
    const std::size_t from = std::size_t(switchAt * kSliceFrames * 2);
    EXPECT_TRUE(std::equal(released.begin() + std::ptrdiff_t(from), released.end(),
                           newSink.input.begin() + std::ptrdiff_t(from)));
}

} // namespace
} // namespace own_cue_silencer_test
