// Speaker diarization through the speech runner against the ONNX speech
// library in a process of its own, on models of the real segmentation and
// embedding models' shapes and sizes (the generator's seeded random weights,
// written into a private folder when the benchmark starts) and a synthetic
// 16 kHz recording of 3 minutes (or the minutes given as the argument),
// written block by block.
//
// (a) The program's road: LocalSpeakerDiarizationRunner with the build's
//     murmurscribe-speech-runner loads both models and diarizes the
//     recording on a worker thread, read block by block from the mapped file
//     as the program's diarizer reads a note's normalised audio, its progress
//     handed to the GUI thread; the GUI thread runs its event loop meanwhile,
//     measured by a stall probe.
// (b) speaker_diarization_in_process: the library loaded in-process with the
//     runner's config for the same options and threads, the whole recording
//     processed at once.
// The two alternate, three rounds each, and the best of each counts: the
// aims are (a)'s load and diarization at most 1.1 times (b)'s, the runner's
// peak resident memory (VmHWM, read before it is reaped) at most 1.1 times
// (b)'s, the GUI thread never held over 16 ms; and every round of both gives
// the same segments to the bit.
//
// Three minutes, not the hour it once took: every cost of the runner's road
// (spawn, frames, block reads, progress posts) grows with the recording as
// the library's own work does, or is paid once, so three minutes judge the
// time ratio as the hour did, in a few minutes rather than forty. The peak
// comparison only grows stricter: the recording, which both hold once, no
// longer hides what the runner holds beside it.
//
// The smoke run takes 12 s of audio, one round.
#include "BenchFailure.h"
#include "BenchFigures.h"
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "BenchTimings.h"
#include "InProcessReference.h"
#include "EventLoopStallProbe.h"
#include "SpeechRunnerChildren.h"
#include "audio/normalize/NormalizedAudioSourceReceipt.h"
#include "runtimes/onnxspeech/OnnxSpeechThreads.h"
#include "runtimes/onnxspeech/SpeakerDiarizationRunner.h"
#include "runtimes/onnxspeech/client/LocalSpeakerDiarizationRunner.h"
#include "speakers/DiarizationAudio.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>
#include <QProcess>
#include <QTimer>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <numbers>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kRate = 16'000;
// Written and read in blocks of the runner's audio frames.
constexpr qint64 kBlockSamples = 30 * kRate;
const int kRounds = bench::rounds(3);
constexpr double kAimRatio = 1.1;
constexpr double kAimStallMs = 16;
// Hang bounds only.
constexpr auto kBound = std::chrono::hours(3);

using bench::failBench;

// A meeting of four voices from a fixed sequence: turns of 1 to 12 s, each a
// voice's own pitch (wandering a little) with its harmonics and a noise of
// its own colour, between pauses of 0.2 to 2 s of faint noise. Made block by
// block: the recording is never held whole here.
class SyntheticMeeting {
public:
    void fill(float* destination, qint64 count) {
        for (qint64 i = 0; i < count; ++i) {
            if (m_left == 0)
                nextTurn();
            --m_left;
            destination[i] = sample();
        }
    }

private:
    struct Voice {
        double pitch;
        // A one-pole low-pass over the noise: each voice's breath sounds its own.
        float noiseSmoothing;
        float harmonics[3];
    };
    static constexpr Voice kVoices[] = {{105, 0.2f, {0.20f, 0.10f, 0.06f}},
                                        {150, 0.6f, {0.16f, 0.12f, 0.03f}},
                                        {205, 0.85f, {0.22f, 0.05f, 0.08f}},
                                        {260, 0.4f, {0.14f, 0.09f, 0.09f}}};

    void nextTurn() {
        m_voice = m_voice < 0 ? int(m_sequence.next(4)) : -1;
        m_length = m_voice < 0 ? kRate * (2 + m_sequence.next(19)) / 10 : kRate * (10 + m_sequence.next(111)) / 10;
        m_left = m_length;
        m_phase = 0;
    }

    float noise() { return (static_cast<float>(m_sequence.next(2001)) - 1000.0f) / 1000.0f; }

    float sample() {
        if (m_voice < 0)
            return 0.002f * noise();
        const Voice& voice = kVoices[m_voice];
        const qint64 at = m_length - m_left - 1;
        const double t = static_cast<double>(at) / kRate;
        m_phase += 2 * std::numbers::pi * voice.pitch * (1.0 + 0.05 * std::sin(2 * std::numbers::pi * 2 * t)) / kRate;
        m_coloured = voice.noiseSmoothing * m_coloured + (1 - voice.noiseSmoothing) * noise();
        const double fade = std::min({1.0, t / 0.02, static_cast<double>(m_left) / (0.02 * kRate)});
        return static_cast<float>(fade * (voice.harmonics[0] * std::sin(m_phase) +
                                          voice.harmonics[1] * std::sin(2 * m_phase) +
                                          voice.harmonics[2] * std::sin(3 * m_phase) + 0.03 * m_coloured));
    }

    bench::Sequence m_sequence;
    int m_voice = 0;
    qint64 m_length = 0;
    qint64 m_left = 0;
    double m_phase = 0;
    float m_coloured = 0;
};

void writeRecording(const QString& path, qint64 sampleCount) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        failBench(u"cannot write the recording"_s);
    SyntheticMeeting meeting;
    std::vector<float> block(size_t(std::min(sampleCount, kBlockSamples)));
    for (qint64 at = 0; at < sampleCount; at += kBlockSamples) {
        const qint64 count = std::min(kBlockSamples, sampleCount - at);
        meeting.fill(block.data(), count);
        const qint64 bytes = count * qint64(sizeof(float));
        if (file.write(reinterpret_cast<const char*>(block.data()), bytes) != bytes)
            failBench(u"cannot write the recording"_s);
    }
    if (!file.flush())
        failBench(u"cannot write the recording"_s);
}

void writeBenchModels(const QString& folder) {
    QProcess generator;
    generator.setProcessChannelMode(QProcess::ForwardedChannels);
    generator.start(QStringLiteral(MURMUR_ONNX_MODEL_PYTHON),
                    {QStringLiteral(MURMUR_ONNX_MODEL_GENERATOR), u"--bench-speaker-models"_s, folder});
    if (!generator.waitForFinished(int(std::chrono::milliseconds(std::chrono::minutes(10)).count())) ||
        generator.exitStatus() != QProcess::NormalExit || generator.exitCode() != 0)
        failBench(u"the model generator failed"_s);
}

struct RunnerRun {
    double loadSeconds = 0;
    // The load and the diarization.
    double seconds = 0;
    qint64 runnerPeakBytes = 0;
    double longestStallMs = 0;
    int progressReports = 0;
    SpeakerDiarizationClustering clustering;
};

// The runner's peak, read while the loaded model still holds it.
qint64 runnerPeak() {
    const std::vector<pid_t> runners = bench::heldSpeechRunners(QStringLiteral(MURMUR_SPEECH_RUNNER));
    if (runners.size() != 1)
        failBench(u"not one speech runner is running, but %1"_s.arg(runners.size()));
    return bench::peakResidentBytes(QString::number(runners.front()));
}

RunnerRun runThroughRunner(const SpeakerDiarizationLoadOptions& options, const DecodedAudioSampleSource& audio) {
    LocalSpeakerDiarizationRunner runner(QStringLiteral(MURMUR_SPEECH_RUNNER));
    RunnerRun run;
    std::exception_ptr failure;
    QEventLoop loop;
    // Where the worker's progress lands on the GUI thread, as a view's
    // would.
    QObject progressView;
    double shown = -1;
    bench::EventLoopStallProbe probe;
    probe.start();
    std::jthread worker([&](std::stop_token stop) {
        try {
            QElapsedTimer timer;
            timer.start();
            const std::unique_ptr<LoadedSpeakerDiarizationModel> model = runner.loadSpeakerDiarization(options);
            run.loadSeconds = double(timer.nsecsElapsed()) / 1e9;
            const SpeakerDiarizationAnswer answer = model->diarize(
                audio.sampleCount(),
                [&audio](qint64 start, qint64 count, float* destination) {
                    audio.copySamples(start, count, destination);
                },
                std::nullopt,
                [&](double fraction) {
                    QMetaObject::invokeMethod(
                        &progressView,
                        [&run, &shown, fraction] {
                            ++run.progressReports;
                            shown = fraction;
                        },
                        Qt::QueuedConnection);
                },
                stop);
            run.seconds = double(timer.nsecsElapsed()) / 1e9;
            run.clustering = answer.automatic;
            run.runnerPeakBytes = runnerPeak();
        } catch (...) {
            failure = std::current_exception();
        }
        // Posted after every progress report, so delivered after them.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    run.longestStallMs = probe.stop();
    if (failure)
        std::rethrow_exception(failure);
    if (run.progressReports == 0 || shown != 1.0)
        failBench(u"the diarization's progress did not reach the GUI thread to its end"_s);
    return run;
}

struct InProcessRun {
    double loadSeconds = 0;
    double diarizeSeconds = 0;
    qint64 peakBytes = 0;
    // The GUI thread's, while it waited for the program.
    double longestStallMs = 0;
    SpeakerDiarizationClustering clustering;
};

InProcessRun runInProcess(const SpeakerDiarizationLoadOptions& options, const QString& audio) {
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    // The GUI thread turns to its events meanwhile, probed as during (a):
    // what it sees of the machine with the same work beside it but none of
    // ours in this process.
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer hangBound;
    hangBound.setSingleShot(true);
    QObject::connect(&hangBound, &QTimer::timeout, &loop, [&] {
        process.kill();
        loop.quit();
    });
    bench::EventLoopStallProbe probe;
    probe.start();
    hangBound.start(kBound);
    process.start(QStringLiteral(MURMUR_IN_PROCESS_DIARIZATION),
                  {options.segmentationModel, options.embeddingModel, QString::number(options.threads), audio});
    loop.exec();
    const double longestStallMs = probe.stop();
    if (process.state() != QProcess::NotRunning && !process.waitForFinished())
        failBench(u"the in-process diarization does not end"_s);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        failBench(u"the in-process diarization failed"_s);
    const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
    const QMap<QByteArray, QByteArray> figures = bench::referenceFigures(lines.front());
    InProcessRun run{figures.value("load_seconds").toDouble(), figures.value("diarize_seconds").toDouble(),
                     figures.value("peak_resident_bytes").toLongLong(), longestStallMs, {}};
    run.clustering.numSpeakers = figures.value("speakers").toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split(' ');
        if (fields.size() != 3)
            failBench(u"the in-process diarization printed a segment out of shape"_s);
        // Printed with nine digits, which read back the very float.
        run.clustering.segments.push_back({std::strtof(fields[0].constData(), nullptr),
                                           std::strtof(fields[1].constData(), nullptr), fields[2].toInt()});
    }
    if (run.clustering.segments.size() != figures.value("segments").toULongLong())
        failBench(u"the in-process diarization printed another number of segments than it counted"_s);
    return run;
}

int measure(qint64 sampleCount) {
    QTemporaryDir root;
    if (!root.isValid())
        failBench(u"no temporary folder"_s);
    const QString models = root.filePath(u"speakers"_s);
    const double generating = bench::secondsOf([&] { writeBenchModels(models); });
    SpeakerDiarizationLoadOptions options;
    options.segmentationModel = models + u"/segmentation.onnx"_s;
    options.embeddingModel = models + u"/embedding.onnx"_s;
    options.threads = onnxSpeechComputeThreads();

    NormalizedAudioSourceReceipt receipt;
    receipt.url = QUrl::fromLocalFile(root.filePath(u"recording.f32"_s));
    receipt.sampleCount = sampleCount;
    receipt.decodedDuration = static_cast<double>(sampleCount) / kRate;
    receipt.normalizedByteCount = static_cast<quint64>(sampleCount) * sizeof(float);
    const double writing = bench::secondsOf([&] { writeRecording(receipt.url.toLocalFile(), sampleCount); });
    const std::shared_ptr<const DecodedAudioSampleSource> audio =
        DiarizationAudioMaterializer::openDecodedAudioSource(receipt);

    RunnerRun best{1e9, 1e9, 0, 0, 0, {}};
    InProcessRun bestInProcess{1e9, 1e9, 0, 0, {}};
    std::optional<SpeakerDiarizationClustering> answer;
    for (int round = 0; round < kRounds; ++round) {
        const RunnerRun program = runThroughRunner(options, *audio);
        const InProcessRun inProcess = runInProcess(options, receipt.url.toLocalFile());
        std::printf("speaker_diarization_runner_bench: round %d: through the runner %.2f s (load %.2f s, %d progress "
                    "reports, GUI thread's longest stall %.1f ms, runner peak %s), in-process %.2f s (load %.2f s, "
                    "peak %s, GUI thread's longest stall beside it %.1f ms)\n",
                    round + 1, program.seconds, program.loadSeconds, program.progressReports, program.longestStallMs,
                    bench::megabytes(program.runnerPeakBytes).c_str(), inProcess.loadSeconds + inProcess.diarizeSeconds,
                    inProcess.loadSeconds, bench::megabytes(inProcess.peakBytes).c_str(), inProcess.longestStallMs);
        std::fflush(stdout);
        if (program.clustering != inProcess.clustering || (answer && *answer != program.clustering))
            failBench(u"round %1: the runner and the in-process diarization give other segments"_s.arg(round + 1));
        answer = program.clustering;
        if (program.seconds < best.seconds) {
            best.seconds = program.seconds;
            best.loadSeconds = program.loadSeconds;
        }
        best.runnerPeakBytes = std::max(best.runnerPeakBytes, program.runnerPeakBytes);
        best.longestStallMs = std::max(best.longestStallMs, program.longestStallMs);
        if (inProcess.loadSeconds + inProcess.diarizeSeconds < bestInProcess.loadSeconds + bestInProcess.diarizeSeconds) {
            bestInProcess.loadSeconds = inProcess.loadSeconds;
            bestInProcess.diarizeSeconds = inProcess.diarizeSeconds;
        }
        bestInProcess.peakBytes = std::max(bestInProcess.peakBytes, inProcess.peakBytes);
        bestInProcess.longestStallMs = std::max(bestInProcess.longestStallMs, inProcess.longestStallMs);
    }

    const double seconds = static_cast<double>(sampleCount) / kRate;
    const double inProcessSeconds = bestInProcess.loadSeconds + bestInProcess.diarizeSeconds;
    const double ratio = best.seconds / std::max(inProcessSeconds, 1e-9);
    const double memoryRatio =
        static_cast<double>(best.runnerPeakBytes) / static_cast<double>(std::max<qint64>(bestInProcess.peakBytes, 1));
    std::printf("speaker_diarization_runner_bench: models written in %.1f s (segmentation %s, embedding %s); %.0f s "
                "of audio written in %.1f s; %d threads\n",
                generating, bench::megabytes(QFileInfo(options.segmentationModel).size()).c_str(),
                bench::megabytes(QFileInfo(options.embeddingModel).size()).c_str(), seconds, writing, options.threads);
    std::printf("speaker_diarization_runner_bench: identical segments in every round: %zu segments, %d speakers\n",
                answer->segments.size(), answer->numSpeakers);
    std::printf("speaker_diarization_runner_bench: best of %d: through the runner %.2f s (load %.2f s, %.1fx real "
                "time), in-process %.2f s (load %.2f s)\n",
                kRounds, best.seconds, best.loadSeconds, seconds / best.seconds, inProcessSeconds,
                bestInProcess.loadSeconds);
    std::printf("speaker_diarization_runner_bench: peak resident (VmHWM, the highest of the rounds): runner %s, "
                "in-process %s\n",
                bench::megabytes(best.runnerPeakBytes).c_str(), bench::megabytes(bestInProcess.peakBytes).c_str());
    std::printf("speaker_diarization_runner_bench: the GUI thread's longest stall during the runs through the runner "
                "%.1f ms; beside the in-process program, with none of ours running, %.1f ms\n",
                best.longestStallMs, bestInProcess.longestStallMs);
    const bool timeHolds = bench::timedGoalHolds(bench::reportGoal(
        {"diarization through the runner / in-process", kAimRatio, "x", bench::GoalBound::AtMost, 3}, ratio));
    const bool memoryHolds = bench::timedGoalHolds(bench::reportGoal(
        {"peak resident, runner / in-process", kAimRatio, "x", bench::GoalBound::AtMost, 3}, memoryRatio));
    const bool stallHolds = bench::timedGoalHolds(bench::reportGoal(
        {"GUI thread's longest stall through the runner", kAimStallMs, "ms", bench::GoalBound::AtMost, 1},
        best.longestStallMs));
    return timeHolds && memoryHolds && stallHolds ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    // A GUI event loop with nothing on a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    bool numeric = true;
    const qint64 minutes = argc == 2 ? QByteArray(argv[1]).toLongLong(&numeric) : 3;
    if (argc > 2 || !numeric || minutes < 1) {
        std::fprintf(stderr, "usage: speaker_diarization_runner_bench [MINUTES]\n");
        return 2;
    }
    try {
        return measure(bench::sized<qint64>(minutes * 60, 12) * kRate);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "speaker_diarization_runner_bench: %s\n", error.what());
        return 2;
    }
}
