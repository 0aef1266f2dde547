// A three-hour note through the state's own engine runs on their disk-backed
// route: Parakeet, SenseVoice and Qwen3-ASR, each on its scripted runtime,
// with the real decoders, normaliser and library store around it. For each
// engine the process's anonymous resident memory ("RssAnon" of
// /proc/self/status) is sampled every few milliseconds from the run's start
// (the normalised copy is written inside the run) to its end, and the peak
// above the value at the start is printed beside its bound of 64 MB. The
// note's samples as floats are 691.2 MB; the copy's pages are mapped from
// the file and do not count, so what would count is audio or text held
// beyond the chunk at hand. Beside it, the peak of the heap in use (glibc's
// mallinfo2) tells what the program held from what the allocator kept.
//
// The SenseVoice run also reports the GUI thread's time spent in the chunk
// handler's posted updates (progress, the partial preview's update, the
// note's and the preview's texts), summed over the whole run, as a ratio to
// one full formatting of the final partial text by a fresh partial preview,
// timed in the same process. The aim is under 20; a full formatting at every
// report would cost about half the number of chunks (some 180). The note runs
// three times, each in a fresh scene; memory is the first run's, the ratio
// the lowest of the three.
//
// Each engine runs in a child process of its own, so that one run's freed
// heap cannot hide another's growth. The input, a 32-bit float WAV of three
// hours whose samples carry the scripted SenseVoice model's position marks,
// is written once into a cache folder ($MURMUR_BENCH_CACHE, else
// ~/.cache/murmurscribe-bench) and reused; the normalised copy each run makes
// is removed by the run, and the benchmark checks that it is gone.
//
// Run (optimised build):
//   cmake --build build --target engine_run_memory_bench && build/bench/engine_run_memory_bench
// or one engine alone: build/bench/engine_run_memory_bench sensevoice
// The figures are printed, never asserted; the exit status is 1 when a
// memory bound is exceeded and 2 when a run could not be made.
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "BenchTimings.h"
#include "state/ParakeetRunScene.h"
#include "state/RealAudioPipeline.h"
#include "state/VirevidState.h"
#include "state/engines/EngineRunsState.h"
#include "fakes/runtimes/mlx/sensevoice/SenseVoiceTimeline.h"
#include "library/receipts/ASRRouteReceipt.h"
#include "library/record/Message.h"
#include "library/record/MessageStatus.h"
#include "recognition/qwen3/Qwen3ASR17BContext.h"
#include "recognition/sensevoice/SenseVoiceContext.h"
#include "text/ChineseScript.h"
#include "text/SenseVoicePartialPreview.h"
#include "state/languages/LanguagesState.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kRate = 16'000;
constexpr qint64 kSecond = kRate;
// Six minutes in a smoke run: still more than one chunk of every route.
const qint64 kThreeHours = bench::sized<qint64>(3 * 3'600, 6 * 60) * kRate;
constexpr double kBoundMB = 64;
constexpr double kRatioAim = 20;
constexpr double kMiB = 1024.0 * 1024.0;
const char* const kName = "engine_run_memory_bench";

double megabytes(qint64 bytes) {
    return static_cast<double>(bytes) / kMiB;
}

// --- The input ----------------------------------------------------------------

const QStringList& spokenSentences() {
    static const QStringList sentences{
        u"We agreed to move the release to Thursday and to write the notes up first."_s,
        u"The open questions go to the tracker before the review starts next week."_s,
        u"Everyone reads the figures of the last quarter again, just to be sure of them."_s,
        u"Then we talk about the hiring plan and the budget for the coming year."_s,
        u"The support team asks for a clearer way to report the crashes users see."_s,
        u"Nobody wants another meeting about this, so the decision is made here today."_s,
    };
    return sentences;
}

// Speech throughout, one sentence every 5 s, and a pause of 0.2 s (one
// energy window of the planners) at the end of every 29.9 s, the longest cut
// a 30-s plan can make: the 30-s planners cut in each pause, 362 chunks, and
// the 300-s one in every tenth. The position marks in the samples let the
// scripted SenseVoice model answer each chunk with the sentences spoken in it.
SenseVoiceTimeline threeHourTimeline() {
    const QStringList& sentences = spokenSentences();
    SenseVoiceTimeline timeline(kThreeHours, 0.05f);
    constexpr qint64 kChunk = 299 * kSecond / 10;
    for (qint64 start = 0; start + kChunk < kThreeHours; start += kChunk)
        timeline.quiet(start + kChunk - kSecond / 10, start + kChunk + kSecond / 10);
    int index = 0;
    for (qint64 at = 0; at + 5 * kSecond <= kThreeHours; at += 5 * kSecond, ++index)
        timeline.say(at + kSecond / 5, at + 4 * kSecond + 4 * kSecond / 5,
                     u"Point %1. "_s.arg(index + 1) + sentences[index % sentences.size()], u"NEUTRAL"_s, u"en"_s);
    return timeline;
}

QByteArray floatWavHeader(qint64 frames) {
    const auto dataBytes = static_cast<quint32>(frames * 4);
    QByteArray header;
    const auto le16 = [&header](quint16 value) {
        char bytes[2];
        qToLittleEndian(value, bytes);
        header.append(bytes, 2);
    };
    const auto le32 = [&header](quint32 value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        header.append(bytes, 4);
    };
    header.append("RIFF");
    le32(4 + (8 + 18) + (8 + 4) + 8 + dataBytes);
    header.append("WAVEfmt ");
    le32(18);
    le16(3); // IEEE float
    le16(1);
    le32(static_cast<quint32>(kRate));
    le32(static_cast<quint32>(kRate * 4));
    le16(4);
    le16(32);
    le16(0);
    header.append("fact");
    le32(4);
    le32(static_cast<quint32>(frames));
    header.append("data");
    le32(dataBytes);
    return header;
}

QString cacheFolder() {
    const QString chosen = qEnvironmentVariable("MURMUR_BENCH_CACHE");
    if (!chosen.isEmpty())
        return chosen;
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u"/murmurscribe-bench"_s;
}

// The cached input, written when it is missing or has the wrong size; none
// when it cannot be written.
std::optional<QString> threeHourInput() {
    const QString folder = cacheFolder();
    const QString path = folder + bench::sized(u"/three-hour-note-f32-v2.wav"_s, u"/smoke-note-f32-v2.wav"_s);
    const qint64 expectedSize = floatWavHeader(kThreeHours).size() + kThreeHours * 4;
    if (QFileInfo(path).size() == expectedSize)
        return path;
    if (!QDir().mkpath(folder))
        return std::nullopt;
    const QString partial = path + u".partial"_s;
    {
        QFile file(partial);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return std::nullopt;
        if (file.write(floatWavHeader(kThreeHours)) < 0)
            return std::nullopt;
        const SenseVoiceTimeline timeline = threeHourTimeline();
        std::vector<float> block(1 << 20);
        for (qint64 at = 0; at < kThreeHours; at += static_cast<qint64>(block.size())) {
            const qint64 count = std::min<qint64>(static_cast<qint64>(block.size()), kThreeHours - at);
            timeline.read(at, std::span<float>(block.data(), static_cast<size_t>(count)));
            if (file.write(reinterpret_cast<const char*>(block.data()), count * 4) != count * 4)
                return std::nullopt;
        }
        if (!file.flush())
            return std::nullopt;
    }
    QFile::remove(path);
    if (!QFile::rename(partial, path))
        return std::nullopt;
    return path;
}

// --- GUI-thread time of posted work --------------------------------------------

// Times every queued call delivered to the application object on the GUI
// thread while armed: that is where the chunk handlers post their updates.
class BenchApplication final : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (!armed || event->type() != QEvent::MetaCall || QThread::currentThread() != thread())
            return QCoreApplication::notify(receiver, event);
        QElapsedTimer timer;
        timer.start();
        const bool handled = QCoreApplication::notify(receiver, event);
        const qint64 spent = timer.nsecsElapsed();
        queuedNanoseconds += spent;
        if (receiver == this) {
            postedNanoseconds += spent;
            ++postedCalls;
        }
        return handled;
    }

    bool armed = false;
    // Calls posted to the application object: the chunk updates.
    qint64 postedNanoseconds = 0;
    int postedCalls = 0;
    // Every queued call on the GUI thread, the engine's own resumptions included.
    qint64 queuedNanoseconds = 0;
};

// --- One engine's run -----------------------------------------------------------

enum class Engine { parakeet, senseVoice, qwen3 };

struct EngineInfo {
    Engine engine;
    const char* name;
    QString backend;
    QString model;
    QString boundedRoute;
};

const std::vector<EngineInfo>& engines() {
    static const std::vector<EngineInfo> all{
        {Engine::parakeet, "parakeet", u"parakeet"_s, u"parakeet-tdt-0.6b-v3"_s,
         u"parakeet_bounded_300s_low_energy_chunks"_s},
        {Engine::senseVoice, "sensevoice", u"senseVoice"_s, u"sensevoice-small-mlx"_s,
         u"sensevoice_bounded_30s_low_energy_chunks"_s},
        {Engine::qwen3, "qwen3", u"qwen3Asr17BMLX8Bit"_s, u"qwen3-asr-1.7b-mlx-8bit-e5450a26"_s,
         u"qwen3_bounded_30s_low_energy_chunks"_s},
    };
    return all;
}

// The bytes the program holds from the allocator, every arena and every
// mapped block included: what "RssAnon" would be if no freed memory stayed
// resident.
qint64 heapInUseBytes() {
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<qint64>(info.uordblks + info.hblkhd);
}

// Samples "RssAnon" and the heap in use on a thread of its own until
// stopped; keeps the peaks.
class AnonymousMemorySampler {
public:
    struct Peaks {
        qint64 resident = 0;
        qint64 heap = 0;
    };

    AnonymousMemorySampler(qint64 start, qint64 heapStart) : m_peak(start), m_heapPeak(heapStart) {
        m_thread = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                sample();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    Peaks stop() {
        m_thread.request_stop();
        m_thread.join();
        sample();
        return {m_peak.load(), m_heapPeak.load()};
    }

private:
    static void raise(std::atomic<qint64>& peak, qint64 now) {
        qint64 seen = peak.load();
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
    }
    void sample() {
        raise(m_peak, bench::residentAnonymousBytes());
        raise(m_heapPeak, heapInUseBytes());
    }

    std::atomic<qint64> m_peak;
    std::atomic<qint64> m_heapPeak;
    std::jthread m_thread;
};

// The pieces a note run needs, as the state tests' run scenes put them
// together: the real library store, the harness's fakes, the real decoders
// and normaliser writing into a private temporary folder.
struct Scene : RealAudioPipeline {
    TranscriptStorageFixture fixture;
    StateHarness harness;
    FakeVirevidRunServices& run = harness.virevidRuns;
    std::unique_ptr<TranscriptStorage> storage = fixture.makeStorage();
    std::unique_ptr<VirevidState> state = std::make_unique<VirevidState>(
        harness.servicesWith(fixture.settings, fixture.clock, harness.library, *storage), true);
    std::shared_ptr<parakeet_run::ScriptedAnswerManager::Shared> answers =
        std::make_shared<parakeet_run::ScriptedAnswerManager::Shared>();
    QString audioPath;
    std::shared_ptr<SenseVoiceContext> senseVoice;

    ~Scene() {
        state.reset();
        storage->waitForPendingSaves();
    }
};

// Loads the engine on its scripted runtime and hands it to the state.
bool loadEngine(Scene& scene, const EngineInfo& info) {
    VirevidState& state = *scene.state;
    FakeModelLoadServices& loads = scene.harness.modelLoads;
    switch (info.engine) {
    case Engine::parakeet:
        // Two sentences per window of speech.
        scene.answers->answer = spokenSentences().mid(0, 2).join(u' ');
        return parakeet_run::loadScriptedParakeet(scene.harness, state, scene.answers) != nullptr;
    case Engine::senseVoice: {
        loads.senseVoiceRuntime.setTimeline(threeHourTimeline());
        loads.installSenseVoiceModel();
        std::shared_ptr<SenseVoiceContext> engine = loads.makeSenseVoiceContext();
        runTask(engine->load(), std::chrono::seconds(30));
        if (!engine->isLoaded())
            return false;
        scene.senseVoice = engine;
        state.senseVoiceContext = engine;
        state.setSenseVoiceModelLoaded(true);
        break;
    }
    case Engine::qwen3: {
        // Every window holds six sentences, as a SenseVoice chunk does.
        const QString window = spokenSentences().join(u' ');
        loads.qwen3Runtime.setDefaultAnswer(window, u"English"_s,
                                            static_cast<int>(window.split(u' ', Qt::SkipEmptyParts).size()));
        loads.installQwen3Model();
        std::shared_ptr<Qwen3ASR17BContext> engine = loads.makeQwen3ASR17BContext();
        runTask(engine->load(), std::chrono::seconds(30));
        if (!engine->isLoaded())
            return false;
        state.qwen3ASR17BContext = engine;
        state.setQwen3ModelLoaded(true);
        break;
    }
    }
    state.setModelLoaded(true);
    state.setCanTranscribe(true);
    return true;
}

QCoro::Task<void> transcribe(VirevidState& state, Engine engine, QUrl audio) {
    switch (engine) {
    case Engine::parakeet: {
        QCoro::Task<void> running = state.engineRuns().transcribeWithParakeet(audio);
        co_await std::move(running);
        break;
    }
    case Engine::senseVoice: {
        QCoro::Task<void> running = state.engineRuns().transcribeWithSenseVoice(audio);
        co_await std::move(running);
        break;
    }
    case Engine::qwen3: {
        QCoro::Task<void> running = state.engineRuns().transcribeWithQwen3ASR(audio);
        co_await std::move(running);
        break;
    }
    }
}

// The final partial text of the SenseVoice run, read again by the same
// engine from the kept copy: the last chunk report carries exactly the
// engine's result text.
std::optional<SenseVoiceTranscriptionResult> finalSenseVoiceText(Scene& scene,
                                                                 const NormalizedAudioSourceReceipt& kept) {
    try {
        return runTask(scene.senseVoice->transcribeNormalizedAudio(kept), std::chrono::minutes(30));
    } catch (const std::exception& error) {
        std::printf("%s: engine=sensevoice cannot read the kept copy again: %s\n", kName, error.what());
        return std::nullopt;
    }
}

// What one run of the SenseVoice chunk updates cost on the GUI thread.
struct UpdateTimes {
    double updatesSeconds = 0;
    double fullSeconds = 0;
    int updates = 0;
    int chunks = 0;
    qsizetype finalBytes = 0;
    double queuedSeconds = 0;
    double ratio() const { return updatesSeconds / fullSeconds; }
};

struct RunOutcome {
    // 0: made and within its bound, 1: over its bound, 2: not made.
    int status = 2;
    std::optional<UpdateTimes> times;
};

// One run of the note in a scene of its own; its memory is reported when
// `reportMemory` is set.
RunOutcome runEngine(BenchApplication& app, const EngineInfo& info, const QString& input, bool reportMemory) {
    RunOutcome failed;
    const std::unique_ptr<Scene> owned = std::make_unique<Scene>();
    Scene& scene = *owned;
    VirevidState& state = *scene.state;
    scene.storage->setLegacyDataMigrated(true);
    state.setStatusBarController(scene.harness.statusBar.create());
    state.setSelectedLanguageCode(u"auto"_s);
    state.setActiveBackend(info.backend);
    scene.run.decoder = &scene.decoder;
    scene.run.normalizer = &scene.normalizer;
    scene.run.markdownWriter = [&scene](const TranscriptMarkdownRequest& request) {
        return writeTranscriptMarkdown(*scene.storage, request);
    };
    if (!loadEngine(scene, info)) {
        std::printf("%s: engine=%s did not load on its scripted runtime\n", kName, info.name);
        return failed;
    }

    // The note's audio lies in the library, as a recording's would; a link
    // to the cached input keeps the benchmark from copying 691 MB per run.
    auto made = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-17 10:00"_s, 1'800'000'000.0,
                                          MessageSourceType::recorded, std::nullopt);
    made->setText(StatusTexts::kTranscribing.text());
    made->setRawText(StatusTexts::kTranscribing.text());
    scene.audioPath = scene.fixture.defaultLibrary() + u"/Audio/Recorded/"_s +
                      made->id().toString(QUuid::WithoutBraces) + u".wav"_s;
    QDir().mkpath(QFileInfo(scene.audioPath).path());
    if (!QFile::link(input, scene.audioPath)) {
        std::printf("%s: engine=%s cannot link the input into the library\n", kName, info.name);
        return failed;
    }
    made->setAudioFileURLString(QUrl::fromLocalFile(scene.audioPath).toString(QUrl::FullyEncoded));
    made->setAsrRouteReceipt(
        ASRRouteReceipt::atDispatch(1'800'000'000.0, info.backend, info.model, u"auto"_s, u"auto"_s, true));
    const std::shared_ptr<Message> note =
        loadIndexIntoState(state, *scene.storage, scene.fixture.defaultLibrary(),
                           scene.fixture.defaultLibrary() + u"/messages.json"_s, {made})
            .front();
    state.setCurrentTranscribingMessage(note);

    // The SenseVoice copy is kept under a second name for the reference
    // formatting; the run still removes its own name.
    std::optional<NormalizedAudioSourceReceipt> kept;
    if (info.engine == Engine::senseVoice) {
        const QString keptPath = scene.normalizedRoot.path() + u"/kept.f32"_s;
        scene.run.afterNormalize = [&kept, keptPath](const NormalizedAudioSourceReceipt& receipt) {
            if (::link(QFile::encodeName(receipt.url.toLocalFile()).constData(), QFile::encodeName(keptPath).constData()) !=
                0)
                return;
            kept = receipt;
            kept->url = QUrl::fromLocalFile(keptPath);
        };
    }

    // The state's clock follows the wall clock, so that its timers (the
    // watchdog, the pacing of partial results) run as in the program.
    QElapsedTimer wall;
    wall.start();
    qint64 clockShownMs = 0;
    QTimer clockFollower;
    clockFollower.setInterval(10);
    QObject::connect(&clockFollower, &QTimer::timeout, [&] {
        const qint64 now = wall.elapsed();
        scene.fixture.clock.advance(std::chrono::milliseconds(now - clockShownMs));
        clockShownMs = now;
    });
    clockFollower.start();

    const qint64 start = bench::residentAnonymousBytes();
    if (start < 0) {
        std::printf("%s: engine=%s cannot read RssAnon\n", kName, info.name);
        return failed;
    }
    const qint64 heapStart = heapInUseBytes();
    std::string failure;
    AnonymousMemorySampler sampler(start, heapStart);
    app.armed = info.engine == Engine::senseVoice;
    app.postedNanoseconds = 0;
    app.postedCalls = 0;
    app.queuedNanoseconds = 0;
    QElapsedTimer timer;
    timer.start();
    try {
        runTask(transcribe(state, info.engine, QUrl::fromLocalFile(scene.audioPath)), std::chrono::minutes(60));
    } catch (const std::exception& error) {
        failure = error.what();
    }
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    app.armed = false;
    const AnonymousMemorySampler::Peaks peaks = sampler.stop();
    const qint64 peak = peaks.resident;
    clockFollower.stop();
    if (!failure.empty()) {
        std::printf("%s: engine=%s the run did not end: %s\n", kName, info.name, failure.c_str());
        return failed;
    }

    const std::optional<ASRRouteReceipt>& receipt = note->asrRouteReceipt();
    const QString route = receipt ? receipt->segmentation : QString();
    const QString preparation = receipt && receipt->audioPreparation ? *receipt->audioPreparation : u"none"_s;
    const MessageTranscriptionStatus status = resolvedTranscriptionStatus(*note);
    const bool committed = status == MessageTranscriptionStatus::normal &&
                           note->text() != StatusTexts::kTranscribing.text() && !note->text().isEmpty();
    const bool ranThrough = committed && route == info.boundedRoute && scene.normalizedLeftovers().isEmpty();
    const double growth = megabytes(peak - start);
    RunOutcome outcome;
    if (reportMemory || !ranThrough) {
        std::printf("%s: engine=%s 3 h note (%lld samples, %.1f MB as float) in %.1f s: %s, %lld characters, "
                    "route %s, preparation %s, %lld copies left\n",
                    kName, info.name, static_cast<long long>(kThreeHours), static_cast<double>(kThreeHours) * 4 / 1e6,
                    seconds, committed ? "committed" : "NOT committed", static_cast<long long>(note->text().size()),
                    qPrintable(route.isEmpty() ? u"none"_s : route), qPrintable(preparation),
                    static_cast<long long>(scene.normalizedLeftovers().size()));
    }
    if (!committed && note->transcriptionFailureDetail())
        std::printf("%s: engine=%s failure detail: %s\n", kName, info.name,
                    qPrintable(*note->transcriptionFailureDetail()));
    if (reportMemory) {
        std::printf("%s: engine=%s RssAnon start %.1f MB, peak %.1f MB\n", kName, info.name, megabytes(start),
                    megabytes(peak));
        std::printf("%s: engine=%s heap in use at its peak %.1f MB above the start (freed memory the allocator "
                    "keeps resident is the rest of the growth)\n",
                    kName, info.name, megabytes(peaks.heap - heapStart));
    }
    const bool holds = !reportMemory || bench::reportGoal({std::string(info.name) + " run's RssAnon growth", kBoundMB,
                                                           "MB", bench::GoalBound::AtMost, 1},
                                                          growth);
    outcome.status = !ranThrough ? 2 : holds ? 0 : 1;
    std::fflush(stdout);

    if (ranThrough && info.engine == Engine::senseVoice) {
        const std::optional<SenseVoiceTranscriptionResult> last =
            kept ? finalSenseVoiceText(scene, *kept) : std::optional<SenseVoiceTranscriptionResult>();
        if (kept)
            QFile::remove(kept->url.toLocalFile());
        if (!last) {
            std::printf("%s: engine=sensevoice no reference formatting: the copy was not kept\n", kName);
            return failed;
        }
        const QString text = last->text.trimmed();
        // The conversion the run gives its preview.
        const DominantLanguageRecognizer& recognizer = scene.harness.languageRecognizer;
        const auto convert = [&recognizer](const QString& raw, const std::optional<QString>& timestamped,
                                           TranscriptionLanguage language, bool traditional) {
            const ChineseScriptConversion converted =
                convertChineseScript(raw, timestamped.value_or(QString()), language, traditional, recognizer);
            return SenseVoicePartialPreview::Texts{converted.text, converted.timestampedText};
        };
        const TranscriptionLanguage language = state.languages().selectedLanguage();
        const bool traditional = scene.harness.transcriptTextRules.isSystemLanguageTraditionalChinese();
        qsizetype shown = 0;
        const double full = bench::bestOf([&] {
            SenseVoicePartialPreview fresh(convert);
            const std::optional<SenseVoicePartialPreview::Display> display =
                fresh.update(text, last->timestampedText, language, traditional);
            shown = display ? display->text.size() : 0;
        });
        if (shown == 0) {
            std::printf("%s: engine=sensevoice the reference formatting showed nothing\n", kName);
            return failed;
        }
        UpdateTimes times;
        times.updatesSeconds = static_cast<double>(app.postedNanoseconds) / 1e9;
        times.fullSeconds = full;
        times.updates = app.postedCalls;
        times.chunks = last->chunksTotal;
        times.finalBytes = text.toUtf8().size();
        times.queuedSeconds = static_cast<double>(app.queuedNanoseconds) / 1e9;
        outcome.times = times;
    }
    return outcome;
}

// The SenseVoice note three times, each in a fresh scene: memory from the
// first (a fresh process), the GUI time from the run with the lowest ratio,
// so that a stray pause on a shared machine does not count.
int runSenseVoice(BenchApplication& app, const EngineInfo& info, const QString& input) {
    const int kRounds = bench::rounds(3);
    int status = 0;
    std::optional<UpdateTimes> best;
    QStringList ratios;
    for (int round = 0; round < kRounds; ++round) {
        const RunOutcome outcome = runEngine(app, info, input, round == 0);
        if (round == 0)
            status = outcome.status;
        if (!outcome.times)
            return 2;
        ratios.append(QString::number(outcome.times->ratio(), 'f', 1));
        if (!best || outcome.times->ratio() < best->ratio())
            best = outcome.times;
    }
    const UpdateTimes& times = *best;
    std::printf("%s: engine=sensevoice GUI time of %d chunk updates (%d chunks) %.1f ms; one full formatting of the "
                "final text (%lld bytes UTF-8) %.2f ms; ratio %.1f (best of %d runs: %s; a full formatting per "
                "report about %.0f)\n",
                kName, times.updates, times.chunks, times.updatesSeconds * 1e3,
                static_cast<long long>(times.finalBytes), times.fullSeconds * 1e3, times.ratio(), kRounds,
                qPrintable(ratios.join(u", ")), times.chunks / 2.0);
    const bool ratioMet = bench::reportGoal(
        {"sensevoice GUI time of the updates / one full formatting", kRatioAim, "x", bench::GoalBound::AtMost, 1},
        times.ratio());
    std::printf("%s: engine=sensevoice all queued work on the GUI thread in that run (the engine's own resumptions "
                "included) %.1f ms\n",
                kName, times.queuedSeconds * 1e3);
    return status != 0 ? status : bench::timedGoalHolds(ratioMet) ? 0 : 1;
}

const EngineInfo* engineNamed(const QString& name) {
    for (const EngineInfo& info : engines()) {
        if (name == QLatin1StringView(info.name))
            return &info;
    }
    return nullptr;
}

// Runs each engine in a child process and passes on its result and goal
// lines; the run's own log lines stay in the child.
int runAll(const QString& program, const QStringList& chosen) {
    int outcome = 0;
    for (const QString& name : chosen) {
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(program, {u"--child"_s, name});
        if (!child.waitForStarted()) {
            std::printf("%s: engine=%s cannot start the child\n", kName, qPrintable(name));
            outcome = 2;
            continue;
        }
        QByteArray pending;
        // The child's last lines, shown when it fails.
        QList<QByteArray> tail;
        const auto relay = [&pending, &tail](bool all) {
            qsizetype end = 0;
            while ((end = pending.indexOf('\n')) >= 0 || (all && !pending.isEmpty())) {
                const QByteArray line = end >= 0 ? pending.left(end) : pending;
                pending.remove(0, end >= 0 ? end + 1 : pending.size());
                // Its result lines and its goal lines, counted as this program's.
                const bool goal = line.startsWith("  goal: ");
                if (goal)
                    ++bench::goalLinesPrinted();
                if (goal || line.startsWith(kName))
                    std::printf("%s\n", line.constData());
                tail.append(line);
                if (tail.size() > 20)
                    tail.removeFirst();
            }
            std::fflush(stdout);
        };
        const auto showTail = [&tail] {
            for (const QByteArray& line : tail)
                std::printf("    | %s\n", line.constData());
        };
        while (!child.waitForFinished(200)) {
            pending += child.readAll();
            relay(false);
            if (child.state() == QProcess::NotRunning)
                break;
        }
        pending += child.readAll();
        relay(true);
        if (child.exitStatus() != QProcess::NormalExit) {
            std::printf("%s: engine=%s the child ended abnormally; its last lines:\n", kName, qPrintable(name));
            showTail();
            outcome = 2;
            continue;
        }
        if (child.exitCode() == 2) {
            std::printf("%s: engine=%s the run could not be made; the child's last lines:\n", kName, qPrintable(name));
            showTail();
        }
        outcome = std::max(outcome, child.exitCode());
    }
    return outcome;
}

} // namespace

int main(int argc, char** argv) {
    BenchApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool child = !arguments.isEmpty() && arguments.front() == u"--child"_s;
    if (child)
        arguments.removeFirst();
    // The load is the parent's to print: a child's lines are relayed.
    std::optional<bench::MachineLoad> load;
    if (!child)
        load.emplace();
    QStringList chosen;
    for (const QString& name : arguments) {
        if (!engineNamed(name)) {
            std::fprintf(stderr, "usage: %s [parakeet|sensevoice|qwen3]...\n", kName);
            return 2;
        }
        chosen.append(name);
    }
    if (chosen.isEmpty()) {
        for (const EngineInfo& info : engines())
            chosen.append(QString::fromLatin1(info.name));
    }
    const std::optional<QString> input = threeHourInput();
    if (!input) {
        std::printf("%s: cannot write the three-hour input into %s\n", kName, qPrintable(cacheFolder()));
        return 2;
    }
    if (!child)
        return runAll(app.applicationFilePath(), chosen);
    const EngineInfo& info = *engineNamed(chosen.front());
    if (info.engine == Engine::senseVoice)
        return runSenseVoice(app, info, *input);
    return runEngine(app, info, *input, true).status;
}
