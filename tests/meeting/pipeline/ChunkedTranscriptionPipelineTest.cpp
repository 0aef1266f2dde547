/*
 * Runs a chunked transcription pipeline against a scripted recogniser, a fake clock and
 * fault-injecting file operations, so a test decides when time passes, what a recognition answers
 * and which file operation fails. A rig owns these fakes, and the pipeline's two callbacks fill
 * its lists of reports, segments and windows, which the tests compare with what they expect.
 * Samples appended before the start are counted and dropped; later ones are cut into windows that
 * clock ticks hand to the recogniser, and a stop flushes the remainder. Since the drain timer runs
 * on the fake clock, waits are written as loops that advance it until a condition holds.
 */
#include "meeting/pipeline/ChunkedTranscriptionPipeline.h"

#include "core/OneShotResult.h"
#include "fakes/core/FakeClock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "meeting/capture/SystemAudioCrashRecoveryWriter.h"
#include "meeting/pipeline/MeetingAudioChunkSpool.h"
#include "meeting/pipeline/MeetingChunkTranscriber.h"
#include "platform/tempdir/PrivateTemporaryFolders.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>

using namespace Qt::Literals::StringLiterals;

namespace chunked_transcription_pipeline_test {

using Terminal = MeetingSessionJournal::LiveTranscriptionWindow::Terminal;

// 0.1 s windows: 1600 samples, one tick of the drain timer each.
constexpr double kPipelineInterval = 0.1;
// Has to stay equal to kPipelineInterval times the 16000 Hz rate, since later windows are expected
// to start at its multiples (1600, 3200).
constexpr std::size_t kPipelineWindow = 1600;

// Answers each window with the next scripted outcome (silence when none is
// left); a held call waits until the test releases it.
class ScriptedChunkTranscriber final : public MeetingChunkTranscriber {
public:
    bool available = true;
    bool holdCalls = false;
    std::deque<MeetingChunkTranscriptionOutcome> outcomes;
    // Filled when a call begins, so its size counts started recognitions, including one that is
    // still held.
    std::vector<std::vector<float>> heard;
    int inFlight = 0;
    // The highest value inFlight has reached; 1 at the end of a test shows that no two
    // recognitions overlapped.
    int mostInFlight = 0;

    bool isAvailable() const override { return available; }

    // The samples are recorded and the outcome is picked before the coroutine can suspend. The
    // script is therefore consumed in the order in which calls begin, whatever the order in which
    // they are released.
    QCoro::Task<MeetingChunkTranscriptionOutcome> transcribeChunk(std::vector<float> samples) override {
        heard.push_back(std::move(samples));
        mostInFlight = std::max(mostInFlight, ++inFlight);
        MeetingChunkTranscriptionOutcome outcome =
            MeetingChunkTranscriptionOutcome::completed(std::nullopt, std::nullopt);
        if (!outcomes.empty()) {
            outcome = outcomes.front();
            outcomes.pop_front();
        }
        // Read once per call: switching holdCalls off lets later calls through but does not free
        // one that is already waiting.
        if (holdCalls) {
            // Shared between the queue and this coroutine, so the result still exists when
            // releaseOne() has dropped the queue's entry and the wait resumes.
            auto release = std::make_shared<OneShotResult<void>>();
            m_held.push_back(release);
            QObject anchor;
            co_await release->wait(anchor);
        }
        // Counted down after the wait, so a held call counts as in flight.
        --inFlight;
        co_return outcome;
    }

    // Lets the longest-held call go on. The entry leaves the queue before it is resolved, so code
    // that resumes from it finds heldCount() up to date. With nothing held it returns false, which
    // lets a spin loop call it on each round.
    bool releaseOne() {
        if (m_held.empty())
            return false;
        const std::shared_ptr<OneShotResult<void>> next = m_held.front();
        m_held.pop_front();
        next->resolve();
        return true;
    }
    std::size_t heldCount() const { return m_held.size(); }

private:
    std::deque<std::shared_ptr<OneShotResult<void>>> m_held;
};

// A completed outcome with text but without word timings.
MeetingChunkTranscriptionOutcome said(const QString& text) {
    return MeetingChunkTranscriptionOutcome::completed(text, std::nullopt);
}

// What the coordinator was told, in order.
struct Report {
    enum class Kind { segment, window } kind;
    MeetingAudioStream stream = MeetingAudioStream::system;
    qint64 startSample = 0;
    Terminal terminal = Terminal::speech;
    QString text;
    // Compares all fields, even those a kind has no use for. The two builders below therefore put
    // fixed values there: speech for a segment's terminal and an empty text for a window.
    bool operator==(const Report&) const = default;
};

Report segment(MeetingAudioStream stream, qint64 start, const QString& text) {
    return {Report::Kind::segment, stream, start, Terminal::speech, text};
}
Report window(MeetingAudioStream stream, qint64 start, Terminal terminal) {
    return {Report::Kind::window, stream, start, terminal, {}};
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Report.
void PrintTo(const Report& report, std::ostream* os) {
    *os << (report.kind == Report::Kind::segment ? "segment " : "window ")
        << (report.stream == MeetingAudioStream::system ? "system " : "mic ") << report.startSample << ' '
        << int(report.terminal) << " \"" << report.text.toStdString() << '"';
}

// A constant signal is enough, because the scripted recogniser answers without looking at the
// samples.
std::vector<float> tone(std::size_t count, float value = 0.25f) {
    return std::vector<float>(count, value);
}

// The fakes are declared before the pipeline that is built from them: they are constructed first
// and are destroyed after the rig has let go of the pipeline.
struct PipelineRig {
    TempDir home;
    FakeClock clock;
    FaultInjectingFileOps files;
    PrivateTemporaryFolders folders{files, home.file(u"cache/tmp"_s)};
    ScriptedChunkTranscriber transcriber;
    std::shared_ptr<ChunkedTranscriptionPipeline> pipeline;
    std::vector<Report> reports;
    std::vector<ChunkedTranscriptResult> segments;
    std::vector<ChunkedTranscriptionWindowResult> windows;
    // Answers of the segment handler, in turn; true once they run out.
    std::deque<bool> accepts;

    explicit PipelineRig(double interval = kPipelineInterval) {
        // The one fake clock fills two of the pipeline's dependencies, so a single advance() moves
        // both.
        pipeline = ChunkedTranscriptionPipeline::create({transcriber, clock, clock, files, folders}, interval);
        // Both callbacks capture the rig itself, so it must stay where it is while the pipeline
        // can still report.
        pipeline->onSegmentTranscribed = [this](const ChunkedTranscriptResult& result) {
            const MeetingAudioStream stream =
                result.source.isMe() ? MeetingAudioStream::microphone : MeetingAudioStream::system;
            // Turns seconds back into a sample index. Rounding is needed because a product such as
            // 0.1 * 16000 may not be exactly 1600 in floating point.
            reports.push_back(segment(stream, std::llround(result.startTime * 16000), result.text));
            // Recorded before the answer is chosen, so a refused segment is in both lists too.
            segments.push_back(result);
            if (accepts.empty())
                return true;
            const bool accepted = accepts.front();
            accepts.pop_front();
            return accepted;
        };
        pipeline->onWindowProcessed = [this](const ChunkedTranscriptionWindowResult& result) {
            reports.push_back(window(result.stream, result.window.startSample, result.terminal));
            windows.push_back(result);
        };
    }

    // Lets the timer take what is spooled until `count` windows are reported.
    bool tickUntilReported(std::size_t count) {
        // The count is checked before the clock moves, so a goal already met costs no further
        // tick. The check after the advance catches reports delivered during it.
        return spinUntil([&] {
            if (windows.size() >= count)
                return true;
            clock.advance(kPipelineInterval);
            return windows.size() >= count;
        });
    }

    // Lets the timer take what is spooled until a recognition is held.
    bool tickUntilHeld() {
        return spinUntil([&] {
            if (transcriber.heldCount() >= 1)
                return true;
            clock.advance(kPipelineInterval);
            return transcriber.heldCount() >= 1;
        });
    }

    // Stops, advancing time so the stop's wait for a running drain can end.
    void stop(std::optional<double> deadline = std::nullopt) {
        // Kept as a running task, because the clock has to move while the stop is under way. The
        // helper returns void since ASSERT_TRUE leaves the function it stands in.
        RunningTask<bool> stopping(stopped(pipeline, deadline));
        ASSERT_TRUE(spinUntil([&] {
            if (!stopping.done())
                clock.advance(0.05);
            return stopping.done();
        }));
    }

    // Takes the pipeline by value, so the coroutine keeps it alive while suspended. The returned
    // true merely gives RunningTask<bool> a result to hold.
    static QCoro::Task<bool> stopped(std::shared_ptr<ChunkedTranscriptionPipeline> pipeline,
                                     std::optional<double> deadline) {
        co_await pipeline->stop(deadline);
        co_return true;
    }
};

} // namespace chunked_transcription_pipeline_test

using namespace chunked_transcription_pipeline_test;

// Windows with the same start sample come out system first, then the later starts follow. A
// segment is reported before the window it came from, and a silent window brings no segment.
TEST(ChunkedTranscriptionPipeline, reportsEachWindowAfterItsSegmentInSpoolOrder) {
    PipelineRig rig;
    LogCapture log;
    rig.pipeline->start();
    // The answers follow the order in which windows are taken: system 0, microphone 0, system
    // 1600. The fourth recognition, of the flushed remainder, finds the script empty and so hears
    // silence.
    rig.transcriber.outcomes = {said(u"first remote words"_s), said(u"first local words"_s),
                                said(u"second remote words"_s)};
    // 3200 system samples make two full windows; the 1610 microphone samples below make one and
    // leave 10 for the stop to flush.
    rig.pipeline->appendSamples(MeetingAudioStream::system, tone(2 * kPipelineWindow));
    rig.pipeline->appendSamples(MeetingAudioStream::microphone, tone(kPipelineWindow + 10));
    ASSERT_TRUE(rig.tickUntilReported(3));
    rig.stop();

    const std::vector<Report> expected{
        segment(MeetingAudioStream::system, 0, u"first remote words"_s),
        window(MeetingAudioStream::system, 0, Terminal::speech),
        segment(MeetingAudioStream::microphone, 0, u"first local words"_s),
        window(MeetingAudioStream::microphone, 0, Terminal::speech),
        segment(MeetingAudioStream::system, 1600, u"second remote words"_s),
        window(MeetingAudioStream::system, 1600, Terminal::speech),
        // The stop flushed the microphone's last 10 samples: silence.
        window(MeetingAudioStream::microphone, 1600, Terminal::empty),
    };
    EXPECT_EQ(rig.reports, expected);

    ASSERT_EQ(rig.segments.size(), 3u);
    EXPECT_EQ(rig.segments[1].source, SpeakerLabel::me());
    EXPECT_EQ(rig.segments[0].source, SpeakerLabel::remote());
    // Segment times are seconds from the start of the track: the window covers samples 1600 to
    // 3200, and 1600 / 16000 is 0.1.
    EXPECT_DOUBLE_EQ(rig.segments[2].startTime, 0.1);
    EXPECT_DOUBLE_EQ(rig.segments[2].endTime, 0.2);
    EXPECT_FALSE(rig.segments[2].isContinuousLiveSegment);
    EXPECT_EQ(rig.windows.back().window, (MeetingAudioChunkWindow{1600, 10}));
    EXPECT_EQ(rig.windows.back().sampleRate, 16000);
    ASSERT_EQ(rig.transcriber.heard.size(), 4u);
    EXPECT_EQ(rig.transcriber.heard[3].size(), 10u);
    // The window went through a 16-bit file, so it does not come back as 0.25: the sample was
    // stored as 8192 and read as 8192 / 32767, about 0.250008.
    EXPECT_FLOAT_EQ(rig.transcriber.heard[0][7], float(SystemAudioCrashRecoveryWriter::pcmSample(0.25f)) / 32767.0f);

    EXPECT_TRUE(log.contains(u"[ChunkedPipeline] Started (interval: 0.1s)"_s));
    EXPECT_TRUE(log.contains(u"[ChunkedPipeline] Stopped"_s));
    // A stop also removes the spool's folder.
    EXPECT_FALSE(QFileInfo::exists(rig.pipeline->chunkSpool().rootDirectory()));
}

TEST(ChunkedTranscriptionPipeline, discardsWhatCameBeforeStartAsTheArchiveLead) {
    // At 30 s a window takes 480000 samples, so none fills up here and the one window below comes
    // from the stop's flush.
    PipelineRig rig(30.0);
    LogCapture log;
    rig.pipeline->appendSamples(MeetingAudioStream::system, tone(100));
    rig.pipeline->appendSamples(MeetingAudioStream::microphone, tone(40));
    rig.pipeline->appendSamples(MeetingAudioStream::microphone, tone(2));
    rig.pipeline->start();
    // The lead is counted per stream over all appends before the start: 40 + 2 gives 42 for the
    // microphone.
    EXPECT_EQ(rig.pipeline->archiveLeadSamples(), (QHash<MeetingAudioStream, qint64>{
                                                      {MeetingAudioStream::system, 100},
                                                      {MeetingAudioStream::microphone, 42}}));
    EXPECT_TRUE(log.contains(u"[ChunkedPipeline] Archive lead system=100 mic=42 samples @16000 Hz"_s));
    EXPECT_TRUE(log.contains(u"[ChunkedPipeline] Started (interval: 30.0s)"_s));
    // A second start changes nothing.
    rig.pipeline->start();
    EXPECT_EQ(rig.pipeline->archiveLeadSamples().value(MeetingAudioStream::system), 100);

    rig.pipeline->appendSamples(MeetingAudioStream::system, tone(300));
    rig.stop();
    ASSERT_EQ(rig.windows.size(), 1u);
    // The start restarted the sample count, so the 100 samples of the lead do not shift this
    // window: it begins at 0, not at 100.
    EXPECT_EQ(rig.windows[0].window, (MeetingAudioChunkWindow{0, 300}));
    ASSERT_EQ(rig.transcriber.heard.size(), 1u);
    EXPECT_EQ(rig.transcriber.heard[0].size(), 300u);
}

TEST(ChunkedTranscriptionPipeline, raisesAnIntervalBelowATenthOfASecond) {
    PipelineRig rig(0.01);
    LogCapture log;
    // The raised interval also sizes the windows: 0.1 s gives 1600 samples, where 0.01 s would
    // have given 160.
    EXPECT_DOUBLE_EQ(rig.pipeline->chunkInterval(), 0.1);
    EXPECT_EQ(rig.pipeline->chunkSpool().samplesPerChunk(), 1600);
    rig.pipeline->start();
    EXPECT_TRUE(log.contains(u"[ChunkedPipeline] Started (interval: 0.1s)"_s));
    rig.pipeline->appendSamples(MeetingAudioStream::system, tone(kPipelineWindow));
    // One tick of 0.1 s takes the window.
    ASSERT_TRUE(spinUntil([&] { return rig.transcriber.heard.size() == 1 || (rig.clock.advance(0.1), false); }));
    rig.stop();
}

TEST(ChunkedTranscriptionPipeline, runsOneDrainWhateverTheTicksDuringALongRecognition) {
    PipelineRig rig;
    LogCapture log;
    rig.transcriber.holdCalls = true;
    rig.pipeline->start();
    // Makes three system windows, at 0, 1600 and 3200; with the microphone's one there are four to
    // drain.
    rig.pipeline->appendSamples(MeetingAudioStream::system, tone(3 * kPipelineWindow));
    rig.pipeline->appendSamples(MeetingAudioStream::microphone, tone(kPipelineWindow));
    ASSERT_TRUE(rig.tickUntilHeld());
    // Two more ticks while the first window is being recognised. A second
    // drain would take the remaining windows from the spool's queue before
    // the count asked for after the ticks.
    rig.clock.advance(kPipelineInterval);
    rig.clock.advance(kPipelineInterval);
    // Four windows were spooled and one is being recognised, yet two are pending and not three:
    // the drain takes a second window off the queue before the first is finished.
    EXPECT_EQ(runTask(rig.pipeline->chunkSpool().pendingCount()), 2);
    EXPECT_EQ(rig.transcriber.heard.size(), 1u);

    // The running drain goes on to the next windows once the first is done.
    ASSERT_TRUE(spinUntil([&] {
        // Calls are still being held, so the next windows get stuck in turn and each round frees
        // at most one.
        rig.transcriber.releaseOne();
        return rig.windows.size() == 4;
    }));
    EXPECT_EQ(rig.transcriber.mostInFlight, 1);
    EXPECT_TRUE(log.contains(u"[ChunkedPipeline] Draining backlog remaining=2 span=0.1s"_s))
        << log.lines().join(u'\n').toStdString();
    // The tie at sample 0 goes to the system track; after that the start sample decides.
    const std::vector<std::pair<MeetingAudioStream, qint64>> order{{MeetingAudioStream::system, 0},
                                                                   {MeetingAudioStream::microphone, 0},
                                                                   {MeetingAudioStream::system, 1600},
                                                                   {MeetingAudioStream::system, 3200}};
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(rig.windows[i].stream, order[i].first) << i;
        EXPECT_EQ(rig.windows[i].window.startSample, order[i].second) << i;
    }
    // Stop holding before the stop, so that no recognition it might start would wait for a release
    // that does not come.
    rig.transcriber.holdCalls = false;
    rig.stop();
    EXPECT_EQ(rig.windows.size(), 4u);
}

TEST(ChunkedTranscriptionPipeline, stopWaitsForARunningDrainAndFlushesAfterIt) {
    PipelineRig rig;
    rig.transcriber.holdCalls = true;
    rig.pipeline->start();
    // One full window for the running drain, and 300 samples that become a window when the stop
    // flushes.
    rig.pipeline->appendSamples(MeetingAudioStream::system, tone(kPipelineWindow + 300));
    ASSERT_TRUE(rig.tickUntilHeld());

    // Started by hand instead of through rig.stop(), which would spin until the stop is done; here
    // it has to be seen waiting while the recognition is held.
    RunningTask<bool> stopping(PipelineRig::stopped(rig.pipeline, std::nullopt));
    // Without a deadline, passing time does not end the wait; the drain has to finish first.
    rig.clock.advance(0.2);
    EXPECT_FALSE(stopping.done());
    // Switched off before the release, or the flushed window of 300 samples would be held as well
    // and the stop would not end.
    rig.transcriber.holdCalls = false;
    rig.transcriber.releaseOne();
    ASSERT_TRUE(spinUntil([&] {
        if (!stopping.done())
            rig.clock.advance(0.05);
        return stopping.done();
    }));
    ASSERT_EQ(rig.windows.size(), 2u);
    EXPECT_EQ(rig.windows[1].window, (MeetingAudioChunkWindow{1600, 300}));
    EXPECT_EQ(rig.transcriber.mostInFlight, 1);
}

TEST(ChunkedTranscriptionPipeline, givesUpEveryWindowUnheardOnceTheDeadlineHasPassed) {
    PipelineRig rig;
    LogCapture log;
    rig.pipeline->start();
    // 1605 samples give windows of 1600 and 5; with the microphone's 20 samples the stop has three
    // windows to settle.
    rig.pipeline->appendSamples(MeetingAudioStream::system, tone(kPipelineWindow + 5));
    rig.pipeline->appendSamples(MeetingAudioStream::microphone, tone(20));
    const QString root = rig.pipeline->chunkSpool().rootDirectory();
    // One millisecond before the present, so the budget is already used up when the stop begins.
    rig.stop(rig.clock.monotonicSeconds() - 0.001);

    EXPECT_TRUE(rig.transcriber.heard.empty());
    EXPECT_TRUE(rig.segments.empty());
    ASSERT_EQ(rig.windows.size(), 3u);
    for (const ChunkedTranscriptionWindowResult& result : rig.windows)
        EXPECT_EQ(result.terminal, Terminal::failed);
    EXPECT_TRUE(log.contains(
        u"[ChunkedPipeline] Stop budget exhausted — system window at sample 0 recorded as failed without ASR"_s));
    EXPECT_TRUE(log.contains(
        u"[ChunkedPipeline] Stop budget exhausted — mic window at sample 0 recorded as failed without ASR"_s));
    EXPECT_TRUE(log.contains(
        u"[ChunkedPipeline] Stop budget exhausted — system window at sample 1600 recorded as failed without ASR"_s));
    // Windows given up this way are settled without loading their files, and the folder is removed
    // all the same.
    EXPECT_EQ(rig.files.count(FileOps::Op::read), 0);
    EXPECT_FALSE(QFileInfo::exists(root));
}

// Fixes the boundary: a deadline counts as passed when the clock is beyond it, not when it has
// just been reached. rig.stop() would not do here, since its steps of 0.05 s could carry the clock
// past the deadline.
TEST(ChunkedTranscriptionPipeline, stillRecognisesAtADeadlineEqualToNow) {
    PipelineRig rig;
    rig.pipeline->start();
    rig.pipeline->appendSamples(MeetingAudioStream::system, tone(30));
    rig.transcriber.outcomes = {said(u"just in time"_s)};
    // No drain runs, so the stop never waits on the clock, which stays put.
    EXPECT_TRUE(runTask(PipelineRig::stopped(rig.pipeline, rig.clock.monotonicSeconds())));
    ASSERT_EQ(rig.windows.size(), 1u);
    EXPECT_EQ(rig.windows[0].terminal, Terminal::speech);
}

// Both remainders are shorter than a window, so the flush alone turns them into windows. The
// microphone's samples came first, yet both windows start at 0 and the system track wins the tie.
TEST(ChunkedTranscriptionPipeline, stopRightAfterStartTranscribesEachShortRemainder) {
    PipelineRig rig;
    rig.pipeline->start();
    rig.pipeline->appendSamples(MeetingAudioStream::microphone, tone(700));
    rig.pipeline->appendSamples(MeetingAudioStream::system, tone(500));
    rig.transcriber.outcomes = {said(u"remote"_s), said(u"local"_s)};
    rig.stop();
    const std::vector<Report> expected{
        segment(MeetingAudioStream::system, 0, u"remote"_s),
        window(MeetingAudioStream::system, 0, Terminal::speech),
        segment(MeetingAudioStream::microphone, 0, u"local"_s),
        window(MeetingAudioStream::microphone, 0, Terminal::speech),
    };
    EXPECT_EQ(rig.reports, expected);
    ASSERT_EQ(rig.transcriber.heard.size(), 2u);
    EXPECT_EQ(rig.transcriber.heard[0].size(), 500u);
    EXPECT_EQ(rig.transcriber.heard[1].size(), 700u);
}

TEST(ChunkedTranscriptionPipeline, aRefusedSegmentLeavesTheTailAtTheLastKeptText) {
    PipelineRig rig;
    rig.pipeline->start();
    // Successive texts repeat words, and the pipeline cuts off what overlaps the end of the last
    // kept text. The second text repeats "ship the new build on Friday" from the first, which
    // leaves "and then start testing".
    rig.transcriber.outcomes = {
        said(u"we should ship the new build on Friday"_s),
        said(u"ship the new build on Friday, and then start testing"_s),
        said(u"ship the new build on Friday, and then start testing"_s),
        said(u"and then start testing right after lunch today"_s),
    };
    // The second segment is refused; the other three are kept.
    rig.accepts = {true, false, true, true};
    rig.pipeline->appendSamples(MeetingAudioStream::system, tone(4 * kPipelineWindow));
    ASSERT_TRUE(rig.tickUntilReported(4));
    rig.stop();
    ASSERT_EQ(rig.segments.size(), 4u);
    EXPECT_EQ(rig.segments[1].text, u"and then start testing"_s);
    // The refused text is not in the tail: the next window is compared with
    // the first one's text only.
    EXPECT_EQ(rig.segments[2].text, u"and then start testing"_s);
    // The third text was kept, so it is now what the fourth is compared with, and "and then start
    // testing" is cut from its front.
    EXPECT_EQ(rig.segments[3].text, u"right after lunch today"_s);
    ASSERT_EQ(rig.windows.size(), 4u);
    // A refused segment makes its window fail although the recognition succeeded.
    EXPECT_EQ(rig.windows[1].terminal, Terminal::failed);
    EXPECT_EQ(rig.windows[2].terminal, Terminal::speech);
}

TEST(ChunkedTranscriptionPipeline, settlesFailedSilentAndUnheardWindowsEachOnItsOwn) {
    PipelineRig rig;
    LogCapture log;
    rig.pipeline->start();
    // One window for each way to end: a failed recognition, a completed one with empty text, and
    // one with words. The empty text brings no segment, which leaves a single segment after three
    // windows.
    rig.transcriber.outcomes = {MeetingChunkTranscriptionOutcome::failed(), said(u""_s),
                                said(u"the third window speaks"_s)};
    rig.pipeline->appendSamples(MeetingAudioStream::microphone, tone(3 * kPipelineWindow));
    ASSERT_TRUE(rig.tickUntilReported(3));
    EXPECT_EQ(rig.windows[0].terminal, Terminal::failed);
    EXPECT_EQ(rig.windows[1].terminal, Terminal::empty);
    EXPECT_EQ(rig.windows[2].terminal, Terminal::speech);
    EXPECT_TRUE(log.contains(u"[ChunkedPipeline] ASR failed for mic window at sample 0"_s));
    ASSERT_EQ(rig.segments.size(), 1u);

    // Without a transcriber the window is given up, and said so nowhere.
    rig.transcriber.available = false;
    rig.pipeline->appendSamples(MeetingAudioStream::microphone, tone(kPipelineWindow));
    ASSERT_TRUE(rig.tickUntilReported(4));
    EXPECT_EQ(rig.windows[3].terminal, Terminal::failed);
    // Still the one line from the first window: a missing transcriber is not logged as a
    // recognition failure.
    EXPECT_EQ(log.countStartingWith(u"[ChunkedPipeline] ASR failed"_s), 1);
    EXPECT_EQ(log.countStartingWith(u"[ChunkedPipeline] Could not read"_s), 0);
    // Still three: the window was given up without calling the recogniser.
    EXPECT_EQ(rig.transcriber.heard.size(), 3u);

    // With no window handler the outcomes are lost, the segments still come.
    rig.transcriber.available = true;
    // From here on rig.windows no longer grows, so the wait below watches the segments;
    // tickUntilReported() would not see its count reached.
    rig.pipeline->onWindowProcessed = nullptr;
    rig.transcriber.outcomes = {said(u"still delivered"_s)};
    rig.pipeline->appendSamples(MeetingAudioStream::microphone, tone(kPipelineWindow));
    ASSERT_TRUE(spinUntil([&] { return rig.segments.size() == 2 || (rig.clock.advance(kPipelineInterval), false); }));
    EXPECT_EQ(rig.segments[1].text, u"still delivered"_s);
    rig.stop();
}

TEST(ChunkedTranscriptionPipeline, transcribesWindowsHeldInMemoryWhenTheSpoolCannotWrite) {
    PipelineRig rig;
    LogCapture log;
    rig.pipeline->start();
    const QString root = rig.pipeline->chunkSpool().rootDirectory();
    // Both files are named in advance as stream, start sample and sample count: 1640 samples make
    // a window of 1600 at 0 and one of 40 at 1600. The failures have to be in place before the
    // samples are appended.
    rig.files.failPath(FileOps::Op::open, root + u"/system-0-1600.pcm16"_s, EACCES);
    rig.files.failPath(FileOps::Op::open, root + u"/system-1600-40.pcm16"_s, EACCES);
    std::vector<float> samples = tone(kPipelineWindow + 40, 0.5f);
    // A value that 16-bit storage would change: 0.123456 * 32767 rounds to 4045, which reads back
    // as about 0.123447. Exact equality below therefore shows that no conversion took place.
    samples[3] = 0.123456f;
    rig.transcriber.outcomes = {said(u"kept in memory"_s), said(u"the tail too"_s)};
    rig.pipeline->appendSamples(MeetingAudioStream::system, samples);
    // No tick comes before this, so the stop handles both the full window and the flushed tail.
    rig.stop();

    ASSERT_EQ(rig.windows.size(), 2u);
    EXPECT_EQ(rig.windows[0].terminal, Terminal::speech);
    EXPECT_EQ(rig.windows[1].terminal, Terminal::speech);
    ASSERT_EQ(rig.transcriber.heard.size(), 2u);
    // Held in memory, the samples arrive exactly as captured.
    EXPECT_EQ(rig.transcriber.heard[0], std::vector<float>(samples.begin(), samples.begin() + kPipelineWindow));
    EXPECT_TRUE(log.contains(u"[ChunkedPipeline] Could not spool system-0-1600.pcm16: "_s + qt_error_string(EACCES)));
    EXPECT_TRUE(log.contains(u"[ChunkedPipeline] Could not spool system-1600-40.pcm16: "_s + qt_error_string(EACCES)));
}

TEST(ChunkedTranscriptionPipeline, failsAWindowWhoseFileCannotBeRead) {
    PipelineRig rig;
    LogCapture log;
    rig.transcriber.holdCalls = true;
    rig.pipeline->start();
    rig.pipeline->appendSamples(MeetingAudioStream::system, tone(2 * kPipelineWindow));
    ASSERT_TRUE(rig.tickUntilHeld());
    // The second window's file is cut short while the first is recognised.
    const QString second = rig.pipeline->chunkSpool().rootDirectory() + u"/system-1600-1600.pcm16"_s;
    QFile file(second);
    // 100 bytes hold 50 samples where the window needs 1600. This has to happen before the
    // release, after which the drain goes on to read the file.
    ASSERT_TRUE(file.resize(100));
    rig.transcriber.holdCalls = false;
    rig.transcriber.releaseOne();
    ASSERT_TRUE(rig.tickUntilReported(2));
    EXPECT_EQ(rig.windows[1].terminal, Terminal::failed);
    EXPECT_TRUE(log.contains(u"[ChunkedPipeline] Could not read system window at sample 1600"_s));
    // A file that could not be read in full is removed too.
    EXPECT_FALSE(QFileInfo::exists(second));
    // The failed window did not reach the recogniser.
    EXPECT_EQ(rig.transcriber.heard.size(), 1u);
    rig.stop();
}

TEST(ChunkedTranscriptionPipeline, timesTheKeptTextsSentencesFromTheWindowStart) {
    PipelineRig rig;
    rig.pipeline->start();
    const QString first = u"we should ship the new build on Friday"_s;
    const QString second = u"ship the new build on Friday. Then we test."_s;
    // Word timings for the second text: character offset, length, and start and end in seconds
    // within the window. Words start 5 ms apart and last 4 ms.
    QList<MeetingTimedWord> words;
    double at = 0;
    qsizetype offset = 0;
    for (const QString& word : second.split(u' ')) {
        words.append({offset, word.size(), at, at + 0.004});
        // The extra 1 skips the space that split() removed, so offsets keep pointing into the
        // original text.
        offset += word.size() + 1;
        at += 0.005;
    }
    rig.transcriber.outcomes = {said(first), MeetingChunkTranscriptionOutcome::completed(second, words)};
    rig.pipeline->appendSamples(MeetingAudioStream::system, tone(2 * kPipelineWindow));
    ASSERT_TRUE(rig.tickUntilReported(2));
    rig.stop();
    ASSERT_EQ(rig.segments.size(), 2u);
    const ChunkedTranscriptResult& kept = rig.segments[1];
    // The overlap is found although the second text has "Friday." with a full stop where the first
    // has "Friday".
    EXPECT_EQ(kept.text, u"Then we test."_s);
    ASSERT_TRUE(kept.sentences);
    // The sentence that was cut as overlap is not listed, so one remains.
    ASSERT_EQ(kept.sentences->size(), 1);
    // "Then" was the seventh word, 30 ms into the second window.
    EXPECT_NEAR(kept.sentences->front().startTime, 0.1 + 0.030, 1e-9);
    // "test." is the ninth word: it starts at 8 * 5 = 40 ms and lasts 4 ms. The window's own start
    // of 0.1 s is added to both times.
    EXPECT_NEAR(kept.sentences->front().endTime, 0.1 + 0.044, 1e-9);
    EXPECT_EQ(kept.sentences->front().text, u"Then we test."_s);
}

TEST(ChunkedTranscriptionPipeline, stopWithoutStartDrainsWhatWasSpooled) {
    PipelineRig rig;
    LogCapture log;
    // One sample more than a window. Without a start nothing counts as archive lead, so both the
    // window and the single sample are transcribed.
    rig.pipeline->appendSamples(MeetingAudioStream::system, tone(kPipelineWindow + 1));
    rig.stop();
    // A repeated stop is allowed: it logs once more but reports no window again.
    rig.stop();
    ASSERT_EQ(rig.windows.size(), 2u);
    EXPECT_EQ(rig.windows[1].window, (MeetingAudioChunkWindow{1600, 1}));
    EXPECT_EQ(log.count(u"[ChunkedPipeline] Stopped"_s), 2);
    // Nothing is left scheduled on the clock after the stops.
    EXPECT_EQ(rig.clock.pendingTimerCount(), 0);
}

TEST(ChunkedTranscriptionPipeline, cutsTheCoverageBackToTheStartOfAStraddlingSegment) {
    using Ranges = std::vector<std::pair<double, double>>;
    // Ranges are the start and end of segments in seconds; coverage is the time up to which live
    // text is to count.
    struct Case {
        const char* name;
        Ranges ranges;
        double coverage;
        double expected;
    };
    // A segment moves the cut when it starts before the coverage and ends more than about 50 ms
    // after it; the earliest such start wins and the result is not below 0. For coverage 50, {45,
    // 50.06} ends 60 ms later and gives 45, while {4, 6} ends 40 ms after 5.96 and leaves that
    // unchanged.
    const Case cases[] = {
        {"no segments", {}, 50, 50},
        {"a straddling segment", {{4, 6}}, 5, 4},
        {"a segment ending within 50 ms of the cut", {{4, 6}}, 5.96, 5.96},
        {"the earliest of two", {{47, 55}, {44, 51}}, 50, 44},
        {"ending just past 50 ms counts", {{45, 50.06}}, 50, 45},
        {"starting at the cut does not count", {{50, 60}}, 50, 50},
        {"nothing straddles a negative time", {{0, 3}}, -1, 0},
        {"a negative start is raised to 0", {{-2, 3}}, 1, 0},
        {"coverage 0", {{0, 5}}, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ChunkedTranscriptionPipeline::liveCoverageCutPoint(c.ranges, c.coverage), c.expected)
            << c.name;
}

TEST(SpooledChunkedTranscriptionPipelineFactory, makesAChunkedPipelinePerSession) {
    // These locals are declared before the factory and its pipelines, so they are destroyed after
    // them.
    TempDir home;
    FakeClock clock;
    FaultInjectingFileOps files;
    PrivateTemporaryFolders folders(files, home.file(u"cache/tmp"_s));
    ScriptedChunkTranscriber transcriber;
    SpooledChunkedTranscriptionPipelineFactory factory({transcriber, clock, clock, files, folders});
    const std::shared_ptr<MeetingTranscriptionPipeline> first = factory.make(30);
    const std::shared_ptr<MeetingTranscriptionPipeline> second = factory.make(30);
    // The pointer form of the cast gives null for another type, which the assertion can report;
    // the reference form further down would throw.
    const auto* chunked = dynamic_cast<const ChunkedTranscriptionPipeline*>(first.get());
    ASSERT_NE(chunked, nullptr);
    EXPECT_DOUBLE_EQ(chunked->chunkInterval(), 30.0);
    EXPECT_EQ(first->sampleRate(), 16000);
    // Separate folders keep one session's clean-up away from another session's audio.
    EXPECT_NE(chunked->chunkSpool().rootDirectory(),
              dynamic_cast<const ChunkedTranscriptionPipeline&>(*second).chunkSpool().rootDirectory());
}
