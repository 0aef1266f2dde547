// The SenseVoice engine through the speech runner against the ONNX speech
// library in a process of its own, on a model of SenseVoice Small's real
// size (the generator's random weights, written into a private store when
// the benchmark starts and installed under the manager's marker) and five
// minutes of synthetic 16 kHz audio.
//
// (a) The program's road: SenseVoiceContext over OnnxSenseVoiceRuntime and
//     LocalSpeechRunner, with the build's murmurscribe-speech-runner,
//     transcribing the normalised file as the program hands it over (mapped,
//     cut into the engine's chunks, each sent to the runner and read back).
// (b) sensevoice_in_process_decode: the library loaded in-process, the same
//     model and compute threads, the same audio cut into the same chunks.
// The two alternate, three times each, and the best of each counts: the aim
// is (a) at most 1.1 times (b). Beside it: the runner's start (spawn to its
// first answer), the model's load on each road, and the runner's peak
// resident memory (VmHWM) beside the model file's size.
//
// The smoke run takes a model of two layers (the real vocabulary and
// contract) and 40 s of audio, one round.
#include "BenchFailure.h"
#include "BenchFigures.h"
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "BenchTimings.h"
#include "InProcessReference.h"
#include "SpeechRunnerChildren.h"
#include "audio/chunks/BoundedChunkPlanner.h"
#include "audio/normalize/MappedNormalizedAudioSource.h"
#include "audio/normalize/NormalizedAudioSourceReceipt.h"
#include "core/Clock.h"
#include "core/LinuxFileOps.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "models/DeviceMemoryUtil.h"
#include "models/checks/EngineModelChecks.h"
#include "models/ModelInstallWork.h"
#include "models/ModelStore.h"
#include "models/onnx/OnnxModelFolderMarker.h"
#include "platform/memory/ProcMemoryStatus.h"
#include "recognition/sensevoice/SenseVoiceContext.h"
#include "runtimes/onnxspeech/OnnxSenseVoiceRuntime.h"
#include "runtimes/onnxspeech/OnnxSpeechMlxRuntime.h"
#include "runtimes/onnxspeech/OnnxSpeechThreads.h"
#include "runtimes/onnxspeech/client/LocalSpeechRunner.h"
#include "runtimes/onnxspeech/client/SpeechRunnerProcess.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <exception>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kRate = 16'000;
const qint64 kSamples = bench::sized<qint64>(300, 40) * kRate;
// SenseVoice Small's 70 layers, or a model of two for the smoke run.
const int kLayers = bench::sized(70, 2);
const int kRounds = bench::rounds(3);
constexpr double kAimRatio = 1.1;
constexpr auto kBound = std::chrono::minutes(30);

using bench::failBench;

// Voiced stretches of 0.3 to 4 s (a wandering pitch with its harmonics and
// a little noise) between pauses of 0.2 to 1.5 s of faint noise, from a
// fixed sequence: the chunk planner finds pauses to cut in, as in speech.
std::vector<float> syntheticSpeech(qint64 count) {
    bench::Sequence sequence;
    std::vector<float> samples(static_cast<size_t>(count));
    const auto noise = [&sequence] { return (static_cast<float>(sequence.next(2001)) - 1000.0f) / 1000.0f; };
    qint64 at = 0;
    bool voiced = false;
    while (at < count) {
        const qint64 length = voiced ? kRate * (3 + sequence.next(38)) / 10 : kRate * (2 + sequence.next(14)) / 10;
        const qint64 end = std::min(count, at + length);
        const double pitch = 110.0 + sequence.next(180);
        double phase = 0;
        for (qint64 i = at; i < end; ++i) {
            float sample = 0.002f * noise();
            if (voiced) {
                const double t = static_cast<double>(i - at) / kRate;
                phase += 2 * std::numbers::pi * pitch * (1.0 + 0.1 * std::sin(2 * std::numbers::pi * 3 * t)) / kRate;
                const double fade = std::min({1.0, t / 0.02, static_cast<double>(end - i) / (0.02 * kRate)});
                sample += static_cast<float>(fade * (0.2 * std::sin(phase) + 0.08 * std::sin(2 * phase) +
                                                     0.05 * std::sin(3 * phase))) +
                          0.01f * noise();
            }
            samples[static_cast<size_t>(i)] = sample;
        }
        at = end;
        voiced = !voiced;
    }
    return samples;
}

void writeFile(const QString& path, QByteArrayView bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes.data(), bytes.size()) != bytes.size())
        failBench(u"cannot write "_s + path);
}

// The generator's SenseVoice folder of the real size, installed as the model
// manager leaves it: the two files and the marker over them.
void installGeneratedModel(FileOps& files, const QString& folder) {
    QProcess generator;
    generator.setProcessChannelMode(QProcess::ForwardedChannels);
    generator.start(QStringLiteral(MURMUR_ONNX_MODEL_PYTHON),
                    {QStringLiteral(MURMUR_ONNX_MODEL_GENERATOR), u"--sense-voice-real-size"_s,
                     QString::number(kLayers), folder});
    if (!generator.waitForFinished(int(std::chrono::milliseconds(kBound).count())) ||
        generator.exitStatus() != QProcess::NormalExit || generator.exitCode() != 0)
        failBench(u"the model generator failed"_s);
    std::vector<OnnxModelFolderRecord> records;
    for (const QStringView name : {OnnxSpeechModelFolders::kSenseVoiceModelFileName,
                                   OnnxSpeechModelFolders::kSenseVoiceTokensFileName}) {
        const QString path = folder + u'/' + name.toString();
        const std::optional<QString> digest = sha256HexOfFile(files, path);
        if (!digest)
            failBench(u"cannot read the generated "_s + name.toString());
        records.push_back({name.toString(), QFileInfo(path).size(), *digest});
    }
    writeOnnxModelFolderMarker(files, folder, u"main"_s, std::move(records));
}

// Spawn to the runner's first answer: a transcription asked of a runner
// with no model, which it refuses at once.
double runnerStartSeconds() {
    double best = 1e9;
    for (int round = 0; round < bench::rounds(5); ++round) {
        best = std::min(best, bench::secondsOf([] {
            int error = 0;
            const std::unique_ptr<SpeechRunnerProcess> runner =
                SpeechRunnerProcess::start(QStringLiteral(MURMUR_SPEECH_RUNNER), error);
            if (!runner)
                failBench(u"the speech runner does not start"_s);
            const SpeechRunnerProcess::Exchange answer =
                runner->exchange(SpeechRunnerFrameKind::transcribe, {}, std::chrono::minutes(1));
            if (answer.outcome != SpeechRunnerProcess::Outcome::answered ||
                answer.header.kind != SpeechRunnerFrameKind::failed)
                failBench(u"the speech runner did not answer"_s);
        }));
    }
    return best;
}

// The one speech runner this process started and still holds.
pid_t heldRunner() {
    const std::vector<pid_t> runners = bench::heldSpeechRunners(QStringLiteral(MURMUR_SPEECH_RUNNER));
    if (runners.size() > 1)
        failBench(u"more than one speech runner is running"_s);
    if (runners.empty())
        failBench(u"the loaded model's speech runner is not running"_s);
    return runners.front();
}

struct InProcessRun {
    double loadSeconds = 0;
    double decodeSeconds = 0;
    qint64 peakBytes = 0;
};

InProcessRun runInProcess(const QString& folder, int threads, const QString& audio, const QString& chunks,
                          size_t chunkCount) {
    QProcess decode;
    decode.setProcessChannelMode(QProcess::SeparateChannels);
    decode.setStandardErrorFile(QProcess::nullDevice());
    decode.start(QStringLiteral(MURMUR_IN_PROCESS_DECODE),
                 {folder + u'/' + OnnxSpeechModelFolders::kSenseVoiceModelFileName.toString(),
                  folder + u'/' + OnnxSpeechModelFolders::kSenseVoiceTokensFileName.toString(),
                  QString::number(threads), audio, chunks});
    if (!decode.waitForFinished(int(std::chrono::milliseconds(kBound).count())) ||
        decode.exitStatus() != QProcess::NormalExit || decode.exitCode() != 0)
        failBench(u"the in-process decode failed"_s);
    const QMap<QByteArray, QByteArray> figures = bench::referenceFigures(decode.readAllStandardOutput().trimmed());
    if (figures.value("chunks").toULongLong() != chunkCount)
        failBench(u"the in-process decode did not decode every chunk"_s);
    return {figures.value("load_seconds").toDouble(), figures.value("decode_seconds").toDouble(),
            figures.value("peak_resident_bytes").toLongLong()};
}

int measure() {
    QTemporaryDir root;
    if (!root.isValid())
        failBench(u"no temporary folder"_s);
    const int threads = onnxSpeechComputeThreads();

    LinuxFileOps files;
    FakeSettingsStore settings;
    ModelStore store(files, settings, {root.path() + u"/share"_s, root.path() + u"/home"_s});
    const QString folder = store.speechModelsDirectory() + u'/' + ModelStore::kSenseVoiceFolderName.toString();
    QDir().mkpath(store.speechModelsDirectory());
    const double generating = bench::secondsOf([&] { installGeneratedModel(files, folder); });
    const qint64 modelBytes = QFileInfo(folder + u'/' + OnnxSpeechModelFolders::kSenseVoiceModelFileName.toString()).size();

    const std::vector<float> samples = syntheticSpeech(kSamples);
    const QString audio = root.filePath(u"speech.f32"_s);
    writeFile(audio, QByteArrayView(reinterpret_cast<const char*>(samples.data()),
                                    static_cast<qsizetype>(samples.size() * sizeof(float))));
    // The engine's own plan over the same file: the reference decodes
    // exactly the chunks the engine sends.
    const std::vector<BoundedChunk> plan = planBoundedASRChunks(
        kSamples, MappedNormalizedAudioSource::map(audio, kSamples), BoundedChunkSettings::senseVoice());
    if (plan.empty())
        failBench(u"the audio gives no chunks"_s);
    QByteArray chunkLines;
    for (const BoundedChunk& chunk : plan)
        chunkLines += QByteArray::number(chunk.start) + ' ' + QByteArray::number(chunk.end) + '\n';
    const QString chunks = root.filePath(u"chunks.txt"_s);
    writeFile(chunks, chunkLines);

    const double runnerStart = runnerStartSeconds();

    StoreEngineModelChecks checks(store);
    DeviceMemoryUtil breaker(settings, SystemClock::shared(),
                             {[](qint64) { return false; }, [](qint64, double) { return false; }, u"bench"_s});
    LocalSpeechRunner runner(QStringLiteral(MURMUR_SPEECH_RUNNER));
    OnnxSpeechMlxRuntime mlx(runner);
    OnnxSenseVoiceRuntime runtime(runner, threads);
    ProcMemoryStatus memory;
    SenseVoiceContext engine({runtime, mlx, checks, breaker, settings, memory, SystemClock::shared()});
    const double engineLoad = bench::secondsOf([&] { runTask(engine.load(), kBound); });
    if (!engine.isLoaded())
        failBench(u"the engine did not load the generated model"_s);
    const pid_t runnerPid = heldRunner();

    NormalizedAudioSourceReceipt receipt;
    receipt.url = QUrl::fromLocalFile(audio);
    receipt.sampleCount = kSamples;
    receipt.decodedDuration = static_cast<double>(kSamples) / kRate;
    receipt.normalizedByteCount = static_cast<quint64>(kSamples) * 4;

    double bestProgram = 1e9;
    InProcessRun bestInProcess {1e9, 1e9, 0};
    for (int round = 0; round < kRounds; ++round) {
        SenseVoiceTranscriptionResult result;
        const double program = bench::secondsOf([&] {
            result = runTask(engine.transcribeNormalizedAudio(receipt, std::nullopt, {}), kBound);
        });
        if (result.chunksCompleted != static_cast<int>(plan.size()) || result.chunksTotal != result.chunksCompleted)
            failBench(u"the engine cut the audio otherwise than its plan"_s);
        const InProcessRun inProcess = runInProcess(folder, threads, audio, chunks, plan.size());
        std::printf("sensevoice_runner_bench: round %d: engine through the runner %.2f s (%lld characters), "
                    "in-process %.2f s\n",
                    round + 1, program, static_cast<long long>(result.text.size()), inProcess.decodeSeconds);
        bestProgram = std::min(bestProgram, program);
        bestInProcess.decodeSeconds = std::min(bestInProcess.decodeSeconds, inProcess.decodeSeconds);
        bestInProcess.loadSeconds = std::min(bestInProcess.loadSeconds, inProcess.loadSeconds);
        bestInProcess.peakBytes = std::max(bestInProcess.peakBytes, inProcess.peakBytes);
    }
    const qint64 runnerPeak = bench::peakResidentBytes(QString::number(runnerPid));
    runTask(engine.release(), kBound);

    const double seconds = static_cast<double>(kSamples) / kRate;
    const double ratio = bestProgram / std::max(bestInProcess.decodeSeconds, 1e-9);
    std::printf("sensevoice_runner_bench: model of %d layers, %s, written and installed in %.1f s; %.0f s of audio in "
                "%zu chunks, %d threads\n",
                kLayers, bench::megabytes(modelBytes).c_str(), generating, seconds, plan.size(), threads);
    std::printf("sensevoice_runner_bench: runner start (spawn to first answer) %.1f ms\n", runnerStart * 1e3);
    std::printf("sensevoice_runner_bench: model load: engine through the runner %.2f s, in-process %.2f s\n",
                engineLoad, bestInProcess.loadSeconds);
    std::printf("sensevoice_runner_bench: peak resident (VmHWM): runner %s, in-process %s, model file %s\n",
                bench::megabytes(runnerPeak).c_str(), bench::megabytes(bestInProcess.peakBytes).c_str(),
                bench::megabytes(modelBytes).c_str());
    std::printf("sensevoice_runner_bench: best of %d: engine through the runner %.2f s (%.1fx real time), in-process "
                "%.2f s\n",
                kRounds, bestProgram, seconds / bestProgram, bestInProcess.decodeSeconds);
    const bool holds = bench::timedGoalHolds(bench::reportGoal(
        {"engine through the runner / in-process", kAimRatio, "x", bench::GoalBound::AtMost, 3}, ratio));
    return holds ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication app(argc, argv);
    try {
        return measure();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "sensevoice_runner_bench: %s\n", error.what());
        return 2;
    }
}
