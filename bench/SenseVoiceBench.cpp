// The SenseVoice engine over one hour of mapped, normalised audio on the
// scripted runtime: the process's anonymous resident memory (RssAnon) is read
// before the run and after every chunk, and its growth is held against a
// bound of 64 MB. The mapped file's pages are file-backed and do not count;
// what would count is audio or text held beyond the chunk at hand.
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "BenchTimings.h"
#include "audio/normalize/NormalizedAudioSourceReceipt.h"
#include "core/Clock.h"
#include "core/LinuxFileOps.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/runtimes/mlx/ScriptedMlxRuntime.h"
#include "fakes/runtimes/mlx/sensevoice/ScriptedSenseVoiceRuntime.h"
#include "fakes/runtimes/mlx/sensevoice/SenseVoiceModelFolder.h"
#include "models/DeviceMemoryUtil.h"
#include "models/checks/EngineModelChecks.h"
#include "models/ModelStore.h"
#include "platform/memory/ProcMemoryStatus.h"
#include "recognition/sensevoice/SenseVoiceContext.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kSecond = 16'000;
const qint64 kHour = bench::sized<qint64>(3'600, 120) * kSecond;
constexpr double kBoundMB = 64;

// "RssAnon" of /proc/self/status in MiB; -1 when it cannot be read.
double anonymousResidentMB() {
    const qint64 bytes = bench::residentAnonymousBytes();
    return bytes < 0 ? -1 : static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// Speech with a pause every 7 s and a sentence in each stretch between.
SenseVoiceTimeline hourTimeline() {
    SenseVoiceTimeline timeline(kHour);
    int sentence = 0;
    for (qint64 at = 0; at + 7 * kSecond <= kHour; at += 7 * kSecond, ++sentence) {
        timeline.quiet(at + 6 * kSecond, at + 7 * kSecond);
        timeline.say(at + kSecond, at + 5 * kSecond,
                     u"This is sentence number %1 of the benchmark, spoken at a steady pace. "_s.arg(sentence),
                     u"NEUTRAL"_s, u"en"_s);
    }
    return timeline;
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    if (!root.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 2;
    }
    const SenseVoiceTimeline timeline = hourTimeline();
    const QString audio = root.filePath(u"hour.f32"_s);
    if (!timeline.writeNormalized(audio)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(audio));
        return 2;
    }
    SenseVoiceModelFolder::write(root.path() + u"/share/Murmurscribe/Models/"_s + ModelStore::kSenseVoiceFolderName.toString());

    LinuxFileOps files;
    FakeSettingsStore settings;
    ModelStore store(files, settings, {root.path() + u"/share"_s, root.path() + u"/home"_s});
    StoreEngineModelChecks checks(store);
    DeviceMemoryUtil breaker(settings, SystemClock::shared(),
                             {[](qint64) { return false; }, [](qint64, double) { return false; }, u"bench"_s});
    ScriptedMlxRuntime mlx;
    ScriptedSenseVoiceRuntime runtime(timeline);
    ProcMemoryStatus memory;
    SenseVoiceContext engine(
        {runtime, mlx, checks, breaker, settings, memory, SystemClock::shared()});
    runTask(engine.load(), std::chrono::minutes(1));

    NormalizedAudioSourceReceipt receipt;
    receipt.url = QUrl::fromLocalFile(audio);
    receipt.sampleCount = kHour;
    receipt.decodedDuration = static_cast<double>(kHour) / kSecond;
    receipt.normalizedByteCount = static_cast<quint64>(kHour) * 4;

    const double start = anonymousResidentMB();
    double peak = start;
    QElapsedTimer timer;
    timer.start();
    const SenseVoiceTranscriptionResult result =
        runTask(engine.transcribeNormalizedAudio(receipt, std::nullopt,
                                                 [&](const SenseVoiceTranscriptionResult&) {
                                                     peak = std::max(peak, anonymousResidentMB());
                                                 }),
                std::chrono::minutes(30));
    peak = std::max(peak, anonymousResidentMB());
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    const double growth = peak - start;
    std::printf("sensevoice_bench: 1 h mapped normalised audio, %d chunks, %lld characters of text in %.2f s\n",
                result.chunksTotal, static_cast<long long>(result.text.size()), seconds);
    std::printf("sensevoice_bench: RssAnon start %.1f MB, peak %.1f MB\n", start, peak);
    const bool holds =
        start >= 0 && bench::reportGoal({"RssAnon growth", kBoundMB, "MB", bench::GoalBound::AtMost, 1}, growth);
    return holds ? 0 : 1;
}
