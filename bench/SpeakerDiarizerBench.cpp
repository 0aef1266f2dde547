// The speaker activity pass over 1 and 3 hours of synthetic audio on the toy
// speaker model, with OpenBLAS held to one thread: the pass's own work (mel
// front end, pre-encode product, packing, read-back, cache update, activity)
// outside the model's predictions as a fraction of the audio's duration
// (goal: at most 0.002), and RssAnon above the activity's own bytes after
// each pass (goal: at most 32 MB). The audio is made block by block as the
// pass asks for it, never held whole. The exit status says whether every
// goal was met.
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "CpuTimes.h"
#include "fakes/runtimes/speakermodel/ToySpeakerModelRuntime.h"
#include "ProcessProbes.h"
#include "speakers/engine/Nemotron3Diarizer.h"
#include "speakers/engine/Nemotron3SpeakerDetection.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <numbers>

using namespace Qt::Literals::StringLiterals;

namespace {

double wallSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The time spent inside the model's predictions, which the goal leaves out.
struct PredictTime {
    double cpu = 0;
    double wall = 0;
    qint64 calls = 0;
};

class TimedSpeakerModel final : public SpeakerModel {
public:
    TimedSpeakerModel(std::shared_ptr<SpeakerModel> inner, PredictTime& time)
        : m_inner(std::move(inner)), m_time(time) {}
    std::optional<SpeakerArrayElementType> outputElementType(const QString& name) const override {
        return m_inner->outputElementType(name);
    }
    SpeakerFeatures predict(const SpeakerFeatures& inputs, const SpeakerFeatures& outputBackings) override {
        const double cpu = bench::threadCpuSeconds();
        const double wall = wallSeconds();
        SpeakerFeatures outputs = m_inner->predict(inputs, outputBackings);
        m_time.cpu += bench::threadCpuSeconds() - cpu;
        m_time.wall += wallSeconds() - wall;
        ++m_time.calls;
        return outputs;
    }

private:
    std::shared_ptr<SpeakerModel> m_inner;
    PredictTime& m_time;
};

// Two alternating tone "speakers" with pauses, made on demand: 4 s at
// 300 Hz, 1 s of silence, 4 s at 1500 Hz, 1 s of silence, over and over,
// with a little deterministic noise.
class SyntheticConversation final : public SpeakerDetectionSampleSource {
public:
    explicit SyntheticConversation(qint64 samples) : m_samples(samples) {}
    qint64 sampleCount() const override { return m_samples; }
    void copySamples(qint64 start, qint64 count, float* destination) const override {
        for (qint64 i = 0; i < count; ++i) {
            const qint64 n = start + i;
            const qint64 inCycle = n % 160'000;
            const double t = double(n) / 16000.0;
            double value = 0;
            if (inCycle < 64'000)
                value = 0.4 * std::sin(2 * std::numbers::pi * 300 * t);
            else if (inCycle >= 80'000 && inCycle < 144'000)
                value = 0.3 * std::sin(2 * std::numbers::pi * 1500 * t);
            const quint32 noise = quint32(n) * 1664525u + 1013904223u;
            value += (double(noise >> 8) / double(1u << 24) - 0.5) * 0.002;
            destination[i] = float(value);
        }
    }

private:
    qint64 m_samples;
};

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication application(argc, argv);
    QTemporaryDir store;
    if (!store.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const Nemotron3Config config = *Nemotron3Config::preset(u"c128-split-w8a8"_s);
    const QString folder = writeToySpeakerModel(store.path());
    ToySpeakerModelRuntime runtime;
    Nemotron3Models models = Nemotron3Models::load(config, runtime, QDir(folder).filePath(config.modelFileName),
                                                   folder, SpeakerComputeUnits::all);
    PredictTime predictTime;
    models = Nemotron3Models(config, std::make_shared<TimedSpeakerModel>(models.model, predictTime),
                             models.silenceEmbedding, models.preEncodeProjection, models.compilationDuration);
    Nemotron3Diarizer diarizer(config, models);

    std::printf("speaker activity pass on the toy model (%s), one BLAS thread\n", qPrintable(config.modelFileName));
    std::printf("RssAnon before the passes: %.1f MB\n", double(bench::statusKilobytes("RssAnon:")) / 1024.0);
    bool met = true;
    // Minutes in a smoke run.
    for (const int hours : {1, 3}) {
        const qint64 samples = qint64(hours) * bench::sized(3600, 60) * 16000;
        const SyntheticConversation source(samples);
        predictTime = PredictTime{};
        const double cpuStart = bench::threadCpuSeconds();
        const double wallStart = wallSeconds();
        // The source's own synthesis is not the pass's work either.
        double synthesisCpu = 0;
        struct TimedSource final : SpeakerDetectionSampleSource {
            TimedSource(const SpeakerDetectionSampleSource& inner, double& cpu) : inner(inner), cpu(cpu) {}
            qint64 sampleCount() const override { return inner.sampleCount(); }
            void copySamples(qint64 start, qint64 count, float* destination) const override {
                const double before = bench::threadCpuSeconds();
                inner.copySamples(start, count, destination);
                cpu += bench::threadCpuSeconds() - before;
            }
            const SpeakerDetectionSampleSource& inner;
            double& cpu;
        } timedSource(source, synthesisCpu);

        const Nemotron3SpeakerDetection::Activity activity =
            Nemotron3SpeakerDetection::collectActivity(diarizer, timedSource);
        const double cpu = bench::threadCpuSeconds() - cpuStart;
        const double wall = wallSeconds() - wallStart;
        const double audioSeconds = double(samples) / 16000.0;
        const double outsideCpu = cpu - predictTime.cpu - synthesisCpu;
        const double outsideWall = wall - predictTime.wall - synthesisCpu;
        const double activityMB = double(activity.values.capacity() * sizeof(float)) / (1024.0 * 1024.0);
        const double rssMB = double(bench::statusKilobytes("RssAnon:")) / 1024.0;
        std::printf("%d h: %lld rows, %lld predictions\n", hours, activity.frameCount, predictTime.calls);
        std::printf("  pass CPU %.2f s (predict %.2f s, synthesis %.2f s), wall %.2f s\n", cpu, predictTime.cpu,
                    synthesisCpu, wall);
        std::printf("  work outside predict: CPU %.2f s = %.5f of the audio; wall %.2f s = %.5f\n", outsideCpu,
                    outsideCpu / audioSeconds, outsideWall, outsideWall / audioSeconds);
        std::printf("  RssAnon %.1f MB, activity %.1f MB, above the activity %.1f MB\n", rssMB, activityMB,
                    rssMB - activityMB);
        const std::string hoursText = std::to_string(hours) + " h: ";
        met &= bench::timedGoalHolds(bench::reportGoal(
            {hoursText + "CPU outside predict / the audio's duration", 0.002, "", bench::GoalBound::AtMost, 5},
            outsideCpu / audioSeconds));
        // Only a full-size pass's memory means anything, as its times do.
        met &= bench::timedGoalHolds(bench::reportGoal(
            {hoursText + "RssAnon above the activity", 32, "MB", bench::GoalBound::AtMost, 1}, rssMB - activityMB));
        std::printf("  segments at 0.5: %zu\n", Nemotron3SpeakerDetection::segments(activity).size());
    }
    return met ? 0 : 1;
}
