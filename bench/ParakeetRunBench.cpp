// The Parakeet runtime over the library on generated models of the real
// parakeet-tdt-0.6b-v3 dimensions: the load of the f16 and q8_0 files, one
// 15 s window on one manager, and 60 s through the chunk processor (four
// managers at once, as the toolkit's configuration asks) against the same
// windows decoded one after another on one manager. Real-time factors are
// audio seconds per second of decoding.
//
// Then the engine's run of a 1-minute file against the library's plain
// whole-input run of the same samples on the same model, with as many
// compute threads in all (the engine's managers times each one's threads),
// in one run; the aim is at most 1.1. The engine's side is the file run's
// own path: 60 s are one chunk of the engine (it cuts only longer audio),
// handed to the toolkit's transcription over the loaded manager, which
// windows it through the chunk processor. On the q8_0 file, the faster of
// the two here, so that the comparison fits a sitting. The file was 5
// minutes, which kept the benchmark past 300 s: the whole-input call
// encodes every frame in one graph whose self-attention grows with the
// square of the length, so it took 170 to 570 s a call against 24 to 90 s
// for the engine, and the ratio (0.04 to 0.35) told the square, not the
// engine. At 60 s the attention no longer decides the reference's cost, and
// the engine's windows still fill its four managers.
//
// The file run and that reference decode different amounts of audio per
// call and keep different tokens, so a like-for-like row follows: the
// engine's run of one window (the samples the engine's windowing cuts first
// from that file, through the same transcription call a recording of that
// length takes) against the library's own command-line program on the same
// samples, written to a float WAV, on the same model file and thread count.
// Each side's token and word counts are printed, and whether their token ids
// are the same, so that a reader sees both decoded the same thing. The
// program's side is its own compute time as it reports it (mel, encoder,
// joint, sampling, prediction), without its model load and process start,
// which are printed beside it; the aim is at most 1.1 here too.
//
// The weights are random, so the tokens mean nothing; the model's cost is
// that of a real one. The models are generated once into the build folder
// (about 1.9 GB together).
#include "BenchGoal.h"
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
#include "support/FloatWavFile.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kWindow = 240'000;
const qint64 kChunkedSamples = bench::sized<qint64>(60, 16) * 16'000;
const qint64 kFileSeconds = bench::sized<qint64>(60, 16);
const qint64 kFileSamples = kFileSeconds * 16'000;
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

// One engine run over `samples` on a fresh decoder state; `bestSeconds`
// keeps the fastest run's time.
ParakeetAsrResult timedEngineRun(ParakeetAsrManager& manager, const std::vector<float>& samples, const Clock& clock,
                                 double& bestSeconds) {
    const std::shared_ptr<ParakeetDecoderState> state = manager.makeDecoderState(2);
    ParakeetAsrResult result;
    bestSeconds = std::min(bestSeconds, bench::secondsOf([&] {
        result = runTask(ParakeetTranscription::transcribeSamples(manager, samples, state, std::nullopt, clock, {}),
                         std::chrono::hours(1));
    }));
    return result;
}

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
        const ParakeetAsrResult result = timedEngineRun(manager, samples, clock, comparison.engineSeconds);
        comparison.engineTokens = result.tokenTimings.size();
        comparison.referenceSeconds = std::min(comparison.referenceSeconds, bench::secondsOf([&] {
            comparison.referenceTokens =
                ParakeetCppModelRuntime::transcribeWholeInputForReference(*models, samples, threads);
        }));
    }
    return comparison;
}

// The samples the engine's windowing gives the first window of the file run.
std::vector<float> firstFileWindow(const ParakeetAsrManager& manager) {
    ChunkProcessor processor;
    processor.totalSamples = kFileSamples;
    const bool isV3 = manager.loadedModelVersion() == ParakeetModelVersion::tdt06bV3;
    const ChunkLayout layout = processor.chunkLayout(manager.config().melContextEnabled, isV3);
    std::vector<float> samples(static_cast<std::size_t>(std::min(layout.windowSamples, kFileSamples)));
    parakeetfiles::readToneWithNoise(0, samples);
    return samples;
}

qsizetype wordCount(const QString& text) {
    static const QRegularExpression space(u"\\s+"_s);
    return text.split(space, Qt::SkipEmptyParts).size();
}

struct CliRun {
    // The program's own compute time, as it reports it.
    double runSeconds = 0;
    double loadSeconds = 0;
    // The whole process, from start to exit.
    double processSeconds = 0;
    std::vector<qint64> tokenIds;
    qsizetype words = 0;
};

// One run of the library's command-line program over `wav`; none (with the
// reason printed) when it fails or prints no timings.
std::optional<CliRun> runParakeetCli(const QString& program, const QString& model, const QString& wav, int threads) {
    QProcess process;
    process.setProgram(program);
    // -ps lists the decoded tokens with their ids on the error stream.
    process.setArguments({u"-m"_s, model, u"-t"_s, QString::number(threads), u"-ng"_s, u"-ps"_s, wav});
    CliRun run;
    run.processSeconds = bench::secondsOf([&] {
        process.start();
        // Far more than a window takes; a program that hangs ends the row.
        if (!process.waitForFinished(10 * 60 * 1000))
            process.kill();
        process.waitForFinished(5000);
    });
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::printf("parakeet-cli failed (exit %d): %s\n", process.exitCode(), qPrintable(errors.right(2000)));
        return std::nullopt;
    }
    static const QRegularExpression stage(u"\\b(mel|sample|encode|decode|predict|load) time =\\s*([0-9.]+) ms"_s);
    bool timed = false;
    for (auto match = stage.globalMatch(errors); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        const double seconds = m.captured(2).toDouble() / 1000.0;
        if (m.captured(1) == u"load")
            run.loadSeconds = seconds;
        else
            run.runSeconds += seconds;
        timed = true;
    }
    static const QRegularExpression token(u"^\\s*\\[\\s*\\d+\\] id=\\s*(\\d+) "_s, QRegularExpression::MultilineOption);
    for (auto match = token.globalMatch(errors); match.hasNext();)
        run.tokenIds.push_back(match.next().captured(1).toLongLong());
    run.words = wordCount(QString::fromUtf8(process.readAllStandardOutput()));
    if (!timed) {
        std::printf("parakeet-cli printed no timings: %s\n", qPrintable(errors.right(2000)));
        return std::nullopt;
    }
    return run;
}

struct WindowComparison {
    qint64 samples = 0;
    double engineSeconds = 1e9;
    std::vector<qint64> engineTokenIds;
    qsizetype engineWords = 0;
    int threads = 0;
    CliRun cli;
};

// Best of kRounds each, the two sides taking turns; every engine round on a
// fresh decoder state, as a new recording gets.
std::optional<WindowComparison> compareOneWindow(ParakeetAsrManager& manager, const QString& modelFile,
                                                 const Clock& clock) {
#ifdef PARAKEET_CLI_EXECUTABLE
    const QString program = QStringLiteral(PARAKEET_CLI_EXECUTABLE);
#else
    const QString program;
#endif
    if (program.isEmpty()) {
        std::printf("window_one: parakeet-cli was not built (the library tree has no source of it)\n");
        return std::nullopt;
    }
    const QTemporaryDir folder;
    const QString wav = folder.filePath(u"window.wav"_s);
    const std::vector<float> samples = firstFileWindow(manager);
    if (!folder.isValid() || !writeFloatWavFile(wav, samples)) {
        std::printf("window_one: cannot write the window's WAV\n");
        return std::nullopt;
    }
    WindowComparison comparison;
    comparison.samples = static_cast<qint64>(samples.size());
    comparison.threads = dynamic_cast<ParakeetCppAsrManager&>(manager).threadCount();
    for (int round = 0; round < kRounds; ++round) {
        const ParakeetAsrResult result = timedEngineRun(manager, samples, clock, comparison.engineSeconds);
        comparison.engineTokenIds.clear();
        for (const ParakeetTokenTiming& timing : result.tokenTimings)
            comparison.engineTokenIds.push_back(timing.tokenId);
        comparison.engineWords = wordCount(result.text);
        const std::optional<CliRun> cli = runParakeetCli(program, modelFile, wav, comparison.threads);
        if (!cli)
            return std::nullopt;
        if (round == 0 || cli->runSeconds < comparison.cli.runSeconds)
            comparison.cli = *cli;
    }
    return comparison;
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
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
    std::optional<WindowComparison> oneWindow;
    {
        const std::unique_ptr<ParakeetAsrManager> manager = runtime.makeInitialisedManager(q8);
        q8Window = windowSeconds(*manager);
        file = compareFileRun(q8, *manager, clock);
        oneWindow = compareOneWindow(*manager, q8Folder + u'/' + kParakeetQ8ModelFileName.toString(), clock);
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
    std::printf("file_%llds q8_0 engine_s=%.2f (rtf %.1f, %d managers x %d threads, %zu tokens) "
                "reference_s=%.2f (rtf %.1f, one call on %d threads, %lld tokens)\n",
                static_cast<long long>(kFileSeconds), file.engineSeconds, fileAudio / file.engineSeconds,
                file.managers, file.threadsPerManager, file.engineTokens, file.referenceSeconds,
                fileAudio / file.referenceSeconds, file.managers * file.threadsPerManager,
                static_cast<long long>(file.referenceTokens));
    bool met = bench::reportGoal(
        {"file run, engine / the library's whole-input run", 1.1, "x", bench::GoalBound::AtMost, 3},
        file.engineSeconds / file.referenceSeconds);
    if (oneWindow) {
        const WindowComparison& w = *oneWindow;
        std::printf("window_one q8_0 (the file run's first window, %lld samples, %.2f s; random weights) "
                    "engine_s=%.2f (one manager, %d threads, %zu tokens, %lld words) "
                    "parakeet_cli_s=%.2f (its compute, %d threads, %zu tokens, %lld words; process %.2f s with "
                    "its load of %.2f s) token ids %s engine/parakeet_cli=%.3f\n",
                    static_cast<long long>(w.samples), static_cast<double>(w.samples) / 16000.0, w.engineSeconds,
                    w.threads, w.engineTokenIds.size(), static_cast<long long>(w.engineWords), w.cli.runSeconds,
                    w.threads, w.cli.tokenIds.size(), static_cast<long long>(w.cli.words), w.cli.processSeconds,
                    w.cli.loadSeconds, w.engineTokenIds == w.cli.tokenIds ? "the same" : "DIFFER",
                    w.engineSeconds / w.cli.runSeconds);
        met = bench::reportGoal({"one window, engine / parakeet-cli's compute", 1.1, "x", bench::GoalBound::AtMost, 3},
                                w.engineSeconds / w.cli.runSeconds) &&
              met;
    }
#ifdef PARAKEET_CLI_EXECUTABLE
    // The program is built here: a row that could not be taken is a fault.
    if (!oneWindow)
        return 1;
#endif
    return bench::timedGoalHolds(met) ? 0 : 1;
}
