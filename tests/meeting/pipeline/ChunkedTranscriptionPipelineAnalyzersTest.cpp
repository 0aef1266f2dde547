// The live pipeline with continuous analysers, on a scripted window
// transcriber that opens, finishes and cancels analyser streams as told and
// reports an input failure per stream when told. The clock and its timers
// are fake, so the 30-second finalisation limit passes by advancing them.

#include "meeting/pipeline/ChunkedTranscriptionPipeline.h"

#include "core/OneShotResult.h"
#include "fakes/core/FakeClock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "meeting/pipeline/MeetingAudioChunkSpool.h"
#include "meeting/pipeline/MeetingChunkTranscriber.h"
#include "platform/speech/AnalyzerInputStream.h"
#include "platform/tempdir/PrivateTemporaryFolders.h"
#include "recognition/applespeech/AppleSpeechLiveSampleSink.h"
#include "recognition/applespeech/AppleSpeechMeetingLiveInputStatus.h"
#include "recognition/applespeech/AppleSpeechTranscriptionError.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace chunked_pipeline_analyzers_test {

using Terminal = MeetingSessionJournal::LiveTranscriptionWindow::Terminal;
constexpr int kRate = 16000;
constexpr MeetingAudioStream kSystem = MeetingAudioStream::system;
constexpr MeetingAudioStream kMicrophone = MeetingAudioStream::microphone;

// The analysers as the test scripts them. Streams open in the order they
// are asked for (system first, then the microphone).
class ScriptedAnalyzerTranscriber final : public MeetingChunkTranscriber {
public:
    // `slow` waits as a hung one does, but answers true when released.
    enum class Finish { ok, refused, hang, slow };

    bool available = true;
    // Whether the n-th open succeeds; true once they run out.
    std::deque<bool> opens;
    // How each stream's finalisation ends, by the order the streams opened.
    std::vector<Finish> finishes;
    std::vector<AnalyzerSegmentHandler> handlers;
    std::vector<AppleSpeechMeetingStreamHandle> handles;
    std::vector<qint64> fed;
    std::vector<QUuid> finished;
    std::vector<QUuid> cancelled;
    std::vector<std::vector<float>> heard;
    // Input failures by generation; the stalled-decoder test records them
    // through the engine's own status object instead.
    QHash<QUuid, QString> failures;
    AppleSpeechMeetingLiveInputStatus* status = nullptr;
    // How far each stream's analyser has read into its input, by the order
    // the streams opened; none (unknown) once they run out.
    std::vector<std::optional<qint64>> progress;
    // A sample handler of the test's own for the n-th stream, in place of
    // the counting one.
    std::function<AppleSpeechMeetingStreamHandle::SampleHandler(std::size_t)> sampleHandlerFor;

    bool isAvailable() const override { return available; }

    QCoro::Task<MeetingChunkTranscriptionOutcome> transcribeChunk(std::vector<float> samples) override {
        heard.push_back(std::move(samples));
        // A copy: `co_return member;` would move the member out on GCC 12.
        MeetingChunkTranscriptionOutcome answer = outcome;
        co_return answer;
    }

    QCoro::Task<std::optional<AppleSpeechMeetingStreamHandle>> startMeetingAppleSpeechStream(
        AnalyzerSegmentHandler onSegment) override {
        bool opened = true;
        if (!opens.empty()) {
            opened = opens.front();
            opens.pop_front();
        }
        if (!opened)
            co_return std::nullopt;
        const std::size_t index = handles.size();
        fed.push_back(0);
        AppleSpeechMeetingStreamHandle handle{QUuid::createUuid(), {}};
        if (sampleHandlerFor)
            handle.sampleHandler = sampleHandlerFor(index);
        else
            handle.sampleHandler = [this, index](std::span<const float> samples) { fed[index] += qint64(samples.size()); };
        handlers.push_back(std::move(onSegment));
        handles.push_back(handle);
        co_return handle;
    }

    QCoro::Task<bool> finishMeetingAppleSpeechStream(AppleSpeechMeetingStreamHandle handle) override {
        finished.push_back(handle.generation);
        const Finish finish = finishOf(handle.generation);
        if (finish == Finish::hang || finish == Finish::slow) {
            auto release = std::make_shared<OneShotResult<void>>();
            m_hanging.push_back(release);
            QObject anchor;
            co_await release->wait(anchor);
        }
        co_return finish == Finish::ok || finish == Finish::slow;
    }

    QCoro::Task<> cancelMeetingLiveSession(AppleSpeechMeetingStreamHandle handle) override {
        cancelled.push_back(handle.generation);
        co_return;
    }

    std::optional<QString> meetingLiveInputFailure(const AppleSpeechMeetingStreamHandle& handle) const override {
        if (status)
            return status->failure(handle.generation);
        const auto found = failures.constFind(handle.generation);
        return found == failures.cend() ? std::nullopt : std::optional<QString>(*found);
    }
    std::optional<qint64> meetingLiveInputHeardSamples(const AppleSpeechMeetingStreamHandle& handle) const override {
        return status ? status->heardSamples(handle.generation) : std::nullopt;
    }

    std::optional<qint64> meetingLiveInputProgress(const AppleSpeechMeetingStreamHandle& handle) const override {
        for (std::size_t i = 0; i < handles.size() && i < progress.size(); ++i) {
            if (handles[i].generation == handle.generation)
                return progress[i];
        }
        return std::nullopt;
    }

    // A finished sentence of the n-th stream, as the state hands it over.
    void say(std::size_t stream, const QString& text, double start, double end) { handlers.at(stream)(text, start, end); }

    // A hung finaliser answers at last, so that its frame ends.
    void releaseHanging() {
        for (const std::shared_ptr<OneShotResult<void>>& hanging : m_hanging)
            hanging->resolve();
        m_hanging.clear();
    }

    MeetingChunkTranscriptionOutcome outcome = MeetingChunkTranscriptionOutcome::completed(u"window words"_s, std::nullopt);

private:
    Finish finishOf(const QUuid& generation) const {
        for (std::size_t i = 0; i < handles.size(); ++i) {
            if (handles[i].generation == generation)
                return i < finishes.size() ? finishes[i] : Finish::ok;
        }
        return Finish::refused;
    }

    std::vector<std::shared_ptr<OneShotResult<void>>> m_hanging;
};

struct Delivered {
    MeetingAudioStream stream = kSystem;
    double start = 0;
    double end = 0;
    QString text;
    bool live = false;
};

struct AnalyzerRig {
    TempDir home;
    FakeClock clock;
    FaultInjectingFileOps files;
    PrivateTemporaryFolders folders{files, home.file(u"cache/tmp"_s)};
    ScriptedAnalyzerTranscriber transcriber;
    std::shared_ptr<ChunkedTranscriptionPipeline> pipeline;
    std::vector<Delivered> segments;
    std::vector<ChunkedTranscriptionWindowResult> windows;
    std::vector<QList<ChunkedTranscriptionWindowResult>> batches;
    // Answers of the segment handler, in turn; true once they run out.
    std::deque<bool> accepts;
    const double interval;

    explicit AnalyzerRig(double windowSeconds) : interval(windowSeconds) {
        pipeline = ChunkedTranscriptionPipeline::create({transcriber, clock, clock, files, folders}, windowSeconds);
        pipeline->onSegmentTranscribed = [this](const ChunkedTranscriptResult& result) {
            segments.push_back({result.source.isMe() ? kMicrophone : kSystem, result.startTime, result.endTime,
                                result.text, result.isContinuousLiveSegment});
            if (accepts.empty())
                return true;
            const bool accepted = accepts.front();
            accepts.pop_front();
            return accepted;
        };
        pipeline->onWindowProcessed = [this](const ChunkedTranscriptionWindowResult& result) {
            windows.push_back(result);
        };
    }

    void useBatches() {
        pipeline->onWindowsProcessed = [this](const QList<ChunkedTranscriptionWindowResult>& results) {
            batches.push_back(results);
        };
    }

    void feed(MeetingAudioStream stream, double seconds, std::size_t buffer = 16000) {
        auto left = qint64(std::llround(seconds * kRate));
        while (left > 0) {
            const auto count = std::min<qint64>(left, qint64(buffer));
            pipeline->appendSamples(stream, std::vector<float>(std::size_t(count), 0.25f));
            left -= count;
        }
    }

    // Lets the drain timer run until `done` holds.
    bool tickUntil(const std::function<bool()>& done) {
        return spinUntil([&] {
            if (done())
                return true;
            clock.advance(std::min(interval, 1.0));
            return done();
        });
    }

    bool tickUntilOwned(std::size_t count) {
        return tickUntil([&] { return pipeline->appleSpeechWindows().size() >= count; });
    }

    // Both analysers prepared and started, each fed `seconds` and owning its
    // windows of them.
    bool startBothSidesFor(double seconds) {
        runTask(pipeline->prepareAppleSpeechAnalyzers(true));
        pipeline->start();
        feed(kSystem, seconds);
        feed(kMicrophone, seconds);
        return tickUntilOwned(4);
    }

    // Runs the fake clock on in small steps until `done` holds.
    bool advanceUntil(const std::function<bool()>& done) {
        return spinUntil([&] {
            if (!done())
                clock.advance(0.05);
            return done();
        });
    }

    // Stops, advancing time so that waits on the fake timers end.
    void stop(double step = 0.05) {
        RunningTask<bool> stopping(stopped(pipeline));
        ASSERT_TRUE(spinUntil([&] {
            if (!stopping.done())
                clock.advance(step);
            return stopping.done();
        }));
    }

    static QCoro::Task<bool> stopped(std::shared_ptr<ChunkedTranscriptionPipeline> pipeline) {
        co_await pipeline->stop(std::nullopt);
        co_return true;
    }

    std::vector<std::pair<qint64, Terminal>> reported(MeetingAudioStream stream) const {
        std::vector<std::pair<qint64, Terminal>> found;
        for (const ChunkedTranscriptionWindowResult& result : windows) {
            if (result.stream == stream)
                found.emplace_back(result.window.startSample, result.terminal);
        }
        return found;
    }
};

QString logText(const LogCapture& log) {
    return log.lines().join(u'\n');
}

} // namespace chunked_pipeline_analyzers_test

using namespace chunked_pipeline_analyzers_test;

TEST(ChunkedTranscriptionPipelineAnalyzers, coveredPrefixSamplesCountsWhatTheLiveTextCovers) {
    struct Case {
        qint64 start;
        qint64 count;
        int rate;
        std::optional<double> coverageEnd;
        qint64 expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {0, 480000, 16000, 30.5, 480000},
        {0, 480000, 16000, -1.0, 0},
        {0, 480000, 16000, std::nullopt, 0},
        {1440000, 480000, 16000, 92.0, 32000},
        // Not later than the window start.
        {1440000, 480000, 16000, 90.0, 0},
        {0, 480000, 0, 10.0, 0},
        {0, 0, 16000, 10.0, 0},
        {0, 480000, 16000, std::numeric_limits<double>::quiet_NaN(), 0},
        {0, 480000, 16000, inf, 0},
        // 2.5 samples: halves away from zero.
        {0, 10, 2, 1.25, 3},
        {0, 10, 2, 1.0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ' ' << c.count << ' ' << c.rate << ' '
                                        << (c.coverageEnd ? *c.coverageEnd : -999.0));
        EXPECT_EQ(ChunkedTranscriptionPipeline::coveredPrefixSamples(c.start, c.count, c.rate, c.coverageEnd),
                  c.expected);
    }
}

TEST(ChunkedTranscriptionPipelineAnalyzers, ownedWindowsAreNeverReadAndReportedOnceAtStopAfterTheLastSentence) {
    AnalyzerRig rig(1.0);
    rig.useBatches();
    LogCapture log;
    // Heard before the start: the analysers' clocks run ahead by it, the
    // archive lead is 0 for both tracks.
    runTask(rig.pipeline->prepareAppleSpeechAnalyzers(true));
    EXPECT_TRUE(log.contains(u"[ChunkedPipeline] Apple Speech continuous analyzers prepared"_s));
    ASSERT_EQ(rig.transcriber.handles.size(), 2u);
    rig.feed(kSystem, 0.5);
    rig.feed(kMicrophone, 0.25);
    rig.pipeline->start();
    EXPECT_EQ(rig.pipeline->archiveLeadSamples(),
              (QHash<MeetingAudioStream, qint64>{{kSystem, 0}, {kMicrophone, 0}}));
    EXPECT_TRUE(log.contains(u"[ChunkedPipeline] Archive lead system=0 mic=0 samples @16000 Hz (Apple Speech: live "
                             u"segments already on the files' clocks; spool dropped system=8000 mic=4000)"_s))
        << logText(log).toStdString();
    EXPECT_DOUBLE_EQ(rig.pipeline->timelineLeadSeconds(kSystem), 0.5);
    EXPECT_DOUBLE_EQ(rig.pipeline->timelineLeadSeconds(kMicrophone), 0.25);

    rig.feed(kSystem, 2.0);
    rig.feed(kMicrophone, 2.5);
    ASSERT_TRUE(rig.tickUntilOwned(4));
    EXPECT_EQ(rig.transcriber.fed, (std::vector<qint64>{8000 + 32000, 4000 + 40000}));
    // Sentences on the analysers' clocks, passed on as they are; one without
    // letters never reaches the coordinator.
    rig.transcriber.say(0, u"  Hello from the far side.\n"_s, 0.6, 1.4);
    rig.transcriber.say(1, u"...  "_s, 0.3, 0.5);
    rig.transcriber.say(1, u"And hello back."_s, 0.3, 1.2);
    ASSERT_EQ(rig.segments.size(), 2u);
    EXPECT_EQ(rig.segments[0].text, u"Hello from the far side."_s);
    EXPECT_TRUE(rig.segments[0].live);
    EXPECT_DOUBLE_EQ(rig.segments[0].start, 0.6);
    EXPECT_DOUBLE_EQ(rig.segments[0].end, 1.4);
    EXPECT_EQ(rig.segments[1].stream, kMicrophone);
    EXPECT_TRUE(rig.windows.empty());
    EXPECT_TRUE(rig.batches.empty());

    rig.stop();
    EXPECT_TRUE(rig.transcriber.heard.empty());
    EXPECT_TRUE(rig.windows.empty());
    ASSERT_EQ(rig.batches.size(), 1u);
    // In processing order; the stop flushed the microphone's half window.
    // Live text covers the system's first window (0.6-1.4 s on the
    // analyser's clock is 0.1-0.9 s on the spool's) and the microphone's
    // first (0.05-0.95 s), nothing later.
    const QList<ChunkedTranscriptionWindowResult> expected{
        {kSystem, {0, 16000}, kRate, Terminal::speech},     {kMicrophone, {0, 16000}, kRate, Terminal::speech},
        {kSystem, {16000, 16000}, kRate, Terminal::empty},  {kMicrophone, {16000, 16000}, kRate, Terminal::empty},
        {kMicrophone, {32000, 8000}, kRate, Terminal::empty},
    };
    EXPECT_EQ(rig.batches[0], expected);
    EXPECT_EQ(rig.transcriber.finished,
              (std::vector<QUuid>{rig.transcriber.handles[0].generation, rig.transcriber.handles[1].generation}));
    EXPECT_TRUE(log.contains(u"[ChunkedPipeline] Apple Speech continuous analyzers finalized (system=ok, mic=ok)"_s));
    EXPECT_FALSE(QFileInfo::exists(rig.pipeline->chunkSpool().rootDirectory()));

    // After finalisation nothing more is forwarded, and a late sentence is
    // ignored.
    rig.pipeline->appendSamples(kSystem, std::vector<float>(100, 0.1f));
    EXPECT_EQ(rig.transcriber.fed[0], 8000 + 32000);
    rig.transcriber.say(0, u"Too late."_s, 2.0, 2.4);
    EXPECT_EQ(rig.segments.size(), 2u);

    // A second stop finalises nothing again.
    LogCapture second;
    rig.stop();
    EXPECT_EQ(rig.batches.size(), 1u);
    EXPECT_EQ(rig.transcriber.finished.size(), 2u);
    EXPECT_FALSE(second.contains(u"[ChunkedPipeline] Apple Speech continuous analyzers finalized (system=ok, mic=ok)"_s));
    EXPECT_TRUE(second.contains(u"[ChunkedPipeline] Stopped"_s));
}

TEST(ChunkedTranscriptionPipelineAnalyzers, anotherBackendOpensNothingAndEveryWindowIsTranscribed) {
    AnalyzerRig rig(1.0);
    rig.transcriber.opens = {false};
    LogCapture log;
    runTask(rig.pipeline->prepareAppleSpeechAnalyzers(true));
    EXPECT_EQ(rig.transcriber.handles.size(), 0u);
    EXPECT_TRUE(log.lines().isEmpty()) << logText(log).toStdString();
    rig.feed(kSystem, 0.5);
    rig.pipeline->start();
    EXPECT_EQ(rig.pipeline->archiveLeadSamples().value(kSystem), 8000);
    EXPECT_TRUE(log.contains(u"[ChunkedPipeline] Archive lead system=8000 mic=0 samples @16000 Hz"_s));
    rig.feed(kSystem, 1.0);
    rig.stop();
    EXPECT_EQ(rig.reported(kSystem), (std::vector<std::pair<qint64, Terminal>>{{0, Terminal::speech}}));
    EXPECT_EQ(rig.transcriber.heard.size(), 1u);
    EXPECT_TRUE(rig.transcriber.finished.empty());
    EXPECT_FALSE(log.contains(u"finalized"_s));
}

// The microphone's analyser failing to open leaves none open: the system's
// session is cancelled, and both tracks go by windows from the start.
TEST(ChunkedTranscriptionPipelineAnalyzers, aMicrophoneAnalyzerThatFailsToOpenCancelsTheSystemOne) {
    AnalyzerRig rig(1.0);
    rig.transcriber.opens = {true, false};
    LogCapture log;
    runTask(rig.pipeline->prepareAppleSpeechAnalyzers(true));
    ASSERT_EQ(rig.transcriber.handles.size(), 1u);
    EXPECT_EQ(rig.transcriber.cancelled, std::vector<QUuid>{rig.transcriber.handles[0].generation});
    EXPECT_FALSE(rig.pipeline->hasAppleSpeechAnalyzer(kSystem));
    EXPECT_FALSE(rig.pipeline->hasAppleSpeechAnalyzer(kMicrophone));
    EXPECT_FALSE(log.contains(u"[ChunkedPipeline] Apple Speech continuous analyzers prepared"_s));

    rig.feed(kSystem, 0.25);
    rig.pipeline->start();
    EXPECT_EQ(rig.pipeline->archiveLeadSamples().value(kSystem), 4000);
    rig.feed(kSystem, 1.0);
    rig.feed(kMicrophone, 1.0);
    EXPECT_EQ(rig.transcriber.fed[0], 0);
    rig.stop();
    EXPECT_EQ(rig.transcriber.heard.size(), 2u);
    EXPECT_EQ(rig.windows.size(), 2u);
    EXPECT_TRUE(rig.transcriber.finished.empty());
}

// Lead 1.0 s, 30-second windows; the system analyser's last sentence ends at
// 93.0 s on its clock and the engine has reported a failure by the fourth
// window.
TEST(ChunkedTranscriptionPipelineAnalyzers, aFailedAnalyzerHandsItsTrackToWindowsFromItsOnset) {
    AnalyzerRig rig(30.0);
    LogCapture log;
    runTask(rig.pipeline->prepareAppleSpeechAnalyzers(false));
    ASSERT_EQ(rig.transcriber.handles.size(), 1u);
    rig.feed(kSystem, 1.0);
    rig.pipeline->start();
    EXPECT_DOUBLE_EQ(rig.pipeline->timelineLeadSeconds(kSystem), 1.0);

    rig.feed(kSystem, 90.0);
    // The microphone has no analyser: its windows are transcribed.
    rig.feed(kMicrophone, 30.0);
    ASSERT_TRUE(rig.tickUntilOwned(3));
    ASSERT_TRUE(rig.tickUntil([&] { return rig.windows.size() >= 1; }));
    EXPECT_EQ(rig.reported(kMicrophone), (std::vector<std::pair<qint64, Terminal>>{{0, Terminal::speech}}));
    rig.transcriber.say(0, u"Early remote words."_s, 10.0, 20.0);
    rig.transcriber.say(0, u"The last remote sentence."_s, 85.0, 93.0);
    EXPECT_EQ(rig.pipeline->liveCoveredThrough(kSystem), std::optional<double>(92.0));
    EXPECT_EQ(rig.pipeline->liveCoveredThrough(kMicrophone), std::nullopt);
    rig.transcriber.failures.insert(rig.transcriber.handles[0].generation, u"live_audio_backpressure_overflow"_s);

    rig.feed(kSystem, 30.0);
    const std::size_t heardBefore = rig.transcriber.heard.size();
    ASSERT_TRUE(rig.tickUntil([&] { return rig.reported(kSystem).size() == 1; }));
    EXPECT_TRUE(log.contains(u"[ChunkedPipeline] Apple Speech live input failed for system "
                             u"(live_audio_backpressure_overflow) — falling back to chunk transcription from 90.0s "
                             u"(window start 90.0s)"_s))
        << logText(log).toStdString();
    EXPECT_EQ(rig.pipeline->appleSpeechFailureOnset(kSystem), std::optional<double>(90.0));
    EXPECT_EQ(rig.pipeline->appleSpeechChunkHandoff(kSystem), std::optional<double>(93.0));
    EXPECT_EQ(rig.pipeline->appleSpeechHandoffPersistedThrough(kSystem), std::optional<double>(93.0));
    EXPECT_TRUE(log.contains(u"[ChunkedPipeline] Live text covers the first 2.0s of the system fallback window at "
                             u"sample 1440000 — transcribing only the remainder"_s));
    ASSERT_EQ(rig.transcriber.heard.size(), heardBefore + 1);
    EXPECT_EQ(rig.transcriber.heard.back().size(), std::size_t(480000 - 32000));
    const Delivered& fallback = rig.segments.back();
    EXPECT_FALSE(fallback.live);
    EXPECT_DOUBLE_EQ(fallback.start, 92.0);
    EXPECT_DOUBLE_EQ(fallback.end, 120.0);
    EXPECT_EQ(rig.reported(kSystem).back(), (std::pair<qint64, Terminal>{1440000, Terminal::speech}));
    // No more samples go to the failed analyser.
    const qint64 fed = rig.transcriber.fed[0];
    rig.feed(kSystem, 0.5);
    EXPECT_EQ(rig.transcriber.fed[0], fed);

    // Late sentences: past the persisted end by more than 0.05 s they belong
    // to the fallback.
    const std::size_t before = rig.segments.size();
    rig.transcriber.say(0, u"A late sentence."_s, 92.5, 93.2);
    EXPECT_EQ(rig.segments.size(), before);
    EXPECT_TRUE(log.contains(u"[ChunkedPipeline] Dropping late system live segment 92.5–93.2s — audio after 93.0s is "
                             u"owned by the chunk fallback"_s));
    rig.transcriber.say(0, u"Just in time."_s, 92.5, 93.04);
    ASSERT_EQ(rig.segments.size(), before + 1);
    EXPECT_TRUE(rig.segments.back().live);

    rig.stop();
    // The owned windows end at 30, 60 and 90 s: the onset 90.0 is not
    // earlier than any of them, so each is what its live text says.
    std::vector<std::pair<qint64, Terminal>> system = rig.reported(kSystem);
    ASSERT_EQ(system.size(), 5u);
    EXPECT_EQ(std::vector(system.begin() + 2, system.end()),
              (std::vector<std::pair<qint64, Terminal>>{{0, Terminal::speech}, {480000, Terminal::empty},
                                                        {960000, Terminal::speech}}));
    EXPECT_TRUE(log.contains(u"[ChunkedPipeline] Apple Speech continuous analyzers finalized (system=ok, mic=n/a)"_s));
}

// The live text before a hand-off seeds the track's de-duplication: the
// first fallback window's text loses the words that repeat it.
TEST(ChunkedTranscriptionPipelineAnalyzers, theFirstFallbackWindowDoesNotRepeatTheLastLiveText) {
    AnalyzerRig rig(1.0);
    runTask(rig.pipeline->prepareAppleSpeechAnalyzers(false));
    rig.pipeline->start();
    rig.feed(kSystem, 1.0);
    ASSERT_TRUE(rig.tickUntilOwned(1));
    rig.transcriber.say(0, u"we will ship the new build on friday"_s, 0.1, 0.4);
    rig.transcriber.failures.insert(rig.transcriber.handles[0].generation, u"live_audio_stream_terminated"_s);
    rig.transcriber.outcome =
        MeetingChunkTranscriptionOutcome::completed(u"ship the new build on friday and then rest"_s, std::nullopt);
    rig.feed(kSystem, 1.0);
    ASSERT_TRUE(rig.tickUntil([&] { return !rig.windows.empty(); }));
    ASSERT_EQ(rig.segments.size(), 2u);
    EXPECT_EQ(rig.segments[1].text, u"and then rest"_s);
    rig.stop();
}

// A refused sentence moves the onset to its own start: the analyser keeps
// its windows, but those ending after it are failed at finalisation.
TEST(ChunkedTranscriptionPipelineAnalyzers, aRefusedSentenceFailsTheOwnedWindowsEndingAfterItsStart) {
    AnalyzerRig rig(1.0);
    LogCapture log;
    runTask(rig.pipeline->prepareAppleSpeechAnalyzers(false));
    rig.pipeline->start();
    rig.feed(kSystem, 3.0);
    ASSERT_TRUE(rig.tickUntilOwned(3));
    rig.transcriber.say(0, u"Kept."_s, 0.2, 0.8);
    rig.accepts = {false};
    rig.transcriber.say(0, u"Refused."_s, 1.5, 1.9);
    EXPECT_EQ(rig.pipeline->appleSpeechFailureOnset(kSystem), std::optional<double>(1.5));
    // A later failure point does not move it on.
    rig.transcriber.say(0, u"Refused again."_s, 2.5, 2.9);
    rig.accepts = {false};
    rig.transcriber.say(0, u"And again."_s, 2.2, 2.4);
    EXPECT_EQ(rig.pipeline->appleSpeechFailureOnset(kSystem), std::optional<double>(1.5));
    rig.feed(kSystem, 1.0);
    ASSERT_TRUE(rig.tickUntilOwned(4));
    rig.stop();
    EXPECT_TRUE(rig.transcriber.heard.empty());
    EXPECT_EQ(rig.reported(kSystem), (std::vector<std::pair<qint64, Terminal>>{{0, Terminal::speech},
                                                                               {16000, Terminal::failed},
                                                                               {32000, Terminal::failed},
                                                                               {48000, Terminal::failed}}));
    EXPECT_TRUE(log.contains(u"[ChunkedPipeline] Apple Speech continuous analyzers finalized (system=ok, mic=n/a)"_s));
}

// The system's finaliser answers false, the microphone's never answers: the
// 30-second limit gives it up, cancels its session in the background and
// fails its windows past its live coverage.
TEST(ChunkedTranscriptionPipelineAnalyzers, aFinalizerThatRefusesOrHangsFailsItsOwnedWindows) {
    using Finish = ScriptedAnalyzerTranscriber::Finish;
    AnalyzerRig rig(1.0);
    rig.useBatches();
    rig.transcriber.finishes = {Finish::refused, Finish::hang};
    LogCapture log;
    ASSERT_TRUE(rig.startBothSidesFor(2.0));
    rig.transcriber.say(0, u"Remote words."_s, 0.1, 0.9);
    rig.transcriber.say(1, u"Local words."_s, 0.2, 1.4);

    RunningTask<bool> stopping(AnalyzerRig::stopped(rig.pipeline));
    // The stop's wait for the drain runs on the fake timers too.
    ASSERT_TRUE(rig.advanceUntil([&] { return rig.transcriber.finished.size() == 2; }));
    // The microphone's finaliser started at most one step before this.
    const double hungAt = rig.clock.monotonicSeconds();
    rig.clock.advance(29.9);
    // What the timers set off so far is handled; the limit has not come.
    QCoreApplication::processEvents();
    EXPECT_FALSE(stopping.done());
    EXPECT_FALSE(log.contains(u"timed out"_s));
    ASSERT_TRUE(rig.advanceUntil([&] { return stopping.done(); }));
    // The clock's seconds are sums of steps: 30 may read a rounding short.
    EXPECT_GE(rig.clock.monotonicSeconds() - hungAt, 30.0 - 1e-9);
    EXPECT_TRUE(log.contains(u"[ChunkedPipeline] Apple Speech finalization for mic timed out after 30s — cancelling the "
                             u"session; windows past 1.4s fall back to archived audio"_s))
        << logText(log).toStdString();
    EXPECT_TRUE(log.contains(u"[ChunkedPipeline] Apple Speech continuous analyzers finalized (system=failed, mic=failed)"_s));
    ASSERT_TRUE(spinUntil([&] { return rig.transcriber.cancelled.size() == 1; }));
    EXPECT_EQ(rig.transcriber.cancelled[0], rig.transcriber.handles[1].generation);
    ASSERT_EQ(rig.batches.size(), 1u);
    const QList<ChunkedTranscriptionWindowResult> expected{
        {kSystem, {0, 16000}, kRate, Terminal::failed},
        {kMicrophone, {0, 16000}, kRate, Terminal::speech},
        {kSystem, {16000, 16000}, kRate, Terminal::failed},
        {kMicrophone, {16000, 16000}, kRate, Terminal::failed},
    };
    EXPECT_EQ(rig.batches[0], expected);
    rig.transcriber.releaseHanging();
}

// A finaliser on a loaded machine still works through the audio it was
// given: while its analyser keeps reading further into its input, the stop
// waits for it past the 30-s limit and its answer stands (the windows would
// cost the same decoding again). One whose analyser reads nothing more is
// given up a whole limit after the stop began to wait for it.
TEST(ChunkedTranscriptionPipelineAnalyzers, aFinalizerStillReadingItsInputIsWaitedForPastTheLimit) {
    using Finish = ScriptedAnalyzerTranscriber::Finish;
    AnalyzerRig rig(1.0);
    rig.useBatches();
    rig.transcriber.finishes = {Finish::slow, Finish::slow};
    rig.transcriber.progress = {0, 0};
    LogCapture log;
    ASSERT_TRUE(rig.startBothSidesFor(2.0));
    rig.transcriber.say(0, u"Remote words."_s, 0.1, 1.9);
    rig.transcriber.say(1, u"Local words."_s, 0.2, 1.8);

    RunningTask<bool> stopping(AnalyzerRig::stopped(rig.pipeline));
    ASSERT_TRUE(rig.advanceUntil([&] { return !rig.transcriber.finished.empty(); }));
    // The system's analyser reads on for 80 s, a little every 10 s.
    const double systemFrom = rig.clock.monotonicSeconds();
    while (rig.clock.monotonicSeconds() - systemFrom < 80) {
        *rig.transcriber.progress[0] += 1;
        rig.clock.advance(10);
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(stopping.done());
    EXPECT_FALSE(log.contains(u"timed out"_s)) << logText(log).toStdString();
    EXPECT_EQ(rig.transcriber.finished.size(), 1u);
    rig.transcriber.releaseHanging();

    // The microphone's reads nothing more from here.
    ASSERT_TRUE(rig.advanceUntil([&] { return rig.transcriber.finished.size() == 2; }));
    const double microphoneFrom = rig.clock.monotonicSeconds();
    rig.clock.advance(29.9);
    QCoreApplication::processEvents();
    EXPECT_FALSE(stopping.done());
    ASSERT_TRUE(rig.advanceUntil([&] { return stopping.done(); }));
    EXPECT_GE(rig.clock.monotonicSeconds() - microphoneFrom, 30.0);
    EXPECT_TRUE(log.contains(u"[ChunkedPipeline] Apple Speech finalization for mic timed out after 30s — cancelling the "
                             u"session; windows past 1.8s fall back to archived audio"_s))
        << logText(log).toStdString();
    EXPECT_FALSE(log.contains(u"finalization for system timed out"_s));
    EXPECT_TRUE(log.contains(u"[ChunkedPipeline] Apple Speech continuous analyzers finalized (system=ok, mic=failed)"_s));
    ASSERT_EQ(rig.batches.size(), 1u);
    const QList<ChunkedTranscriptionWindowResult> expected{
        {kSystem, {0, 16000}, kRate, Terminal::speech},
        {kMicrophone, {0, 16000}, kRate, Terminal::speech},
        {kSystem, {16000, 16000}, kRate, Terminal::speech},
        {kMicrophone, {16000, 16000}, kRate, Terminal::failed},
    };
    EXPECT_EQ(rig.batches[0], expected);
    rig.transcriber.releaseHanging();
}

TEST(ChunkedTranscriptionPipelineAnalyzers, aHungFinalizerWithoutLiveTextFailsEveryOwnedWindow) {
    using Finish = ScriptedAnalyzerTranscriber::Finish;
    AnalyzerRig rig(1.0);
    rig.transcriber.finishes = {Finish::hang};
    LogCapture log;
    runTask(rig.pipeline->prepareAppleSpeechAnalyzers(false));
    rig.pipeline->start();
    rig.feed(kSystem, 2.0);
    ASSERT_TRUE(rig.tickUntilOwned(2));
    rig.stop(1.0);
    EXPECT_TRUE(log.contains(u"[ChunkedPipeline] Apple Speech finalization for system timed out after 30s — cancelling "
                             u"the session; windows past 0.0s fall back to archived audio"_s));
    EXPECT_EQ(rig.reported(kSystem),
              (std::vector<std::pair<qint64, Terminal>>{{0, Terminal::failed}, {16000, Terminal::failed}}));
    rig.transcriber.releaseHanging();
}

TEST(ChunkedTranscriptionPipelineAnalyzers, finalizationWithoutTheAppStateReportsAndPrintsNothing) {
    AnalyzerRig rig(1.0);
    runTask(rig.pipeline->prepareAppleSpeechAnalyzers(true));
    rig.pipeline->start();
    rig.feed(kSystem, 1.0);
    ASSERT_TRUE(rig.tickUntilOwned(1));
    rig.transcriber.available = false;
    LogCapture log;
    rig.stop();
    EXPECT_TRUE(rig.windows.empty());
    EXPECT_TRUE(rig.transcriber.finished.empty());
    EXPECT_FALSE(log.contains(u"finalized"_s));
    EXPECT_TRUE(log.contains(u"[ChunkedPipeline] Stopped"_s));
}

// The engine's own bounded input, fed the capture's 10-ms buffers: a
// decoder that stops reading lets 400 blocks of 0.1 s wait, 40 s of audio,
// and the next records the overflow with what the analyser took. The track
// goes on by windows from where that audio ends, so the first fallback
// window is heard from 40 s on; the analyser's sentences for the audio it
// took still count, one that runs into the windows' audio does not; and
// since the analyser finishes what it took, no window of the track fails.
TEST(ChunkedTranscriptionPipelineAnalyzers, aDecoderThatFallsBehindHandsItsTrackOverWhereItsAudioEnds) {
    AnalyzerRig rig(15.0);
    AppleSpeechMeetingLiveInputStatus status;
    rig.transcriber.status = &status;
    std::vector<std::shared_ptr<AnalyzerInputStream>> inputs;
    rig.transcriber.sampleHandlerFor = [&](std::size_t index) -> AppleSpeechMeetingStreamHandle::SampleHandler {
        // Nobody reads this stream: the decoder has stalled.
        auto input = std::make_shared<AnalyzerInputStream>(AppleSpeechLiveSampleSink::kInputLimit);
        inputs.push_back(input);
        auto sink = std::make_shared<AppleSpeechLiveSampleSink>(
            SpeechAudioFormat{}, input, [&status, &rig, index](const QString& code, qint64 heard) {
                status.recordFailure(code, rig.transcriber.handles.at(index).generation, heard);
            });
        return [sink](std::span<const float> samples) { sink->append(samples); };
    };
    LogCapture log;
    runTask(rig.pipeline->prepareAppleSpeechAnalyzers(false));
    rig.pipeline->start();
    constexpr std::size_t kCaptureBuffer = 160;
    rig.feed(kSystem, 15.0, kCaptureBuffer);
    ASSERT_TRUE(rig.tickUntilOwned(1));
    rig.transcriber.say(0, u"Words heard in time."_s, 3.0, 6.0);
    rig.feed(kSystem, 15.0, kCaptureBuffer);
    ASSERT_TRUE(rig.tickUntilOwned(2));
    EXPECT_FALSE(status.failure(rig.transcriber.handles[0].generation));
    rig.feed(kSystem, 30.0, kCaptureBuffer);
    EXPECT_EQ(inputs[0]->pendingCount(), AppleSpeechLiveSampleSink::kInputLimit);
    EXPECT_EQ(status.failure(rig.transcriber.handles[0].generation),
              std::optional<QString>(AppleSpeechTranscriptionError::kLiveAudioBackpressureOverflow.toString()));
    EXPECT_EQ(status.heardSamples(rig.transcriber.handles[0].generation), std::optional<qint64>(40 * kRate));

    ASSERT_TRUE(rig.tickUntil([&] { return rig.windows.size() >= 2; })) << logText(log).toStdString();
    EXPECT_TRUE(log.contains(u"[ChunkedPipeline] Apple Speech live input failed for system "
                             u"(live_audio_backpressure_overflow) — falling back to chunk transcription from 40.0s "
                             u"(window start 30.0s)"_s))
        << logText(log).toStdString();
    // The window from 30 s is heard from 40 s on, the next one whole.
    ASSERT_EQ(rig.transcriber.heard.size(), 2u);
    EXPECT_EQ(rig.transcriber.heard[0].size(), std::size_t(5 * kRate));
    EXPECT_EQ(rig.transcriber.heard[1].size(), std::size_t(15 * kRate));
    EXPECT_DOUBLE_EQ(rig.segments[1].start, 40.0);
    EXPECT_FALSE(rig.pipeline->appleSpeechFailureOnset(kSystem));

    // The analyser goes on with what it took: a sentence of that audio
    // counts, one that runs past its end is the windows' affair.
    rig.transcriber.say(0, u"A late sentence of the analyser."_s, 36.0, 39.9);
    rig.transcriber.say(0, u"One across the hand-off."_s, 39.0, 41.0);
    ASSERT_EQ(rig.segments.size(), 4u);
    EXPECT_EQ(rig.segments[3].text, u"A late sentence of the analyser."_s);
    EXPECT_TRUE(log.contains(u"[ChunkedPipeline] Dropping late system live segment 39.0–41.0s — audio after 40.0s is "
                             u"owned by the chunk fallback"_s));

    rig.stop();
    EXPECT_TRUE(log.contains(u"[ChunkedPipeline] Apple Speech continuous analyzers finalized (system=ok, mic=n/a)"_s));
    // Nothing of the track failed: the owned windows were all heard.
    const std::vector<std::pair<qint64, Terminal>> system = rig.reported(kSystem);
    ASSERT_EQ(system.size(), 4u);
    EXPECT_EQ(std::count_if(system.begin(), system.end(), [](const auto& w) { return w.second == Terminal::failed; }),
              0);
    EXPECT_EQ(system[2], (std::pair<qint64, Terminal>{0, Terminal::speech}));
    EXPECT_EQ(system[3], (std::pair<qint64, Terminal>{15 * kRate, Terminal::empty}));
}

// The analyser's audio ends a little before the window where its failure
// is seen (the short block it was gathering is lost with the overflow):
// that stretch lies in windows it owned, deleted unread, so those windows
// are reported failed for the track's tail to be transcribed at the stop.
TEST(ChunkedTranscriptionPipelineAnalyzers, audioOfAnOwnedWindowTheAnalyserNeverTookFailsThatWindow) {
    AnalyzerRig rig(10.0);
    AppleSpeechMeetingLiveInputStatus status;
    rig.transcriber.status = &status;
    LogCapture log;
    runTask(rig.pipeline->prepareAppleSpeechAnalyzers(false));
    rig.pipeline->start();
    rig.feed(kSystem, 10.0);
    ASSERT_TRUE(rig.tickUntilOwned(1));
    rig.feed(kSystem, 10.0);
    ASSERT_TRUE(rig.tickUntilOwned(2));
    status.recordFailure(AppleSpeechTranscriptionError::kLiveAudioBackpressureOverflow.toString(),
                         rig.transcriber.handles[0].generation, qint64(19.5 * kRate));
    rig.feed(kSystem, 10.0);
    ASSERT_TRUE(rig.tickUntil([&] { return rig.windows.size() >= 1; }));
    EXPECT_TRUE(log.contains(u"[ChunkedPipeline] Apple Speech live input failed for system "
                             u"(live_audio_backpressure_overflow) — falling back to chunk transcription from 19.5s "
                             u"(window start 20.0s)"_s))
        << logText(log).toStdString();
    EXPECT_EQ(rig.pipeline->appleSpeechFailureOnset(kSystem), std::optional<double>(19.5));
    rig.stop();
    const std::vector<std::pair<qint64, Terminal>> system = rig.reported(kSystem);
    ASSERT_EQ(system.size(), 3u);
    EXPECT_EQ(system[1], (std::pair<qint64, Terminal>{0, Terminal::empty}));
    EXPECT_EQ(system[2], (std::pair<qint64, Terminal>{10 * kRate, Terminal::failed}));
}
