/*
 * Checks the ONNX diarizer without any model files: settings are compared value by value,
 * reconciliation is fed hand-written clusterings, and whole runs go through a scripted model. In a
 * run the diarizer hands the model the sample count, a reader and the clamped cluster count, then
 * turns its answer into raw segments and a resolution. The scripted model records what it was
 * asked, so both ends of that path can be compared. Times are single precision on the runner's
 * side and double after it, and the comparisons here are exact.
 */
#include "speakers/engine/OnnxSpeakerDiarizer.h"

#include "core/CancelledError.h"
#include "runtimes/onnxspeech/SpeakerDiarizationRunner.h"
#include "speakers/engine/Nemotron3Config.h"
#include "speakers/engine/OnnxDiarizerConfig.h"
#include "SegmentPrinting.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stop_token>

using namespace Qt::Literals::StringLiterals;
using namespace Nemotron3SpeakerDetection;

namespace {

SpeakerDiarizationClustering clustering(std::vector<SpeakerDiarizationSegment> segments, int numSpeakers) {
    return {std::move(segments), numSpeakers};
}

// A segment as the seam hands it on: the runner's single-precision times
// widened.
Segment widened(float start, float end, qint64 slot) {
    // 13.1f widened is not the double 13.1, so an expected time has to take the same way through
    // float or the exact comparison fails.
    return {double(start), double(end), slot};
}

// Three speakers, A 0-6 s, B 7-13 s, C 14-20 s, A again 21-25 s; the runner
// lists a clustering by start.
const SpeakerDiarizationClustering kThreeVoices =
    clustering({{0.0f, 6.0f, 0}, {7.0f, 13.1f, 1}, {14.0f, 20.0f, 2}, {21.0f, 25.0f, 0}}, 3);

TEST(OnnxDiarizerConfig, everyKnownPresetMapsOntoTheSameCutAndNoOtherNameDoes) {
    const QString names[] = {u"c128-split-w8a8"_s, u"c128-split"_s, u"c128-split-w8a8-int8"_s};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // Ties the list above to the Nemotron3 presets: a name dropped there stops the test here
        // instead of being checked against nothing.
        ASSERT_TRUE(Nemotron3Config::preset(name));
        const std::optional<OnnxDiarizerConfig> config = OnnxDiarizerConfig::preset(name);
        // The reads below dereference the optional, so a missing preset has to end the test at
        // this point.
        ASSERT_TRUE(config);
        EXPECT_EQ(config->clusteringThreshold, 0.5f);
        EXPECT_EQ(config->minDurationOn, 0.2f);
        EXPECT_EQ(config->minDurationOff, 0.0f);
        EXPECT_EQ(config->windowShiftRatio, 0.1f);
    }
    // The lookup is exact: a capital letter, a trailing space or a bare suffix makes a different
    // name, and it gives no value rather than a default.
    for (const QString& name : {u""_s, u"C128-split"_s, u"c128-split "_s, u"-int8"_s, u"unknown"_s}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(Nemotron3Config::preset(name).has_value(), false);
        EXPECT_EQ(OnnxDiarizerConfig::preset(name), std::nullopt);
    }
}

TEST(OnnxDiarizerConfig, loadOptionsCarryTheFilesThreadsAndCut) {
    const SpeakerDiarizationLoadOptions options =
        OnnxDiarizerConfig{0.6f, 0.3f, 0.1f, 0.2f}.loadOptions(u"/m/seg.onnx"_s, u"/m/emb.onnx"_s, 3);
    // The four cut values differ from each other so that a swapped pair shows: given as 0.6, 0.3,
    // 0.1, 0.2 they have to arrive after the thread count as 0.2, 0.3, 0.1, 0.6.
    EXPECT_EQ(options, (SpeakerDiarizationLoadOptions{u"/m/seg.onnx"_s, u"/m/emb.onnx"_s, 3, 0.2f, 0.3f, 0.1f, 0.6f}));
}

TEST(OnnxSpeakerDiarizer, describesTheOnnxModelsForTheReceiptAndTheLog) {
    const SpeakerDiarizerDescription description = OnnxSpeakerDiarizer::description(
        OnnxDiarizerConfig{}, {u"model.onnx"_s, u"3dspeaker_speech_eres2net_base_sv_zh-cn_3dspeaker_16k.onnx"_s}, 4);
    EXPECT_EQ(description.engine, u"sherpa-onnx"_s);
    EXPECT_EQ(description.modelName, u"model.onnx+3dspeaker_speech_eres2net_base_sv_zh-cn_3dspeaker_16k.onnx"_s);
    EXPECT_EQ(description.computeUnits, u"cpu"_s);
    EXPECT_EQ(description.feedBlockSeconds, std::nullopt);
    EXPECT_EQ(description.clusteringThreshold, 0.5);
    // This is 0.2f widened to double; the literal 0.2 is another double and would not compare
    // equal. The 0.5 above is exact in both types.
    EXPECT_EQ(description.minimumSegmentDurationSeconds, 0.20000000298023224);
    EXPECT_EQ(description.countMethod, u"clustering"_s);
    EXPECT_EQ(description.logLabel, u"pyannote segmentation 3.0 + 3D-Speaker ERes2Net base, cpu threads=4"_s);
}

TEST(OnnxSpeakerDiarizer, asksTheRunnerForOneToEightClusters) {
    // A count outside the range is moved to the nearer end, not refused: -3 and 0 give 1, while 9
    // and 40 give 8.
    const std::pair<int, int> cases[] = {{-3, 1}, {0, 1}, {1, 1}, {3, 3}, {8, 8}, {9, 8}, {40, 8}};
    for (const auto& [requested, clusters] : cases) {
        SCOPED_TRACE(requested);
        EXPECT_EQ(OnnxSpeakerDiarizer::clusterCount(requested), clusters);
    }
}

struct ReconcileCase {
    const char* name;
    // Holds the automatic clustering first, then the optional second one made for the requested
    // count.
    SpeakerDiarizationAnswer answer;
    std::optional<int> requested;
    std::vector<Segment> expected;
    QString note;
    CountOutcome outcome;
};

// The automatic clustering is always the raw cut; a count the threshold
// already found keeps it; a second clustering into fewer speakers is
// "merged", with each dropped speaker named after the one it shares the most
// time with, and one into more is "revealed". Speakers keep their numbers
// from the automatic clustering where the two overlap.
TEST(OnnxSpeakerDiarizer, reconcilesTheRequestedCountWithTheClustering) {
    const std::vector<Segment> raw = {widened(0, 6, 0), widened(7, 13.1f, 1), widened(14, 20, 2),
                                      widened(21, 25, 0)};
    // Slots count from 0 and the notes from 1, so slot 2 folded into slot 0 reads S3->S1. In the
    // split case the second clustering numbers its segments 3, 0, 1, 2: the one at 0-6 s comes out
    // as A's slot 0, and the one at 21-25 s, also A's time before, gets the new slot 3.
    const ReconcileCase cases[] = {
        {"automatic", {kThreeVoices, std::nullopt}, std::nullopt, raw, u"auto"_s, CountOutcome::automatic},
        {"found the requested count", {kThreeVoices, std::nullopt}, 3, raw, u"requested 3 = found 3"_s,
         CountOutcome::unchanged},
        // The runner numbers its second clustering afresh: C and A as 0, B as 1.
        {"two merged into one",
         {kThreeVoices, clustering({{0, 6, 0}, {7, 13.1f, 1}, {14, 20, 0}, {21, 25, 0}}, 2)},
         2,
         {widened(0, 6, 0), widened(7, 13.1f, 1), widened(14, 20, 0), widened(21, 25, 0)},
         u"requested 2 < found 3: merged S3->S1"_s,
         CountOutcome::merged},
        {"all merged into the longest",
         {kThreeVoices, clustering({{0, 6, 0}, {7, 13.1f, 0}, {14, 20, 0}, {21, 25, 0}}, 1)},
         1,
         {widened(0, 6, 0), widened(7, 13.1f, 0), widened(14, 20, 0), widened(21, 25, 0)},
         u"requested 1 < found 3: merged S2->S1, S3->S1"_s,
         CountOutcome::merged},
        {"one split in two",
         {kThreeVoices, clustering({{0, 6, 3}, {7, 13.1f, 0}, {14, 20, 1}, {21, 25, 2}}, 4)},
         4,
         {widened(0, 6, 0), widened(7, 13.1f, 1), widened(14, 20, 2), widened(21, 25, 3)},
         u"requested 4 > found 3: clustered into 4 -> 4 speakers"_s,
         CountOutcome::revealed},
        {"more than the recording has",
         {kThreeVoices, clustering({{0, 6, 0}, {7, 13.1f, 1}, {14, 20, 2}, {21, 25, 0}}, 3)},
         12,
         raw,
         u"requested 8 > found 3 (requested 12, model limit 8): clustered into 8 -> 3 speakers"_s,
         CountOutcome::revealed},
        {"no second clustering for a differing count",
         {kThreeVoices, std::nullopt},
         5,
         raw,
         u"requested 5 > found 3: clustered into 5 -> 3 speakers"_s,
         CountOutcome::revealed},
        {"no speech", {clustering({}, 0), std::nullopt}, std::nullopt, {}, u"auto"_s, CountOutcome::automatic},
        {"no speech with a count",
         {clustering({}, 0), std::nullopt},
         2,
         {},
         u"requested 2 > found 0: clustered into 2 -> 0 speakers"_s,
         CountOutcome::revealed},
    };
    for (const ReconcileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SpeakerDiarization result = OnnxSpeakerDiarizer::reconcile(c.answer, c.requested);
        // The raw cut does not depend on the requested count or on the second clustering; it is
        // empty only where the automatic clustering is.
        EXPECT_EQ(result.rawSegments, (c.answer.automatic.segments.empty() ? std::vector<Segment>{} : raw));
        EXPECT_EQ(result.resolution.segments, c.expected);
        EXPECT_EQ(result.resolution.note, c.note);
        EXPECT_EQ(result.resolution.outcome, c.outcome);
    }
}

// Segments of equal start keep the runner's order; times are widened from
// single precision, never rounded.
TEST(OnnxSpeakerDiarizer, sortsStablyByStartAndWidensTimes) {
    // The two segments starting at 0.1 are listed with slot 2 before slot 0, so a sort that also
    // looked at the slot would swap them.
    const SpeakerDiarizationAnswer answer{clustering({{2.5f, 3.1f, 1}, {0.1f, 0.7f, 2}, {0.1f, 0.9f, 0}}, 3),
                                          std::nullopt};
    const SpeakerDiarization result = OnnxSpeakerDiarizer::reconcile(answer, std::nullopt);
    EXPECT_EQ(result.rawSegments,
              (std::vector<Segment>{widened(0.1f, 0.7f, 2), widened(0.1f, 0.9f, 0), widened(2.5f, 3.1f, 1)}));
    // The widened 0.1f written out, so this check does not lean on the helper that built the
    // expected list.
    EXPECT_EQ(result.rawSegments[0].start, 0.10000000149011612);
}

// A 16 kHz recording of known samples.
class RampSource final : public SpeakerDetectionSampleSource {
public:
    explicit RampSource(qint64 count) : m_count(count) {}
    qint64 sampleCount() const override { return m_count; }
    // A sample's value is its own index, so the filled buffer shows by itself which range was read
    // and in what order.
    void copySamples(qint64 start, qint64 count, float* destination) const override {
        for (qint64 i = 0; i < count; ++i)
            destination[i] = float(start + i);
    }

private:
    qint64 m_count;
};

// What the diarizer asks of its loaded models, and what they answer.
class ScriptedModel final : public LoadedSpeakerDiarizationModel {
public:
    SpeakerDiarizationAnswer answer;
    // Turns false only when the scripted stop is taken, and the diarizer's own usability is
    // expected to follow it.
    bool alive = true;
    // Makes the run look at the stop token; while this is false a requested stop has no effect on
    // the script.
    bool stopsAtFirstProgress = false;
    // Starts at -1 and not at nullopt, because nullopt is a real request (no count given) and has
    // to differ from never having been asked.
    std::optional<int> askedClusters = -1;
    qint64 askedSamples = -1;
    std::vector<float> read;

    SpeakerDiarizationAnswer diarize(qint64 sampleCount,
                                     const std::function<void(qint64, qint64, float*)>& readSamples,
                                     std::optional<int> clusterCount, const std::function<void(double)>& progress,
                                     std::stop_token stop) override {
        askedSamples = sampleCount;
        askedClusters = clusterCount;
        // The reader writes through a bare pointer, so the buffer needs its full length before the
        // call.
        read.resize(std::size_t(sampleCount));
        readSamples(0, sampleCount, read.data());
        // Reported before the stop check: the cancelling test requests its stop from inside this
        // callback.
        progress(0.5);
        if (stopsAtFirstProgress && stop.stop_requested()) {
            // Set before the throw, so isAlive already answers false when the exception reaches
            // the diarizer.
            alive = false;
            throw CancelledError();
        }
        return answer;
    }
    bool isAlive() const override { return alive; }
};

TEST(OnnxSpeakerDiarizer, streamsTheWholeRecordingAndAsksForTheClampedCount) {
    auto model = std::make_unique<ScriptedModel>();
    // Ownership moves to the diarizer below; this plain pointer is kept to read the record and is
    // valid only while the diarizer lives.
    ScriptedModel* scripted = model.get();
    scripted->answer = {kThreeVoices, clustering({{0, 6, 0}, {7, 13.1f, 0}, {14, 20, 0}, {21, 25, 0}}, 1)};
    OnnxSpeakerDiarizer diarizer(std::move(model));
    std::vector<double> progress;

    const SpeakerDiarization result =
        diarizer.diarize(RampSource(5), 0, [&progress](double f) { progress.push_back(f); }, {});

    EXPECT_EQ(scripted->askedSamples, 5);
    // The request was 0, which is clamped to 1 on its way to the model.
    EXPECT_EQ(scripted->askedClusters, 1);
    EXPECT_EQ(scripted->read, (std::vector<float>{0, 1, 2, 3, 4}));
    EXPECT_EQ(progress, (std::vector<double>{0.5}));
    EXPECT_EQ(result.resolution.outcome, CountOutcome::merged);
    // Merging everything into one speaker changes the resolution only; the raw cut keeps its four
    // segments.
    EXPECT_EQ(result.rawSegments.size(), 4u);

    // With no requested count there is nothing to clamp: nullopt reaches the model and replaces
    // the 1 recorded by the first run.
    diarizer.diarize(RampSource(1), std::nullopt, [](double) {}, {});
    EXPECT_EQ(scripted->askedClusters, std::nullopt);
}

TEST(OnnxSpeakerDiarizer, aStoppedRunnerEndsTheRunAsCancelledAndTheDiarizerUnusable) {
    auto model = std::make_unique<ScriptedModel>();
    model->stopsAtFirstProgress = true;
    OnnxSpeakerDiarizer diarizer(std::move(model));
    std::stop_source stop;
    // Checked before the run too, so that the false at the end is known to come from the stop.
    EXPECT_TRUE(diarizer.isUsable());
    // The script checks the token right after this callback returns, so the stop falls inside the
    // run without a second thread or any timing.
    EXPECT_THROW(diarizer.diarize(RampSource(3), std::nullopt, [&stop](double) { stop.request_stop(); },
                                  stop.get_token()),
                 CancelledError);
    EXPECT_FALSE(diarizer.isUsable());
}

} // namespace
