// The Qwen3-ASR engine over one hour of mapped, normalised audio. (a) The
// window list (only the 5-s search spans are read) is measured against one
// sum-of-squares pass over the same file, in the same run. (b) The process's
// anonymous resident memory is sampled while the engine transcribes the hour
// on the scripted runtime, window by window from the mapped file. The exit
// status says whether both met their aims.
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "BenchTimings.h"
#include "audio/normalize/MappedNormalizedAudioSource.h"
#include "audio/normalize/NormalizedAudioSourceReceipt.h"
#include "fakes/core/FakeClock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/runtimes/mlx/ScriptedMlxRuntime.h"
#include "fakes/runtimes/mlx/qwen3/Qwen3ModelFolder.h"
#include "fakes/runtimes/mlx/qwen3/ScriptedQwen3AsrRuntime.h"
#include "models/DeviceMemoryUtil.h"
#include "models/ModelStore.h"
#include "recognition/qwen3/Qwen3ASR17BContext.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kRate = 16'000;
const qint64 kHour = bench::sized<qint64>(3'600, 120) * kRate;
constexpr double kPlanAim = 0.5;
constexpr qint64 kMemoryAimBytes = 64LL << 20;

// Noise at speech level for 6 s, then 4 s near silence, repeated: every
// 5-s search span holds a pause to cut in.
bool writeHour(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    std::uint32_t state = 12345;
    std::vector<float> block(1 << 20);
    for (qint64 at = 0; at < kHour; at += static_cast<qint64>(block.size())) {
        const qint64 count = std::min<qint64>(static_cast<qint64>(block.size()), kHour - at);
        for (qint64 i = 0; i < count; ++i) {
            state = state * 1'664'525u + 1'013'904'223u;
            const float noise = static_cast<float>(state >> 8) / static_cast<float>(1 << 24) - 0.5f;
            const bool speech = (at + i) % (10 * kRate) < 6 * kRate;
            block[static_cast<size_t>(i)] = noise * (speech ? 0.6f : 0.002f);
        }
        const qint64 bytes = count * 4;
        if (file.write(reinterpret_cast<const char*>(block.data()), bytes) != bytes)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString path = dir.filePath(u"hour.f32"_s);
    if (!writeHour(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    const MappedNormalizedAudioSource audio = MappedNormalizedAudioSource::map(path, kHour);

    // (a) The reference: one plain sum of squares over the mapped file.
    double energy = 0;
    const double sumOfSquares = bench::bestOf([&] {
        double sum = 0;
        for (const float sample : audio.samples())
            sum += static_cast<double>(sample) * sample;
        energy = sum;
    });
    std::vector<BoundedChunk> windows;
    const double planning = bench::bestOf([&] { windows = Qwen3ASR17BContext::boundedLowEnergyChunks(audio); });
    const double planRatio = planning / sumOfSquares;

    // (b) The engine on the scripted runtime, over a sparse model folder.
    FaultInjectingFileOps files;
    FakeSettingsStore settings;
    FakeClock clock;
    const ModelStore store(files, settings, {dir.filePath(u"share"_s), dir.filePath(u"home"_s)});
    Qwen3ModelFolder::installAsOnnxFolder(files, store.speechModelsPath(), u"0123abcd0123abcd0123abcd0123abcd0123abcd"_s);
    DeviceMemoryUtil breakers(settings, clock,
                              {[](qint64) { return false; }, [](qint64, double) { return false; }, u"1.0"_s});
    ScriptedMlxRuntime mlx;
    ScriptedQwen3AsrRuntime runtime;
    Qwen3ASR17BContext engine({runtime, mlx, breakers, settings, files, store, clock});
    runTask(engine.load());

    NormalizedAudioSourceReceipt receipt;
    receipt.url = QUrl::fromLocalFile(path);
    receipt.sampleCount = kHour;
    receipt.decodedDuration = static_cast<double>(kHour) / kRate;
    const qint64 before = bench::residentAnonymousBytes();
    qint64 peak = before;
    int partials = 0;
    Qwen3ASR17BTranscriptionResult result;
    const double transcription = bench::secondsOf([&] {
        result = runTask(engine.transcribeNormalizedAudio(
                             receipt, std::nullopt, true,
                             [&](const Qwen3ASR17BTranscriptionResult&) {
                                 ++partials;
                                 peak = std::max(peak, bench::residentAnonymousBytes());
                             }),
                         std::chrono::minutes(10));
    });
    peak = std::max(peak, bench::residentAnonymousBytes());
    const qint64 growth = peak - before;

    std::printf("input: 3600 s of 16 kHz samples, mapped normalised file (energy %.1f)\n", energy);
    std::printf("sum of squares over the file:          %8.2f ms\n", sumOfSquares * 1e3);
    std::printf("window list, %zu windows:             %8.3f ms\n", windows.size(), planning * 1e3);
    std::printf("transcription, %d of %d windows, %d partials: %.2f s\n", result.chunksCompleted, result.chunksTotal,
                partials, transcription);
    std::printf("RssAnon at start %.1f MB, peak %.1f MB\n", static_cast<double>(before) / (1 << 20),
                static_cast<double>(peak) / (1 << 20));
    const bool planMet =
        bench::reportGoal({"window list / sum of squares", kPlanAim, "x", bench::GoalBound::AtMost, 4}, planRatio);
    const bool memoryMet = before >= 0 && bench::reportGoal({"RssAnon growth", double(kMemoryAimBytes >> 20), "MB",
                                                             bench::GoalBound::AtMost, 1},
                                                            static_cast<double>(growth) / (1 << 20));
    return memoryMet && bench::timedGoalHolds(planMet) ? 0 : 1;
}
