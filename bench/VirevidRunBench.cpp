// The Virevid engine's single-pass run (no voice-activity windows) over 30 s
// of espeak-ng speech, one decoding window, on a generated model of the real
// "base" dimensions, as a ratio to one plain library transcription with the
// same parameters on the same samples and the same state, in the same run.
// The aim is at most 1.1: the prompt fit, the receipt and the segment
// read-out cost next to nothing beside the model.
//
// Beside it, once, the same library call on a context loaded with flash
// attention on (the library's default), against the call on the engine's
// context, so the engine's choice for the CPU can be checked on the machine
// at hand; it has no goal, so it is not repeated.
//
// The weights are random, so the text means nothing, and the decoding costs
// far more than a real model's: no window passes the library's thresholds,
// so every window is decoded at each of the six temperatures, each time to
// the decoder's 224-token limit (about 1,300 decoder passes a window, where
// a real model says this speech in about a hundred tokens). On the "small" dimensions and 60 s that made a call last minutes and
// the nine calls more than a quarter of an hour on a busy machine. The
// engine's own costs come once a call, whatever its length and the model's
// size, so one window on "base" (a third of "small"'s work a decoder pass)
// judges them as well: the model's share of each call only shrinks, which
// makes the ratio stricter, not looser. The model is generated once into the
// build folder.
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "BenchTimings.h"

#include "virevid-model-gen/VirevidModelFiles.h"
#include "core/LinuxFileOps.h"
#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeOsFeatures.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/FakeTemporaryFolders.h"
#include "models/CoreMLFallbackRegistry.h"
#include "models/DeviceMemoryUtil.h"
#include "recognition/virevid/VirevidContext.h"
#include "runtimes/virevid/VirevidCppRuntime.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

const qint64 kSeconds = bench::sized<qint64>(30, 5);
const qint64 kSamples = kSeconds * 16'000;
const int kRounds = bench::rounds(3);

// About a minute of plain English, said by espeak-ng and converted to 16 kHz
// mono floats by sox; cut or padded with silence to exactly kSeconds.
std::vector<float> speechSamples(const QString& folder) {
    const QString text = QStringLiteral(
        "The meeting started a little late because the projector would not turn on. "
        "After that we went through the figures of the last quarter, one line at a time. "
        "Sales in the north were better than expected, and the south stayed where it was. "
        "We agreed to move the release to Thursday, after the review with the design team. "
        "Everyone reads the notes before the next meeting, and open questions go to the tracker. "
        "Then we talked about the budget for travel, which is smaller this year than last year. "
        "Finally, the new colleagues introduced themselves and we ended a few minutes early. ");
    const QString wav = folder + u"/speech.wav"_s;
    const QString raw = folder + u"/speech.f32"_s;
    if (QProcess::execute(u"espeak-ng"_s, {u"-s"_s, u"150"_s, u"-w"_s, wav, text + text}) != 0 ||
        QProcess::execute(u"sox"_s, {wav, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-e"_s, u"floating-point"_s,
                                     u"-b"_s, u"32"_s, u"-t"_s, u"raw"_s, raw}) != 0) {
        std::fprintf(stderr, "virevid_run_bench: espeak-ng and sox are needed (make setup installs them)\n");
        std::exit(1);
    }
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly))
        std::exit(1);
    const QByteArray bytes = file.readAll();
    std::vector<float> samples(static_cast<std::size_t>(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    samples.resize(kSamples, 0.0f);
    return samples;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication app(argc, argv);
    const QString modelFolder = QCoreApplication::applicationDirPath() + u"/virevid-bench-models"_s;
    // The tiny shape in a smoke run.
    const QString modelPath = modelFolder + bench::sized(u"/ggml-base.bin"_s, u"/ggml-tiny.bin"_s);
    if (!QFileInfo::exists(modelPath)) {
        QDir().mkpath(modelFolder);
        std::printf("generating %s ...\n", qPrintable(modelPath));
        writeVirevidSpeechModel(modelPath.toStdString(), bench::sized(VirevidSpeechModelShape::base(),
                                                                      VirevidSpeechModelShape::tiny()), 7);
    }
    QTemporaryDir work;
    const VirevidAudioSamples samples(speechSamples(work.path()));

    VirevidCppRuntime runtime;
    FakeSettingsStore settings;
    FakeClock clock;
    DeviceMemoryUtil breaker {settings, clock, {[](qint64) { return false; }, [](qint64, double) { return false; }, {}}};
    FakeTemporaryFolders temporaryFolders {work.path()};
    FakeOsFeatures os;
    os.coreMLEncoder = false;
    VirevidCoreMLEncoderFiles table;
    VirevidEncoderLoadDiagnostics diagnostics;
    CoreMLFallbackRegistry registry {clock};
    const VirevidContext::Services services {runtime,     breaker, settings, LinuxFileOps::shared(), temporaryFolders, os,
                                             table,       diagnostics, registry};
    // Each timed call starts from a freshly made state: the library's
    // sampler carries its random state from run to run, and with random
    // weights its temperature fallbacks would otherwise make the two calls
    // decode different token counts.
    std::vector<double> engineRuns;
    std::vector<double> libraryRuns;
    double otherFlash = 0;
    std::size_t engineSegments = 0;
    int librarySegments = 0;
    int otherFlashSegments = 0;
    int threads = 0;
    const QByteArray encodedModelPath = QFile::encodeName(modelPath);
    for (int round = 0; round < kRounds; ++round) {
        VirevidContext engine(services, VirevidContext::loadModel(services, modelPath));
        threads = engine.runThreads();
        engineRuns.push_back(bench::secondsOf([&] {
            runTask(engine.fullTranscribe(samples, u"en"_s, QString(), u"fast"_s, false, std::nullopt, false),
                    std::chrono::hours(1));
        }));
        engineSegments = engine.accumulatedSegments().size();
        // The same call as the run's, made directly.
        VirevidContext::RunParameters run;
        engine.makeFullParams(run, u"fast"_s, kSamples, engine.runThreads(), u"en"_s, QString());
        VirevidCppState* fresh = runtime.virevid_init_state(engine.context());
        libraryRuns.push_back(bench::secondsOf([&] {
            runtime.virevid_full_with_state(engine.context(), fresh, run.params, samples.samples().data(),
                                            static_cast<int>(kSamples));
        }));
        librarySegments = runtime.virevid_full_n_segments_from_state(fresh);
        runtime.virevid_free_state(fresh);

        // The same call again on a context with flash attention on, in the
        // last round only.
        if (round + 1 < kRounds)
            continue;
        VirevidContextParams other = runtime.virevid_context_default_params();
        other.use_gpu = false;
        other.flash_attn = true;
        VirevidCppContext* otherContext =
            runtime.virevid_init_from_file_with_params_no_state(encodedModelPath.constData(), other);
        VirevidCppState* otherState = otherContext ? runtime.virevid_init_state(otherContext) : nullptr;
        if (!otherState) {
            std::fprintf(stderr, "virevid_run_bench: the model did not load with flash_attn=%d\n", other.flash_attn);
            return 1;
        }
        otherFlash = bench::secondsOf([&] {
            runtime.virevid_full_with_state(otherContext, otherState, run.params, samples.samples().data(),
                                            static_cast<int>(kSamples));
        });
        otherFlashSegments = runtime.virevid_full_n_segments_from_state(otherState);
        runtime.virevid_free_state(otherState);
        runtime.virevid_free(otherContext);
    }
    const double viaEngine = median(engineRuns);
    const double direct = median(libraryRuns);
    // The fastest round of each is the one least disturbed by other work on
    // the machine, whose spinning compute threads make medians wander.
    const double fastestEngine = *std::min_element(engineRuns.begin(), engineRuns.end());
    const double fastestDirect = *std::min_element(libraryRuns.begin(), libraryRuns.end());
    std::printf("audio_s=%lld threads=%d engine_s=%.2f library_s=%.2f ratio=%.3f fastest_ratio=%.3f "
                "segments engine=%zu library=%d\n",
                static_cast<long long>(kSeconds), threads, viaEngine, direct, viaEngine / direct,
                fastestEngine / fastestDirect, engineSegments, librarySegments);
    std::printf("flash_attn_on_s=%.2f (one call) flash_on/library=%.3f flash_on/fastest library=%.3f "
                "(below 1: flash attention on is the faster) segments flash_on=%d\n",
                otherFlash, otherFlash / direct, otherFlash / fastestDirect, otherFlashSegments);
    const bool met = bench::reportGoal(
        {"engine's run / the plain library call, medians", 1.1, "x", bench::GoalBound::AtMost, 3}, viaEngine / direct);
    return bench::timedGoalHolds(met) ? 0 : 1;
}
