/*
 * Tests the steps between raw audio and speaker segments on small hand-made data. Activity tables
 * go into segments, which cuts them into runs, and into resolveSpeakerCount, which can also reveal
 * or merge slots to meet a requested number. The feeding tests run collectActivity with a counting
 * sample source and a diarizer that logs its calls, so the log shows both the order of calls and
 * where each block of samples began. Expected times are built from single-precision products,
 * which is why segments can be compared for exact equality.
 */
#include "speakers/engine/Nemotron3SpeakerDetection.h"

#include "core/CancelledError.h"
#include "SegmentPrinting.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <stop_token>
#include <string>

using namespace Qt::Literals::StringLiterals;
using namespace Nemotron3SpeakerDetection;

namespace {

// An activity of `frames` rows of 8 slots, all silent until set.
struct ActivityBuilder {
    Activity activity;

    // Values lie frame by frame with the slots of a frame side by side, so slot s of frame t is at
    // t * slots + s. Zero frames give an empty table that still carries its slot count.
    explicit ActivityBuilder(qint64 frames, qint64 slots = 8) {
        activity.frameCount = frames;
        activity.numSpeakers = slots;
        activity.values.assign(std::size_t(frames * slots), 0.0f);
    }
    // Fills the half-open range [from, to): set(0, 10, 30, v) writes twenty frames. The range must
    // lie inside the frame count, since the writes are not bounds-checked.
    ActivityBuilder& set(qint64 slot, qint64 from, qint64 to, float value) {
        for (qint64 t = from; t < to; ++t)
            activity.values[std::size_t(t * activity.numSpeakers + slot)] = value;
        return *this;
    }
    // Hands out a copy, so a builder fits wherever an Activity is wanted and can still be filled
    // further afterwards.
    operator Activity() const { return activity; }
};

// What the cut gives for frames [b, e) of a slot: single-precision times,
// widened.
Segment run(qint64 slot, qint64 b, qint64 e) {
    // Each bound is multiplied in float and only then widened. Multiplying in double would give
    // slightly different times and break the exact comparisons.
    return {double(float(b) * 0.01f), double(float(e) * 0.01f), slot};
}

struct CutCase {
    const char* name;
    Activity activity;
    std::vector<Segment> expected;
};

TEST(Nemotron3SpeakerDetection, cutsRunsAboveOneHalfOfAtLeastTwentyOneFrames) {
    // [10, 30) is twenty frames and [10, 31) twenty-one, the two sides of the minimum length. 0.5f
    // is exact in binary, so the case at one half tests a strict comparison and not rounding. The
    // equal-start case fills slot 5 before slot 0 to show that the order of filling does not
    // matter.
    const CutCase cases[] = {
        {"twenty frames are dropped", ActivityBuilder(100).set(0, 10, 30, 0.9f), {}},
        {"twenty-one frames are kept", ActivityBuilder(100).set(0, 10, 31, 0.9f), {run(0, 10, 31)}},
        {"a run reaching the end closes there", ActivityBuilder(100).set(1, 70, 100, 0.9f), {run(1, 70, 100)}},
        {"exactly one half is inactive", ActivityBuilder(100).set(2, 0, 50, 0.5f), {}},
        {"just above one half is active", ActivityBuilder(100).set(2, 0, 50, 0.50001f), {run(2, 0, 50)}},
        {"equal starts keep slot order",
         ActivityBuilder(100).set(5, 10, 40, 0.9f).set(0, 10, 60, 0.8f),
         {run(0, 10, 60), run(5, 10, 40)}},
        {"sorted by start across slots",
         ActivityBuilder(200).set(0, 100, 150, 0.9f).set(3, 5, 40, 0.9f).set(3, 60, 90, 0.7f),
         {run(3, 5, 40), run(3, 60, 90), run(0, 100, 150)}},
        {"a gap of one frame splits a run",
         ActivityBuilder(100).set(4, 0, 30, 0.9f).set(4, 31, 60, 0.9f),
         {run(4, 0, 30), run(4, 31, 60)}},
        {"no frames", ActivityBuilder(0), {}},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(segments(c.activity), c.expected);
    }
}

TEST(Nemotron3SpeakerDetection, runTimesAreSinglePrecisionProducts) {
    // 0.19999999 in single precision: why twenty frames fall short.
    EXPECT_LT(float(20) * 0.01f, 0.2f);
    // An end at frame 263 is one where the widened float differs from 2.63, so times computed in
    // double would fail the last check.
    const std::vector<Segment> cut = segments(ActivityBuilder(300).set(0, 7, 263, 0.9f));
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].start, double(7.0f * 0.01f));
    EXPECT_EQ(cut[0].end, double(263.0f * 0.01f));
    EXPECT_NE(cut[0].end, 2.63);
}

TEST(Nemotron3SpeakerDetection, feedsBlocksOfThirtySeconds) {
    // 480,000 samples for thirty seconds means 16,000 a second. The pairs are half-open, so one
    // sample beyond a block makes a last block of a single sample, and totals of zero or less make
    // none.
    const struct {
        qint64 total;
        std::vector<std::pair<qint64, qint64>> expected;
    } cases[] = {
        {-5, {}},
        {0, {}},
        {1, {{0, 1}}},
        {480'000, {{0, 480'000}}},
        {480'001, {{0, 480'000}, {480'000, 480'001}}},
        {1'000'000, {{0, 480'000}, {480'000, 960'000}, {960'000, 1'000'000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        EXPECT_EQ(feedBlocks(c.total), c.expected);
    }
}

// `requested` has a value even when `automatic` is set, to show that it is ignored then. `note` is
// compared as exact text, including its one-based slot numbers.
struct CountCase {
    const char* name;
    Activity activity;
    qint64 requested;
    bool automatic;
    std::vector<Segment> expected;
    QString note;
    CountOutcome outcome;
};

TEST(Nemotron3SpeakerDetection, meetsTheRequestedSpeakerCount) {
    const Activity twoFound = ActivityBuilder(200).set(0, 0, 80, 0.9f).set(1, 100, 180, 0.9f);
    const std::vector<Segment> twoFoundCut{run(0, 0, 80), run(1, 100, 180)};

    ActivityBuilder eightFound(400);
    std::vector<Segment> eightFoundCut;
    for (qint64 s = 0; s < 8; ++s) {
        // Runs of thirty frames starting fifty apart are long enough to be kept, and they make the
        // start order of the cut equal to the slot order.
        eightFound.set(s, s * 50, s * 50 + 30, 0.9f);
        eightFoundCut.push_back(run(s, s * 50, s * 50 + 30));
    }

    // Five found; of the missing slots S7 has the most mass, then S6, then S8,
    // whose values sit exactly at the lower threshold and so stay inactive.
    ActivityBuilder fiveFound(400);
    for (qint64 s = 0; s < 5; ++s)
        fiveFound.set(s, s * 50, s * 50 + 30, 0.9f);
    // Slot 6 adds up to about 12 (40 frames at 0.3), slots 5 and 7 to about 8 each, and the
    // expected note lists slot 5 before slot 7. Because slot 7 stays inactive, a request for eight
    // ends with seven speakers.
    fiveFound.set(6, 300, 340, 0.3f).set(5, 340, 380, 0.2f).set(7, 300, 380, 0.1f);
    const std::vector<Segment> fiveRevealed{run(0, 0, 30),    run(1, 50, 80),    run(2, 100, 130), run(3, 150, 180),
                                            run(4, 200, 230), run(6, 300, 340), run(5, 340, 380)};

    // S2 is the shortest and lies inside S1, then S3 inside S1.
    const Activity threeOverlapping =
        ActivityBuilder(200).set(0, 0, 150, 0.9f).set(1, 20, 50, 0.8f).set(2, 60, 110, 0.7f);

    // S3 overlaps nobody, so it goes to the longest remaining slot, S2,
    // not to the first one.
    const Activity threeApart =
        ActivityBuilder(300).set(0, 0, 60, 0.9f).set(1, 60, 160, 0.9f).set(2, 200, 230, 0.9f);

    // Slot 3 adds up to about 12 and slot 5 to about 5, both below one half, so the normal cut
    // finds nobody. Read at 0.1, only slot 3 passes: two slots are read and one speaker is gained.
    const Activity weakOnly = ActivityBuilder(100).set(3, 10, 50, 0.3f).set(5, 0, 100, 0.05f);

    // Requests are brought into the range one to eight first: 0 and -3 count as 1, 12 as 8, and
    // only the upper limit is mentioned in the note. Without any activity the slots tie and the
    // lowest are listed. A merged run takes the number of its new slot: it disappears inside a run
    // that covers it, but stays a segment of its own where nothing touches it, as run(1, 200, 230)
    // does.
    const CountCase cases[] = {
        {"automatic ignores the count", twoFound, 5, true, twoFoundCut, u"auto"_s, CountOutcome::automatic},
        {"count met as found", twoFound, 2, false, twoFoundCut, u"requested 2 = found 2"_s, CountOutcome::unchanged},
        {"zero is one", ActivityBuilder(100).set(4, 0, 30, 0.9f), 0, false, {run(4, 0, 30)},
         u"requested 1 = found 1"_s, CountOutcome::unchanged},
        {"negative is one", ActivityBuilder(100).set(4, 0, 30, 0.9f), -3, false, {run(4, 0, 30)},
         u"requested 1 = found 1"_s, CountOutcome::unchanged},
        {"twelve is eight", eightFound, 12, false, eightFoundCut,
         u"requested 8 = found 8 (requested 12, model limit 8)"_s, CountOutcome::unchanged},
        {"twelve reveals up to eight", fiveFound, 12, false, fiveRevealed,
         u"requested 8 > found 5 (requested 12, model limit 8): read slots [7, 6, 8] at 0.1 -> 7 speakers"_s,
         CountOutcome::revealed},
        {"three merged into one", threeOverlapping, 1, false, {run(0, 0, 150)},
         u"requested 1 < found 3: merged S2->S1, S3->S1"_s, CountOutcome::merged},
        {"no overlap goes to the longest", threeApart, 2, false,
         {run(0, 0, 60), run(1, 60, 160), run(1, 200, 230)}, u"requested 2 < found 3: merged S3->S2"_s,
         CountOutcome::merged},
        {"nothing kept reads the heaviest slots", weakOnly, 2, false, {run(3, 10, 50)},
         u"requested 2 > found 0: read slots [4, 6] at 0.1 -> 1 speakers"_s, CountOutcome::revealed},
        {"nothing at all", ActivityBuilder(100), 2, false, {},
         u"requested 2 > found 0: read slots [1, 2] at 0.1 -> 0 speakers"_s, CountOutcome::revealed},
        {"nothing at all, automatic", ActivityBuilder(100), 2, true, {}, u"auto"_s, CountOutcome::automatic},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CountResolution resolution = resolveSpeakerCount(c.activity, c.requested, c.automatic);
        EXPECT_EQ(resolution.segments, c.expected);
        EXPECT_EQ(resolution.note, c.note);
        EXPECT_EQ(resolution.outcome, c.outcome);
    }
}

// S1 and S2 both cover all thirty frames of S4, so counting shared frames would tie, and choosing
// the longest slot would give S1. The values decide: 0.9 in S2 against 0.6 in S1.
TEST(Nemotron3SpeakerDetection, mergingTakesTheSlotWithTheMostOverlap) {
    // S4 is the shortest; it overlaps S1 lightly and S2 heavily.
    const Activity activity = ActivityBuilder(300)
                                  .set(0, 0, 200, 0.6f)
                                  .set(1, 100, 250, 0.9f)
                                  .set(3, 120, 150, 0.8f);
    const CountResolution resolution = resolveSpeakerCount(activity, 2, false);
    EXPECT_EQ(resolution.note, u"requested 2 < found 3: merged S4->S2"_s);
    EXPECT_EQ(resolution.segments, (std::vector<Segment>{run(0, 0, 200), run(1, 100, 250)}));
}

TEST(Nemotron3SpeakerDetection, namesTheOutcomes) {
    // The automatic outcome reads "auto", the same text as its note, and not the enumerator's
    // name.
    EXPECT_EQ(outcomeText(CountOutcome::automatic), u"auto"_s);
    EXPECT_EQ(outcomeText(CountOutcome::unchanged), u"unchanged"_s);
    EXPECT_EQ(outcomeText(CountOutcome::revealed), u"revealed"_s);
    EXPECT_EQ(outcomeText(CountOutcome::merged), u"merged"_s);
}

// Sample i holds i modulo 997, so a block's first value shows where it came from.
class CountingSource : public SpeakerDetectionSampleSource {
public:
    // The default of -1 matches no block, since blocks start at zero or later.
    explicit CountingSource(qint64 total, qint64 failingStart = -1) : m_total(total), m_failingStart(failingStart) {}
    qint64 sampleCount() const override { return m_total; }
    // Throws before writing, so a failing block leaves the destination as it was.
    void copySamples(qint64 start, qint64 count, float* destination) const override {
        if (start == m_failingStart)
            throw std::runtime_error("unreadable");
        for (qint64 i = 0; i < count; ++i)
            destination[i] = float((start + i) % 997);
    }

private:
    qint64 m_total;
    qint64 m_failingStart;
};

// Gives one chunk of one frame per processAvailable call whose values number
// the call, and two frames from finish; logs every call.
class ScriptedDiarizer : public SpeakerDetectionDiarizer {
public:
    // reset does not clear the log, so it keeps the whole history, resets included.
    std::vector<std::string> calls;
    // Counted from one, because the counter is raised before the comparison; -1 never matches.
    int failingProcessCall = -1;

    void reset() override {
        calls.push_back("reset");
        m_finished = false;
        m_processCalls = 0;
    }
    // Needs at least one sample, since front() of an empty span is undefined.
    void appendAudio(std::span<const float> samples) override {
        calls.push_back("append " + std::to_string(samples.size()) + " from " +
                        std::to_string(int(samples.front())));
    }
    // Logs before it may throw, so a failing call is still the last entry of the log.
    std::vector<SpeakerActivityChunk> processAvailable() override {
        calls.push_back("process");
        if (++m_processCalls == failingProcessCall)
            throw std::runtime_error("prediction failed");
        return {chunk(1, float(m_processCalls))};
    }
    std::vector<SpeakerActivityChunk> finish() override {
        calls.push_back("finish");
        // Reads the old flag and sets it in one step, so only the first finish after a reset can
        // give frames. The flag starts as true, so a stream that was never reset gives none.
        if (std::exchange(m_finished, true))
            return {};
        // With nothing processed there is nothing left to give, which is the case of an empty
        // recording.
        if (m_processCalls == 0)
            return {};
        return {chunk(1, 0.25f), chunk(1, 0.75f)};
    }
    qint64 numSpeakers() const override { return 2; }

private:
    static SpeakerActivityChunk chunk(qint64 frames, float value) {
        return {std::vector<float>(std::size_t(frames * 2), value), frames, 2};
    }
    bool m_finished = true;
    int m_processCalls = 0;
};

TEST(Nemotron3SpeakerDetection, collectsAMillionSamplesInThreeBlocks) {
    ScriptedDiarizer diarizer;
    std::vector<double> progress;
    const Activity activity =
        collectActivity(diarizer, CountingSource(1'000'000), [&progress](double f) { progress.push_back(f); });

    // 480,000 modulo 997 is 443 and 960,000 modulo 997 is 886, so the logged first values prove
    // that the blocks follow on without gap or overlap.
    EXPECT_EQ(diarizer.calls, (std::vector<std::string>{"reset", "append 480000 from 0", "process",
                                                         "append 480000 from 443", "process", "append 40000 from 886",
                                                         "process", "finish"}));
    // The share of samples fed so far, reported once per block; finish adds no report.
    EXPECT_EQ(progress, (std::vector<double>{0.48, 0.96, 1.0}));
    // Five frames of two speakers: one per block, numbered 1 to 3, then the two from finish.
    EXPECT_EQ(activity.values, (std::vector<float>{1, 1, 2, 2, 3, 3, 0.25f, 0.25f, 0.75f, 0.75f}));
    EXPECT_EQ(activity.frameCount, 5);
    EXPECT_EQ(activity.numSpeakers, 2);
}

// The last block is handed over at its real length of 1,241 samples and is not padded to 480,000.
TEST(Nemotron3SpeakerDetection, aShortLastBlockIsOnlyItsOwnSamples) {
    ScriptedDiarizer diarizer;
    collectActivity(diarizer, CountingSource(480'000 + 1241));
    EXPECT_EQ(diarizer.calls, (std::vector<std::string>{"reset", "append 480000 from 0", "process",
                                                         "append 1241 from 443", "process", "finish"}));
}

TEST(Nemotron3SpeakerDetection, anEmptyRecordingOnlyFinishes) {
    ScriptedDiarizer diarizer;
    int progressCalls = 0;
    const Activity activity = collectActivity(diarizer, CountingSource(0), [&](double) { ++progressCalls; });
    EXPECT_EQ(diarizer.calls, (std::vector<std::string>{"reset", "finish"}));
    EXPECT_EQ(progressCalls, 0);
    EXPECT_TRUE(activity.values.empty());
    EXPECT_EQ(activity.frameCount, 0);
    // No chunk arrives to tell the number of speakers, so the 2 has to come from the diarizer
    // itself.
    EXPECT_EQ(activity.numSpeakers, 2);
}

TEST(Nemotron3SpeakerDetection, aFailureOfTheSourceOrTheDiarizerEndsThePass) {
    ScriptedDiarizer diarizer;
    std::vector<double> progress;
    const auto record = [&progress](double f) { progress.push_back(f); };
    EXPECT_THROW(
        {
            try {
                // Reading the second block fails before anything of it is appended. EXPECT_THROW
                // checks only the type, so the inner catch checks the message and throws on.
                collectActivity(diarizer, CountingSource(1'000'000, 480'000), record);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "unreadable");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(diarizer.calls, (std::vector<std::string>{"reset", "append 480000 from 0", "process"}));
    EXPECT_EQ(progress, (std::vector<double>{0.48}));

    ScriptedDiarizer failing;
    // Here the second block is read and appended, and its processing fails; finish must then not
    // be called.
    failing.failingProcessCall = 2;
    EXPECT_THROW(collectActivity(failing, CountingSource(1'000'000)), std::runtime_error);
    EXPECT_EQ(failing.calls.back(), "process");
    EXPECT_EQ(std::count(failing.calls.begin(), failing.calls.end(), "finish"), 0);
}

// A stop asked during a block ends the pass before the next one, as
// cancelled: nothing more is read or fed, and the stream is not finished.
TEST(Nemotron3SpeakerDetection, aStopEndsThePassBeforeTheNextBlock) {
    ScriptedDiarizer diarizer;
    std::stop_source stop;
    std::vector<double> progress;
    // Asks for the stop from inside the first progress report, which fixes the moment exactly
    // without a second thread.
    const auto stopAtFirst = [&](double f) {
        progress.push_back(f);
        stop.request_stop();
    };
    EXPECT_THROW(collectActivity(diarizer, CountingSource(1'000'000), stopAtFirst, stop.get_token()), CancelledError);
    EXPECT_EQ(diarizer.calls, (std::vector<std::string>{"reset", "append 480000 from 0", "process"}));
    EXPECT_EQ(progress, (std::vector<double>{0.48}));
}

} // namespace
