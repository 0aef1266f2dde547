// The Parakeet runtime over the library on generated models of the real
// parakeet-tdt-0.6b-v3 dimensions: the load of the f16 and q8_0 files, one
// 15 s window on one manager, and 60 s through the chunk processor (four
// managers at once, as the toolkit's configuration asks) against the same
// windows decoded one after another on one manager. Real-time factors are
// audio seconds per second of decoding.
//
// Then the engine's run of a 5-minute file against the library's plain
// whole-input run of the same samples on the same model, with as many
// compute threads in all (the engine's managers times each one's threads),
// in one run; the aim is at most 1.1. The engine's side is the file run's
// own path: 300 s are one chunk of the engine (it cuts only longer audio),
// handed to the toolkit's transcription over the loaded manager, which
// windows it through the chunk processor. On the q8_0 file, the faster of
// the two here, so that the comparison fits a sitting.
//
// The weights are random, so the tokens mean nothing; the model's cost is
// that of a real one. The models are generated once into the build folder
// (about 1.9 GB together).
#include "BenchSmoke.h"
#include "BenchTimings.h"

#include "fakes/core/FakeClock.h"
#include "parakeet-model-gen/ParakeetModelFiles.h"
#include "runtimes/parakeet/ParakeetTestFiles.h"
#include "recognition/parakeet/chunks/ChunkProcessor.h"
#include "recognition/parakeet/engine/ParakeetTranscription.h"
#include "runtimes/parakeet/ParakeetCppAsrManager.h"
#include "runtimes/parakeet/ParakeetCppModelRuntime.h"
#include "runtimes/parakeet/ParakeetModelFileNames.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kWindow = 240'000;
const qint64 kChunkedSamples = bench::sized<qint64>(60, 16) * 16'000;
const qint64 kFileSamples = bench::sized<qint64>(300, 16) * 16'000;
const int kRounds = bench::rounds(2);

QString generatedFolder(const QString& root, QStringView fileName, int ftype) {
    const QString folder = root + u'/' + QString::number(ftype);
    const QString path = folder + u'/' + fileName.toString();
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(folder);
        std::printf("generating %s ...\n", qPrintable(path));
        std::fflush(stdout);
        ParakeetModelShape shape = bench::sized(ParakeetModelShape::tdt06bV3(), ParakeetModelShape::tiny());
        shape.ftype = ftype;
        writeParakeetModel(QFile::encodeName(path).toStdString(), shape, 7);
    }
    return folder;
}

double windowSeconds(ParakeetAsrManager& manager) {
    std::vector<float> samples(static_cast<std::size_t>(kWindow));
    for (qint64 i = 0; i < kWindow; ++i)
        samples[static_cast<std::size_t>(i)] = parakeetfiles::toneWithNoiseAt(i);
    ParakeetWindowInput input;
    input.samples = samples;
    input.validSampleCount = kWindow;
    input.framesToDecode = (kWindow + 1279) / 1280;
    std::vector<double> runs;
    for (int round = 0; round < kRounds; ++round) {
        const std::unique_ptr<ParakeetDecoderState> state = manager.makeDecoderState(2);
        runs.push_back(bench::secondsOf([&] { manager.inferWindow(input, *state, {}); }));
    }
    return *std::min_element(runs.begin(), runs.end());
}

ChunkProcessor benchProcessor() {
    ChunkProcessor processor;
    processor.totalSamples = kChunkedSamples;
    processor.sampleSource = parakeetfiles::readToneWithNoise;
    return processor;
}

// The chunked run's windows, one after another on `manager`.
double sequentialWindowsSeconds(ParakeetAsrManager& manager) {
    const ChunkProcessor processor = benchProcessor();
    const ChunkLayout layout = processor.chunkLayout(true, true);
    return bench::secondsOf([&] {
        for (qint64 start = 0; start < kChunkedSamples; start += layout.strideSamples) {
            const qint64 context = start > 0 ? layout.contextSamples : 0;
            const qint64 end = std::min(start + layout.windowSamples, kChunkedSamples);
            std::vector<float> samples(static_cast<std::size_t>(kWindow), 0.0f);
            processor.sampleSource(start - context, std::span<float>(samples).first(static_cast<std::size_t>(end - start + context)));
            ParakeetWindowInput input;
            input.samples = samples;
            input.validSampleCount = end - start + context;
            input.contextFrames = context / 1280;
            input.framesToDecode = (end - start + 1279) / 1280;
            input.frameOffset = start / 1280;
            const std::unique_ptr<ParakeetDecoderState> state = manager.makeDecoderState(2);
            manager.inferWindow(input, *state, {});
            if (start + layout.windowSamples >= kChunkedSamples)
                break;
        }
    });
}

struct FileRunComparison {
    double engineSeconds = 1e9;
    double referenceSeconds = 1e9;
    std::size_t engineTokens = 0;
    qint64 referenceTokens = 0;
    int managers = 0;
    int threadsPerManager = 0;
};

// Best of kRounds each, the two sides taking turns so that a busy spell of
// the machine falls on both.
FileRunComparison compareFileRun(const std::shared_ptr<ParakeetModels>& models, ParakeetAsrManager& manager,
                                 const Clock& clock) {
    std::vector<float> samples(static_cast<std::size_t>(kFileSamples));
    parakeetfiles::readToneWithNoise(0, samples);
    FileRunComparison comparison;
    comparison.managers = manager.config().parallelChunkConcurrency;
    comparison.threadsPerManager = dynamic_cast<ParakeetCppAsrManager&>(manager).threadCount();
    const int threads = comparison.managers * comparison.threadsPerManager;
    for (int round = 0; round < kRounds; ++round) {
        const std::shared_ptr<ParakeetDecoderState> state = manager.makeDecoderState(2);
        ParakeetAsrResult result;
        comparison.engineSeconds = std::min(comparison.engineSeconds, bench::secondsOf([&] {
            result = runTask(ParakeetTranscription::transcribeSamples(manager, samples, state, std::nullopt, clock, {}),
                             std::chrono::hours(1));
        }));
        comparison.engineTokens = result.tokenTimings.size();
        comparison.referenceSeconds = std::min(comparison.referenceSeconds, bench::secondsOf([&] {
            comparison.referenceTokens =
                ParakeetCppModelRuntime::transcribeWholeInputForReference(*models, samples, threads);
        }));
    }
    return comparison;
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load("parakeet_run_bench");
    QCoreApplication app(argc, argv);
    const QString root =
        QCoreApplication::applicationDirPath() + bench::sized(u"/parakeet-bench-models"_s, u"/parakeet-smoke-models"_s);
    const QString f16Folder = generatedFolder(root, kParakeetF16ModelFileName, 1);
    const QString q8Folder = generatedFolder(root, kParakeetQ8ModelFileName, 7);

    ParakeetCppModelRuntime runtime;
    const int threads = ParakeetCppAsrManager::defaultThreadCount();
    FakeClock clock;
    std::shared_ptr<ParakeetModels> q8;
    const double q8Load = bench::secondsOf([&] { q8 = runtime.loadModels(q8Folder, std::nullopt); });
    double q8Window = 0;
    FileRunComparison file;
    {
        const std::unique_ptr<ParakeetAsrManager> manager = runtime.makeInitialisedManager(q8);
        q8Window = windowSeconds(*manager);
        file = compareFileRun(q8, *manager, clock);
    }
    q8.reset();
    std::shared_ptr<ParakeetModels> f16;
    const double f16Load = bench::secondsOf([&] { f16 = runtime.loadModels(f16Folder, std::nullopt); });
    const std::unique_ptr<ParakeetAsrManager> manager = runtime.makeInitialisedManager(std::move(f16));
    const double f16Window = windowSeconds(*manager);

    const ChunkProcessor processor = benchProcessor();
    const double chunked = bench::secondsOf([&] {
        runTask(processor.process(*manager, clock, clock.monotonicSeconds(), {}, std::nullopt), std::chrono::hours(1));
    });
    const double sequential = sequentialWindowsSeconds(*manager);
    const double window = static_cast<double>(kWindow) / 16000.0;
    const double audio = static_cast<double>(kChunkedSamples) / 16000.0;
    std::printf("threads_per_manager=%d load_s f16=%.2f q8_0=%.2f\n", threads, f16Load, q8Load);
    std::printf("window_15s_s f16=%.2f (rtf %.1f) q8_0=%.2f (rtf %.1f)\n", f16Window, window / f16Window, q8Window,
                window / q8Window);
    std::printf("chunked_60s_s=%.2f (rtf %.1f, %d managers) sequential_windows_s=%.2f (rtf %.1f) "
                "chunked/sequential=%.2f\n",
                chunked, audio / chunked, manager->config().parallelChunkConcurrency, sequential,
                audio / sequential, chunked / sequential);
    const double fileAudio = static_cast<double>(kFileSamples) / 16000.0;
    std::printf("file_300s q8_0 engine_s=%.2f (rtf %.1f, %d managers x %d threads, %zu tokens) "
                "reference_s=%.2f (rtf %.1f, one call on %d threads, %lld tokens) engine/reference=%.3f (aim <= 1.1)\n",
                file.engineSeconds, fileAudio / file.engineSeconds, file.managers, file.threadsPerManager,
                file.engineTokens, file.referenceSeconds, fileAudio / file.referenceSeconds,
                file.managers * file.threadsPerManager, static_cast<long long>(file.referenceTokens),
                file.engineSeconds / file.referenceSeconds);
    return 0;
}
