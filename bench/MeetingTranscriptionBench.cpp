// A meeting transcribed while it records, at real pace: a two-track meeting
// made when the benchmark runs (espeak-ng turns laid out by sox, some remote
// turns echoed quieter on the microphone) is fed in 20-ms buffers of both
// tracks, as the capture hands them over, into the program's chunked
// pipeline, whose 30-second windows go through the transcription gate to
// the system speech engine over PocketSphinx. Afterwards the same engine
// runs the two track files whole, in the same process, as the yardstick.
//
// It prints, against the goals: the windows' recognition time beside the
// file runs' (at most 1.15 times), the same in the process's CPU time, the
// process's CPU time over the meeting's length (the real-time factor of both
// tracks, at most 0.75; read in CPU time, so that the machine's load does
// not decide it, with the windows' wall time over the length printed beside
// it), the most windows waiting at any moment (at most 4) and at the last
// sample (at most 2), how long the stop took after the last sample (at most
// 60 s) and whether any window failed (none), and the resident size's
// growth after the first window (at most 32 MiB). The exit status says
// whether every goal was met.
//
// Then the same meeting runs again at real pace through a new pipeline whose
// tracks stream into the engine's continuous analysers, as a meeting on
// system speech does. It prints, against the goals: whether both analysers
// finalised cleanly ("ok") and none of their windows failed, how long the
// stop took after the last sample (at most 30 s), whether an analyser's
// input fell behind (never), and the resident size's growth after the first
// sentence (under 32 MiB).
//
// Last, the microphone side's accuracy: a human reader's recordings (the
// PocketSphinx package's own, with their transcript) as the microphone
// track of a meeting whose system side is silent, some two minutes fed at
// real pace through the continuous analysers and, apart, cut into the
// pipeline's 30-second windows, beside the engine's file run of the very
// same "mic.wav" and the library's own program on it. It prints the word error rate of each side
// by side, against the goal that the meeting's live text is as accurate as
// the file run (within 0.02).
//
// Usage: meeting_transcription_bench [minutes [windows|analyzers|accuracy|all]]
// (default 60 minutes, the environment's MEETING_BENCH_MINUTES when no
// argument is given; all runs by default)

#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "CpuTimes.h"
#include "MeetingMicrophoneAccuracy.h"
#include "MeetingTwoTrackRecording.h"
#include "ProcessProbes.h"

#include "app/MeetingAppStateChunkTranscriber.h"
#include "core/Clock.h"
#include "core/LinuxFileOps.h"
#include "meeting/pipeline/ChunkedTranscriptionPipeline.h"
#include "meeting/pipeline/MeetingChunkTranscriber.h"
#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"
#include "recognition/applespeech/AppleSpeechTranscriptionResult.h"
#include "fakes/platform/FakeTemporaryFolders.h"
#include "state/StateHarness.h"
#include "state/StateSystemSpeech.h"
#include "state/VirevidState.h"
#include "state/meeting/VirevidMeetingAppState.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

using meeting_bench::kRate;

// As the coordinator makes its pipelines.
constexpr double kChunkSeconds = 30;
constexpr qint64 kSamplesPerChunk = qint64(kChunkSeconds * kRate);
// The capture's buffers.
constexpr int kBufferSamples = kRate / 50;
// The coordinator's stop budget.
constexpr double kStopBudgetSeconds = 300;

constexpr double kWindowToFileRatio = 1.15;
constexpr double kRealTimeFactor = 0.75;
constexpr qint64 kMostPending = 4;
constexpr qint64 kMostPendingAtLastSample = 2;
constexpr double kStopSeconds = 60;
constexpr double kResidentGrowthMiB = 32;
// The analysers' own stop: each has 30 s to finalise, but a healthy one
// needs only what its decoder still holds.
constexpr double kAnalyzerStopSeconds = 30;

double monotonicNow() {
    return SystemClock::shared().monotonicSeconds();
}

// This process's CPU time, every thread's: the recognition's, the feeder's
// and the pipeline's.
double processCpuSeconds() {
    return bench::cpuClockMilliseconds(CLOCK_PROCESS_CPUTIME_ID) / 1e3;
}

double residentMiB() {
    return double(bench::statusKilobytes("VmRSS:")) / 1024.0;
}

// What the run saw; the counters the feeder reads are atomic.
struct Observed {
    std::atomic<qint64> fedPerTrack{0};
    std::atomic<qint64> windowsStarted{0};
    std::atomic<qint64> mostPending{0};
    qint64 pendingAtLastSample = 0;
    double lastSampleAt = 0;
    double windowSeconds = 0;
    qint64 windowsReported = 0;
    qint64 windowsFailed = 0;
    qint64 windowsEmpty = 0;
    qint64 segments = 0;
    std::optional<double> residentAtFirstWindow;
    double mostResidentAfter = 0;
    double stoppedAt = 0;

    // Windows cut from what was fed and not yet begun: both tracks reach a
    // window's end together.
    qint64 pending() const { return 2 * (fedPerTrack.load() / kSamplesPerChunk) - windowsStarted.load(); }
    void notePending() {
        const qint64 now = pending();
        qint64 most = mostPending.load();
        while (now > most && !mostPending.compare_exchange_weak(most, now)) {
        }
    }
};

// The program's window transcriber, each window timed.
class TimedChunkTranscriber final : public MeetingChunkTranscriber {
public:
    TimedChunkTranscriber(MeetingChunkTranscriber& program, Observed& observed)
        : m_program(program), m_observed(observed) {}

    bool isAvailable() const override { return m_program.isAvailable(); }
    QCoro::Task<MeetingChunkTranscriptionOutcome> transcribeChunk(std::vector<float> samples) override {
        ++m_observed.windowsStarted;
        QElapsedTimer timer;
        timer.start();
        QCoro::Task<MeetingChunkTranscriptionOutcome> running = m_program.transcribeChunk(std::move(samples));
        MeetingChunkTranscriptionOutcome outcome = co_await std::move(running);
        m_observed.windowSeconds += double(timer.nsecsElapsed()) / 1e9;
        co_return outcome;
    }

private:
    MeetingChunkTranscriber& m_program;
    Observed& m_observed;
};

// The program's window transcriber with its analysers, watched: the
// finalisers' answers and any input failure the engine reports.
class WatchedAnalyzerTranscriber final : public MeetingChunkTranscriber {
public:
    explicit WatchedAnalyzerTranscriber(MeetingChunkTranscriber& program) : m_program(program) {}

    int opened = 0;
    int finishedOk = 0;
    int finishedFailed = 0;
    int cancelled = 0;
    mutable int inputFailures = 0;
    qint64 windowsTranscribed = 0;

    bool isAvailable() const override { return m_program.isAvailable(); }
    QCoro::Task<MeetingChunkTranscriptionOutcome> transcribeChunk(std::vector<float> samples) override {
        ++windowsTranscribed;
        QCoro::Task<MeetingChunkTranscriptionOutcome> running = m_program.transcribeChunk(std::move(samples));
        co_return co_await std::move(running);
    }
    QCoro::Task<std::optional<AppleSpeechMeetingStreamHandle>> startMeetingAppleSpeechStream(
        AnalyzerSegmentHandler onSegment) override {
        QCoro::Task<std::optional<AppleSpeechMeetingStreamHandle>> opening =
            m_program.startMeetingAppleSpeechStream(std::move(onSegment));
        std::optional<AppleSpeechMeetingStreamHandle> handle = co_await std::move(opening);
        opened += handle ? 1 : 0;
        co_return handle;
    }
    QCoro::Task<bool> finishMeetingAppleSpeechStream(AppleSpeechMeetingStreamHandle handle) override {
        QCoro::Task<bool> finishing = m_program.finishMeetingAppleSpeechStream(std::move(handle));
        const bool ok = co_await std::move(finishing);
        ++(ok ? finishedOk : finishedFailed);
        co_return ok;
    }
    QCoro::Task<> cancelMeetingLiveSession(AppleSpeechMeetingStreamHandle handle) override {
        ++cancelled;
        QCoro::Task<> cancelling = m_program.cancelMeetingLiveSession(std::move(handle));
        co_await std::move(cancelling);
    }
    std::optional<QString> meetingLiveInputFailure(const AppleSpeechMeetingStreamHandle& handle) const override {
        std::optional<QString> failure = m_program.meetingLiveInputFailure(handle);
        if (failure) {
            ++inputFailures;
            std::printf("analyser input failure: %s\n", qPrintable(*failure));
        }
        return failure;
    }
    std::optional<qint64> meetingLiveInputHeardSamples(const AppleSpeechMeetingStreamHandle& handle) const override {
        return m_program.meetingLiveInputHeardSamples(handle);
    }
    std::optional<qint64> meetingLiveInputProgress(const AppleSpeechMeetingStreamHandle& handle) const override {
        return m_program.meetingLiveInputProgress(handle);
    }

private:
    MeetingChunkTranscriber& m_program;
};

QCoro::Task<> stopAndQuit(ChunkedTranscriptionPipeline& pipeline, Observed& observed, bool& stopped) {
    QCoro::Task<> stopping = pipeline.stop(monotonicNow() + kStopBudgetSeconds);
    co_await std::move(stopping);
    observed.stoppedAt = monotonicNow();
    stopped = true;
    QCoreApplication::quit();
}

QCoro::Task<> prewarm(AppleSpeechTranscriberEngine& engine) {
    QCoro::Task<> warming = engine.prewarm(u"en_US"_s);
    co_await std::move(warming);
}

double fileRunSeconds(AppleSpeechTranscriberEngine& engine, const QString& path) {
    QElapsedTimer timer;
    timer.start();
    try {
        runTask(engine.transcribeFile(path, u"en_US"_s, QUuid::createUuid(), false), std::chrono::hours(24));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "file run failed: %s\n", error.what());
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

double minutesToRun(int argc, char** argv) {
    // A smoke run keeps its own length whatever the caller's shell exports.
    const QByteArray fromEnvironment = bench::smokeMode() ? QByteArray() : qgetenv("MEETING_BENCH_MINUTES");
    const char* given = argc > 1 ? argv[1] : (fromEnvironment.isEmpty() ? nullptr : fromEnvironment.constData());
    const double minutes = given ? std::atof(given) : bench::sized(60.0, 0.25);
    return minutes > 0 ? minutes : 60.0;
}

bool report(const char* what, double value, const char* unit, double bound) {
    return bench::reportGoal({what, bound, unit, bench::GoalBound::AtMost, 3}, value);
}

// A goal on a figure that real time and the machine's load move: the smoke
// run prints it but is not failed by it.
bool reportTimed(const char* what, double value, const char* unit, double bound) {
    return bench::timedGoalHolds(report(what, value, unit, bound));
}

// Feeds both tracks into the pipeline as the capture's delivery threads do,
// one 20-ms buffer each at every 20 ms of real time however late a wake-up
// comes, and stops it after the last sample. False when it did not stop. A
// smoke run feeds eight times faster: it is judged by what comes out, and
// its timed goals are not held.
bool feedAtRealPace(QCoreApplication& app, const meeting_bench::TwoTrackRecording& recording,
                    ChunkedTranscriptionPipeline& pipeline, Observed& observed) {
    bool stopped = false;
    std::optional<QCoro::Task<>> stopping;
    std::jthread feeder([&](std::stop_token stop) {
        meeting_bench::WavSampleReader system(recording.systemPath);
        meeting_bench::WavSampleReader microphone(recording.microphonePath);
        std::vector<float> systemBuffer;
        std::vector<float> microphoneBuffer;
        const auto begin = std::chrono::steady_clock::now();
        const std::chrono::microseconds bufferEvery(bench::sized(20000, 2500));
        for (qint64 n = 0; !stop.stop_requested(); ++n) {
            std::this_thread::sleep_until(begin + bufferEvery * n);
            system.read(systemBuffer, kBufferSamples);
            microphone.read(microphoneBuffer, kBufferSamples);
            if (systemBuffer.empty() && microphoneBuffer.empty())
                break;
            pipeline.appendSamples(MeetingAudioStream::system, systemBuffer);
            pipeline.appendSamples(MeetingAudioStream::microphone, microphoneBuffer);
            observed.fedPerTrack += qint64(std::max(systemBuffer.size(), microphoneBuffer.size()));
            observed.notePending();
        }
        observed.lastSampleAt = monotonicNow();
        observed.pendingAtLastSample = observed.pending();
        QMetaObject::invokeMethod(&app, [&] { stopping.emplace(stopAndQuit(pipeline, observed, stopped)); });
    });
    app.exec();
    feeder.join();
    return stopped;
}

enum class Runs { windows, analyzers, accuracy, all };

Runs runsToDo(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[2], "windows") == 0)
        return Runs::windows;
    if (argc > 2 && std::strcmp(argv[2], "analyzers") == 0)
        return Runs::analyzers;
    if (argc > 2 && std::strcmp(argv[2], "accuracy") == 0)
        return Runs::accuracy;
    return Runs::all;
}

// The meeting through the continuous analysers; true when every goal was met.
bool runThroughAnalyzers(QCoreApplication& app, const meeting_bench::TwoTrackRecording& recording,
                         MeetingAppStateChunkTranscriber& program, VirevidState& state) {
    using Terminal = MeetingSessionJournal::LiveTranscriptionWindow::Terminal;
    std::printf("\nthrough the continuous analysers:\n");
    program.attachState(state);
    WatchedAnalyzerTranscriber watched(program);
    Observed observed;
    QTemporaryDir spoolRoot;
    FakeTemporaryFolders folders(spoolRoot.path());
    std::shared_ptr<ChunkedTranscriptionPipeline> pipeline = ChunkedTranscriptionPipeline::create(
        {watched, SystemClock::shared(), QtTimerSource::shared(), LinuxFileOps::shared(), folders}, kChunkSeconds);
    qint64 batchWindows = 0;
    qint64 batchFailed = 0;
    qint64 singleWindows = 0;
    const auto noteResident = [&observed] {
        const double resident = residentMiB();
        if (!observed.residentAtFirstWindow)
            observed.residentAtFirstWindow = resident;
        observed.mostResidentAfter = std::max(observed.mostResidentAfter, resident);
    };
    pipeline->onSegmentTranscribed = [&](const ChunkedTranscriptResult&) {
        ++observed.segments;
        noteResident();
        return true;
    };
    pipeline->onWindowProcessed = [&](const ChunkedTranscriptionWindowResult&) { ++singleWindows; };
    pipeline->onWindowsProcessed = [&](const QList<ChunkedTranscriptionWindowResult>& results) {
        batchWindows += results.size();
        batchFailed += std::count_if(results.begin(), results.end(),
                                     [](const ChunkedTranscriptionWindowResult& r) { return r.terminal == Terminal::failed; });
    };
    runTask(pipeline->prepareAppleSpeechAnalyzers(true), std::chrono::minutes(5));
    if (watched.opened != 2) {
        std::printf("MISSED: %d analysers opened, 2 expected\n", watched.opened);
        return false;
    }
    pipeline->start();
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, &app, [&observed, &noteResident] {
        if (observed.residentAtFirstWindow)
            noteResident();
    });
    sampler.start(500);
    const bool stopped = feedAtRealPace(app, recording, *pipeline, observed);
    sampler.stop();
    if (!stopped) {
        std::fprintf(stderr, "the pipeline did not stop\n");
        return false;
    }
    const double stopSeconds = observed.stoppedAt - observed.lastSampleAt;
    const double residentGrowth =
        observed.residentAtFirstWindow ? observed.mostResidentAfter - *observed.residentAtFirstWindow : 0;
    std::printf("sentences: %lld; owned windows reported at stop: %lld (%lld failed); windows transcribed: %lld\n",
                static_cast<long long>(observed.segments), static_cast<long long>(batchWindows),
                static_cast<long long>(batchFailed), static_cast<long long>(watched.windowsTranscribed + singleWindows));
    std::printf("resident at the first sentence %.1f MiB, most after %.1f MiB\n",
                observed.residentAtFirstWindow.value_or(0), observed.mostResidentAfter);
    bool met = observed.segments > 0;
    met &= watched.finishedOk == 2 && watched.finishedFailed == 0 && watched.cancelled == 0;
    bench::reportGoal({"analysers finalised \"ok\"", 2, "", bench::GoalBound::AtLeast, 0}, watched.finishedOk);
    bench::reportGoal({"analysers that failed to finalise or were cancelled", 0, "", bench::GoalBound::AtMost, 0},
                      watched.finishedFailed + watched.cancelled);
    met &= report("failed windows", double(batchFailed), "", 0);
    met &= reportTimed("stop after the last sample", stopSeconds, "s", kAnalyzerStopSeconds);
    met &= report("analyser input failures", double(watched.inputFailures), "", 0);
    met &= report("resident growth after the first sentence", residentGrowth, "MiB", kResidentGrowthMiB);
    const qint64 expectedWindows = 2 * ((recording.samples + kSamplesPerChunk - 1) / kSamplesPerChunk);
    if (batchWindows != expectedWindows || singleWindows != 0) {
        std::printf("MISSED: %lld owned windows and %lld others reported, %lld owned expected\n",
                    static_cast<long long>(batchWindows), static_cast<long long>(singleWindows),
                    static_cast<long long>(expectedWindows));
        met = false;
    }
    pipeline.reset();
    return met;
}

// The microphone segments a pipeline handed on, in time order, as one text.
struct HeardText {
    std::vector<std::pair<double, QString>> segments;
    QString text() {
        std::stable_sort(segments.begin(), segments.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        QStringList texts;
        for (const auto& [start, text] : segments)
            texts.append(text);
        return texts.join(u' ');
    }
};

// The reader's meeting fed at real pace through a pipeline over
// `transcriber` (with its analysers when it has them); the microphone's text.
std::optional<QString> liveMicrophoneText(QCoreApplication& app, const meeting_bench::TwoTrackRecording& recording,
                                          MeetingChunkTranscriber& transcriber) {
    QTemporaryDir spoolRoot;
    FakeTemporaryFolders folders(spoolRoot.path());
    std::shared_ptr<ChunkedTranscriptionPipeline> pipeline = ChunkedTranscriptionPipeline::create(
        {transcriber, SystemClock::shared(), QtTimerSource::shared(), LinuxFileOps::shared(), folders}, kChunkSeconds);
    HeardText heard;
    pipeline->onSegmentTranscribed = [&heard](const ChunkedTranscriptResult& result) {
        if (result.source.isMe())
            heard.segments.emplace_back(result.startTime, result.text);
        return true;
    };
    runTask(pipeline->prepareAppleSpeechAnalyzers(true), std::chrono::minutes(5));
    pipeline->start();
    Observed observed;
    const bool stopped = feedAtRealPace(app, recording, *pipeline, observed);
    pipeline.reset();
    if (!stopped)
        return std::nullopt;
    return heard.text();
}

// The track in the pipeline's 30-s windows, each transcribed on its own.
std::optional<QString> windowedMicrophoneText(const QString& path, MeetingChunkTranscriber& transcriber) {
    meeting_bench::WavSampleReader reader(path);
    if (!reader.isOpen())
        return std::nullopt;
    QStringList texts;
    std::vector<float> window;
    for (reader.read(window, std::size_t(kSamplesPerChunk)); !window.empty();
         reader.read(window, std::size_t(kSamplesPerChunk))) {
        const MeetingChunkTranscriptionOutcome outcome =
            runTask(transcriber.transcribeChunk(window), std::chrono::minutes(10));
        if (outcome.kind == MeetingChunkTranscriptionOutcome::Kind::failed)
            return std::nullopt;
        texts.append(outcome.text.value_or(QString()));
    }
    return texts.join(u' ');
}

// The microphone side's word error rates, the meeting's paths beside the
// file run and the library's program; true when the live text is as
// accurate as the file run.
bool runMicrophoneAccuracy(QCoreApplication& app, double seconds, MeetingAppState& meetingState,
                           VirevidState& state, AppleSpeechTranscriberEngine& engine) {
    std::printf("\nthe microphone side's accuracy:\n");
    QTemporaryDir temp;
    const std::optional<meeting_bench::HumanReaderMeeting> meeting =
        meeting_bench::buildHumanReaderMeeting(temp.path(), seconds);
    if (!meeting) {
        std::printf("MISSED: the reader's recordings (pocketsphinx-testdata) or sox are missing\n");
        return false;
    }
    const meeting_bench::TwoTrackRecording& recording = meeting->recording;
    std::printf("a human reader, %d pass(es), %.1f s, %lld words; the system side silent\n", meeting->passes,
                double(recording.samples) / meeting_bench::kRate, static_cast<long long>(meeting->words.size()));

    const auto rate = [&](const std::optional<QString>& text) {
        return text ? meeting_bench::wordErrorRate(meeting->words, meeting_bench::comparedWords(*text)) : 1.0;
    };
    const std::optional<QString> reference = meeting_bench::referenceProgramText(meeting->microphone16BitPath);
    std::optional<QString> file;
    try {
        file = runTask(engine.transcribeFile(recording.microphonePath, u"en_US"_s, QUuid::createUuid(), false),
                       std::chrono::hours(1))
                   .text;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "file run failed: %s\n", error.what());
    }
    MeetingAppStateChunkTranscriber withAnalyzers(meetingState);
    withAnalyzers.attachState(state);
    const std::optional<QString> live = liveMicrophoneText(app, recording, withAnalyzers);
    // The windows as the pipeline cuts them, each through the program's
    // window transcriber: what a track that went by windows would say.
    MeetingAppStateChunkTranscriber windowsOnly(meetingState);
    const std::optional<QString> windows = windowedMicrophoneText(recording.microphonePath, windowsOnly);

    std::printf("%-52s %10s\n", "word error rate of mic.wav", "WER");
    std::printf("%-52s %10.3f%s\n", "the library's pocketsphinx_continuous (16-bit copy)", rate(reference),
                reference ? "" : "  (did not run)");
    std::printf("%-52s %10.3f\n", "the engine's file run", rate(file));
    std::printf("%-52s %10.3f\n", "the meeting, continuous analysers (live text)", rate(live));
    std::printf("%-52s %10.3f\n", "the meeting, 30-second windows", rate(windows));
    if (live)
        std::printf("live text: %s\n", qPrintable(*live));
    return file && reportTimed("live text WER less the file run's", rate(live) - rate(file), "", 0.02);
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication app(argc, argv);
    const double minutes = minutesToRun(argc, argv);
    const double meetingSeconds = minutes * 60;

    const Runs runs = runsToDo(argc, argv);
    QTemporaryDir temp;
    std::optional<meeting_bench::TwoTrackRecording> recording;
    if (runs != Runs::accuracy) {
        QElapsedTimer made;
        made.start();
        recording = meeting_bench::TwoTrackMeetingBuilder(temp.path()).build(meetingSeconds);
        if (!recording) {
            std::fprintf(stderr, "espeak-ng or sox is missing or failed\n");
            return 1;
        }
        std::printf("meeting: %.1f min, %d remote turns (%d echoed on the microphone), %d local turns; made in %.1f s\n",
                    minutes, recording->remoteTurns, recording->echoedTurns, recording->localTurns,
                    double(made.nsecsElapsed()) / 1e9);
    }

    // The program's state with the system speech backend active in English
    // and its model ready, as after start-up.
    StateHarness harness;
    PocketSphinxSystemSpeech speech(harness);
    if (!PocketSphinxSystemSpeech::englishModelAvailable()) {
        std::fprintf(stderr, "the package pocketsphinx-en-us is not installed\n");
        return 1;
    }
    VirevidStateServices services = harness.services();
    services.appleSpeechCapabilityService = speech.service;
    services.appleSpeechEngine = speech.engine;
    auto state = std::make_unique<VirevidState>(services, true);
    state->setActiveBackend(u"appleSpeechTranscriber"_s);
    state->setSelectedLanguageCode(u"en"_s);
    if (!speech.publishEnglishReady(*state)) {
        std::fprintf(stderr, "the English model is not ready\n");
        return 1;
    }
    runTask(prewarm(*speech.engine), std::chrono::minutes(5));
    VirevidMeetingAppState meetingState(*state);
    MeetingAppStateChunkTranscriber program(meetingState);

    bool met = true;
    // The windows of the first run: the program's window transcriber
    // without its analysers, as for any other backend.
    const auto runThroughWindows = [&]() -> bool {
        Observed observed;
        TimedChunkTranscriber timed(program, observed);
        // The spool in the benchmark's own folder, not the user's.
        QTemporaryDir spoolRoot;
        FakeTemporaryFolders folders(spoolRoot.path());
        std::shared_ptr<ChunkedTranscriptionPipeline> pipeline = ChunkedTranscriptionPipeline::create(
            {timed, SystemClock::shared(), QtTimerSource::shared(), LinuxFileOps::shared(), folders}, kChunkSeconds);
        pipeline->onSegmentTranscribed = [&observed](const ChunkedTranscriptResult&) {
            ++observed.segments;
            return true;
        };
        pipeline->onWindowProcessed = [&observed](const ChunkedTranscriptionWindowResult& result) {
            using Terminal = MeetingSessionJournal::LiveTranscriptionWindow::Terminal;
            ++observed.windowsReported;
            observed.windowsFailed += result.terminal == Terminal::failed ? 1 : 0;
            observed.windowsEmpty += result.terminal == Terminal::empty ? 1 : 0;
            const double resident = residentMiB();
            if (!observed.residentAtFirstWindow)
                observed.residentAtFirstWindow = resident;
            observed.mostResidentAfter = std::max(observed.mostResidentAfter, resident);
        };
        runTask(pipeline->prepareAppleSpeechAnalyzers(true));
        pipeline->start();

        // The resident size between windows too: a window's own peak counts.
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, &app, [&observed] {
            if (observed.residentAtFirstWindow)
                observed.mostResidentAfter = std::max(observed.mostResidentAfter, residentMiB());
        });
        sampler.start(500);

        const double cpuAtStart = processCpuSeconds();
        const bool stopped = feedAtRealPace(app, *recording, *pipeline, observed);
        const double runCpuSeconds = processCpuSeconds() - cpuAtStart;
        sampler.stop();
        // The ratio compares two stretches of time; a machine loaded in one
        // and not the other moves it, so each side's load is printed with it.
        const std::string loadAfterWindows = bench::loadNow();
        if (!stopped) {
            std::fprintf(stderr, "the pipeline did not stop\n");
            return false;
        }
        const double stopSeconds = observed.stoppedAt - observed.lastSampleAt;
        const double residentGrowth = observed.residentAtFirstWindow
                                          ? observed.mostResidentAfter - *observed.residentAtFirstWindow
                                          : 0;

        // The yardstick: the same engine over both whole tracks, now.
        const double cpuBeforeFiles = processCpuSeconds();
        const double systemFile = fileRunSeconds(*speech.engine, recording->systemPath);
        const double microphoneFile = fileRunSeconds(*speech.engine, recording->microphonePath);
        const double fileCpuSeconds = processCpuSeconds() - cpuBeforeFiles;
        const double fileSeconds = systemFile + microphoneFile;
        const std::string loadAfterFiles = bench::loadNow();

        std::printf("windows: %lld reported (%lld empty, %lld failed), %lld segments kept\n",
                    static_cast<long long>(observed.windowsReported), static_cast<long long>(observed.windowsEmpty),
                    static_cast<long long>(observed.windowsFailed), static_cast<long long>(observed.segments));
        std::printf("window recognition %.1f s; file runs %.1f s (system %.1f s, microphone %.1f s)\n",
                    observed.windowSeconds, fileSeconds, systemFile, microphoneFile);
        std::printf("CPU time: the meeting's run %.1f s, the file runs %.1f s\n", runCpuSeconds, fileCpuSeconds);
        // Wall time on a loaded machine also counts the waits for a CPU; the
        // goal reads the run's CPU time, and this stands beside it.
        std::printf("real-time factor in wall time (window time / meeting length): %.3f x (%s)\n",
                    observed.windowSeconds / meetingSeconds, loadAfterWindows.c_str());
        std::printf("resident at the first window %.1f MiB, most after %.1f MiB\n",
                    observed.residentAtFirstWindow.value_or(0), observed.mostResidentAfter);
        std::printf("at the windows' end %s; at the file runs' end %s\n", loadAfterWindows.c_str(),
                    loadAfterFiles.c_str());
        bool windowsMet = fileSeconds > 0;
        windowsMet &= reportTimed("window time / file runs of both tracks",
                                  fileSeconds > 0 ? observed.windowSeconds / fileSeconds : 0, "x", kWindowToFileRatio);
        windowsMet &= reportTimed("CPU time of the meeting's run / file runs'",
                                  fileCpuSeconds > 0 ? runCpuSeconds / fileCpuSeconds : 0, "x", kWindowToFileRatio);
        windowsMet &= reportTimed("real-time factor (the run's CPU time / meeting length)",
                                  runCpuSeconds / meetingSeconds, "x", kRealTimeFactor);
        windowsMet &= reportTimed("most windows pending", double(observed.mostPending.load()), "", double(kMostPending));
        windowsMet &= reportTimed("windows pending at the last sample", double(observed.pendingAtLastSample), "",
                                  double(kMostPendingAtLastSample));
        windowsMet &= reportTimed("stop after the last sample", stopSeconds, "s", kStopSeconds);
        windowsMet &= report("failed windows", double(observed.windowsFailed), "", 0);
        windowsMet &= report("resident growth after the first window", residentGrowth, "MiB", kResidentGrowthMiB);
        const qint64 expectedWindows = 2 * ((recording->samples + kSamplesPerChunk - 1) / kSamplesPerChunk);
        if (observed.windowsReported != expectedWindows) {
            std::printf("MISSED: %lld windows reported, %lld expected\n", static_cast<long long>(observed.windowsReported),
                        static_cast<long long>(expectedWindows));
            windowsMet = false;
        }
        pipeline.reset();
        return windowsMet;
    };
    if (runs == Runs::windows || runs == Runs::all)
        met &= runThroughWindows();
    if (runs == Runs::analyzers || runs == Runs::all)
        met &= runThroughAnalyzers(app, *recording, program, *state);
    // Some two minutes of the reader: long enough for every kind of cut,
    // short enough to run at real pace twice. A smoke run reads one pass.
    if (runs == Runs::accuracy || runs == Runs::all)
        met &= runMicrophoneAccuracy(app, std::min(meetingSeconds, bench::sized(120.0, 1.0)), meetingState, *state,
                                     *speech.engine);
    state.reset();
    // The goals mix timed figures with counts of windows; a smoke run is
    // judged by finishing.
    return met ? 0 : 1;
}
