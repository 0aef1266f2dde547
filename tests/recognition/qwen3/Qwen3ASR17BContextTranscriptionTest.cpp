/*
 * Tests offline transcription from the cutting of the audio to the joined result. The planner cuts
 * a recording into windows of at most 30 s at quiet places, each window is decoded in turn, and
 * text, timestamps and language are gathered into one result with partials along the way. A window
 * that reaches the token limit is split once, and a half that reaches it again is recorded as
 * failed. The same path serves samples in memory and a mapped normalised file. The fixture starts
 * with a loaded model, and expectIdle() checks that a run left no active flag, mark or crash count
 * behind.
 */
#include "recognition/qwen3/Qwen3ASR17BContext.h"

#include "Qwen3EngineFixture.h"
#include "audio/decode/AudioDecodeError.h"
#include "audio/normalize/MappedNormalizedAudioSource.h"
#include "audio/normalize/NormalizedAudioSourceReceipt.h"
#include "core/PosixError.h"
#include "runtimes/mlx/MlxError.h"
#include "text/ClockTimestamp.h"

#include <QUrl>

#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace {

// Samples per second. Positions in these tests are sample indices, so 5 * kSecond is index 80,000.
constexpr qint64 kSecond = 16'000;

using Result = Qwen3ASR17BTranscriptionResult;

// Every partial result a run handed out, from whichever thread.
class ProgressLog {
public:
    // The callback keeps a pointer to this log, so the log has to outlive the run it is given to.
    // Each partial is copied under the lock, because it may arrive on another thread than the
    // test's.
    Qwen3ASR17BContext::ProgressCallback callback() {
        return [this](const Result& partial) {
            std::lock_guard lock(m_mutex);
            m_partials.push_back(partial);
        };
    }
    // Returns a copy taken under the lock, so callers can walk through it while a run might still
    // add to the log.
    std::vector<Result> partials() const {
        std::lock_guard lock(m_mutex);
        return m_partials;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Result> m_partials;
};

// Builds the expected timestamp line. The end is capped at the duration: a range of 0 to 16,000
// samples with a duration of 0.5 gives 00:00:00.000 to 00:00:00.500, which is how padding stays
// out of the times.
QString lineFor(BoundedChunk range, double duration, const QString& text) {
    const double start = static_cast<double>(range.start) / kSecond;
    const double end = std::min(start + static_cast<double>(range.end - range.start) / kSecond, duration);
    return u"[%1 --> %2]  %3"_s.arg(formatClockTimestamp(start), formatClockTimestamp(end), text);
}

// Loud samples with one silent frame-sized stretch at [quietStart, quietStart + 3200).
std::vector<float> loudWithQuietFrame(qint64 count, qint64 quietStart) {
    // The other samples all have the same level, so the quiet stretch is the only place that can
    // win a search for the lowest energy. 3,200 samples are 0.2 s, and their centre lies 1,600
    // after the start.
    std::vector<float> samples(static_cast<size_t>(count), 0.5f);
    std::fill(samples.begin() + quietStart, samples.begin() + quietStart + 3'200, 0.0f);
    return samples;
}

class Qwen3TranscriptionTest : public Qwen3EngineTest {
protected:
    void SetUp() override {
        install();
        loadEngine();
    }

    Result transcribe(std::vector<float> samples, bool finalOnly = true, ProgressLog* progress = nullptr,
                      std::optional<QString> language = std::nullopt) {
        // Without a log the run gets an empty callback, so this also covers runs that nobody
        // listens to. Failures are thrown on to the test.
        return runTask(engine().transcribe(std::move(samples), std::move(language), finalOnly,
                                           progress ? progress->callback() : Qwen3ASR17BContext::ProgressCallback()));
    }
    // Returns null when the run succeeds. The stop token is passed through, so the same helper
    // serves refusals and cancellations.
    std::exception_ptr transcriptionError(std::vector<float> samples, bool finalOnly = true, std::stop_token stop = {}) {
        try {
            runTask(engine().transcribe(std::move(samples), std::nullopt, finalOnly, {}, stop));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
    // Accepts any error of the program's common base class, not only the engine's, and gives an
    // empty string for the rest.
    static QString userTextOf(const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const Error& ours) {
            return ours.userText();
        } catch (...) {
        }
        return {};
    }
    // The decoded duration is given separately from the sample count, so a test can make the two
    // disagree. The path is the same each time, so only the latest receipt of a test has its
    // samples on disk.
    NormalizedAudioSourceReceipt writeReceipt(const Qwen3Timeline& timeline, double decodedDuration) {
        const QString path = root.file(u"normalized.f32"_s);
        timeline.writeNormalized(path);
        NormalizedAudioSourceReceipt receipt;
        receipt.url = QUrl::fromLocalFile(path);
        receipt.sampleCount = timeline.totalSamples();
        receipt.decodedDuration = decodedDuration;
        return receipt;
    }
    // Holds after success, refusal, failure and cancellation alike: a failed run must not count as
    // a crash.
    void expectIdle() {
        EXPECT_FALSE(engine().offlineTranscriptionActive());
        expectNoMarks();
        expectNoFailCount();
    }

    // 70 s: four utterances, quiet around every place the planner searches.
    static Qwen3Timeline conversation() {
        // The first cut is searched from 25 to 30 s and the second somewhere between 50 and 60 s.
        // Both lie between utterances (20 to 33 s and 45 to 63 s), so no sentence is cut and three
        // windows result.
        Qwen3Timeline timeline(70 * kSecond);
        timeline.say(1 * kSecond, 5 * kSecond, u"good morning"_s)
            .say(10 * kSecond, 20 * kSecond, u"the weather is fine"_s)
            .say(33 * kSecond, 45 * kSecond, u"let us begin"_s, u"German"_s)
            .say(63 * kSecond, 68 * kSecond, u"thank you"_s, u"French"_s);
        return timeline;
    }
};

} // namespace

TEST(Qwen3ASR17BWindows, theWindowListCoversTheRecordingInQuietCuts) {
    // No samples give no window, and a single sample gives one. Exactly 480,000 samples (30 s)
    // still fit into one window; one more forces a cut.
    EXPECT_TRUE(Qwen3ASR17BContext::boundedLowEnergyChunks(std::vector<float>()).empty());
    EXPECT_EQ(Qwen3ASR17BContext::boundedLowEnergyChunks(std::vector<float>(1, 0.1f)), (std::vector<BoundedChunk> {{0, 1}}));
    EXPECT_EQ(Qwen3ASR17BContext::boundedLowEnergyChunks(std::vector<float>(480'000, 0.1f)),
              (std::vector<BoundedChunk> {{0, 480'000}}));
    // Silence: every frame is as quiet, the first of the span wins.
    EXPECT_EQ(Qwen3ASR17BContext::boundedLowEnergyChunks(std::vector<float>(480'001, 0.0f)),
              (std::vector<BoundedChunk> {{0, 401'600}, {401'600, 480'001}}));
    // The quietest centre lies 11600 samples before the end: the last window
    // becomes exactly one second instead.
    EXPECT_EQ(Qwen3ASR17BContext::boundedLowEnergyChunks(loudWithQuietFrame(490'000, 476'800)),
              (std::vector<BoundedChunk> {{0, 474'000}, {474'000, 490'000}}));
    // Otherwise the cut is at that frame's centre.
    EXPECT_EQ(Qwen3ASR17BContext::boundedLowEnergyChunks(loudWithQuietFrame(600'000, 420'800)),
              (std::vector<BoundedChunk> {{0, 422'400}, {422'400, 600'000}}));

    // A long recording: contiguous, at most 30 s each, every cut in a pause,
    // and the mapped file gives the same list.
    const Qwen3Timeline timeline = [] {
        Qwen3Timeline t(200 * kSecond);
        // Pauses longer than a search span: every span holds one.
        for (qint64 s = 0; s < 200; s += 10)
            t.say(s * kSecond, (s + 4) * kSecond, u"words"_s);
        return t;
    }();
    const std::vector<float> samples = timeline.samples();
    const std::vector<BoundedChunk> windows = Qwen3ASR17BContext::boundedLowEnergyChunks(samples);
    // 200 s at no more than 30 s each need at least 7 windows. The exact number depends on where
    // the cuts fall.
    ASSERT_GE(windows.size(), 7u);
    EXPECT_EQ(windows.front().start, 0);
    EXPECT_EQ(windows.back().end, timeline.totalSamples());
    for (size_t k = 0; k < windows.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_GT(windows[k].end - windows[k].start, 0);
        EXPECT_LE(windows[k].end - windows[k].start, 480'000);
        // Each window begins where the one before it ended. Together with the first start and last
        // end above, this means no sample is left out or decoded twice.
        if (k > 0) {
            EXPECT_EQ(windows[k].start, windows[k - 1].end);
        }
        // The last window ends with the recording, where there is no sample to look at, so only
        // the inner cuts are checked.
        if (k + 1 < windows.size()) {
            EXPECT_LT(samples[static_cast<size_t>(windows[k].end)], 0.01f) << "cut inside speech";
        }
    }
    TempDir folder;
    timeline.writeNormalized(folder.file(u"a.f32"_s));
    const MappedNormalizedAudioSource mapped = MappedNormalizedAudioSource::map(folder.file(u"a.f32"_s), timeline.totalSamples());
    // The mapped source goes through its own reading path, so equal lists show that both ways
    // measure the same energies.
    EXPECT_EQ(Qwen3ASR17BContext::boundedLowEnergyChunks(mapped), windows);
}

// The search covers 30 to 70 % of the window and the answer counts from the start of the
// recording, not of the window. For 4 s of silence that is 19,200 + 1,600 = 20,800. For the window
// starting at 32,000 the centre 81,600 is added, which gives 113,600.
TEST(Qwen3ASR17BWindows, aWindowIsSplitAtItsQuietestMiddleFrame) {
    struct Case {
        const char* what;
        BoundedChunk window;
        std::vector<float> samples;
        std::optional<qint64> point;
    };
    const Case cases[] = {
        {"3.9 s is too short", {0, 62'400}, std::vector<float>(62'400, 0.0f), std::nullopt},
        {"4 s of silence: the first frame at 30 %", {0, 64'000}, std::vector<float>(64'000, 0.0f), 20'800},
        {"10 s with a pause at 5 s", {32'000, 192'000}, loudWithQuietFrame(160'000, 80'000), 32'000 + 81'600},
        // Equally loud inside: the first frame there wins.
        {"a pause outside 30-70 % is not looked at", {0, 160'000}, loudWithQuietFrame(160'000, 3'200), 49'600},
        {"samples that are not the window's", {0, 160'000}, std::vector<float>(159'999, 0.0f), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No point means the window cannot be split. That is also the answer when the number of
        // samples does not match the window, as with 159,999 for 160,000.
        EXPECT_EQ(Qwen3ASR17BContext::lowEnergySplitPoint(c.window, c.samples), c.point);
    }
}

TEST_F(Qwen3TranscriptionTest, halfASecondIsDecodedAsOneSecondButKeepsItsLength) {
    LogCapture log;
    // 8,000 samples are half a second. The model gets them padded to 16,000, while the duration
    // and the timestamps keep the real length of 0.5 s.
    const Result result = transcribe(std::vector<float>(8'000, 0.1f), true, nullptr, u"Chinese"_s);
    EXPECT_EQ(result.text, u"hello world"_s);
    EXPECT_EQ(result.completedText, u"hello world"_s);
    EXPECT_EQ(result.timestampedText, u"[00:00:00.000 --> 00:00:00.500]  hello world"_s);
    EXPECT_EQ(result.completedTimestampedText, result.timestampedText);
    EXPECT_EQ(result.audioDuration, 0.5);
    // The language asked for was Chinese, but the result carries the one the model reported.
    EXPECT_EQ(result.detectedLanguage, u"English"_s);
    EXPECT_EQ(result.chunksCompleted, 1);
    EXPECT_EQ(result.chunksTotal, 1);
    EXPECT_TRUE(result.failedWindowsSeconds.empty());

    const std::vector<ScriptedQwen3AsrRuntime::GenerationCall> calls = runtime.generationCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].count, 16'000);
    EXPECT_FALSE(calls[0].streamed);
    // Temperature 0 always takes the likeliest token and a repetition penalty of 1 changes
    // nothing, so the same audio gives the same text. The comparison covers the whole struct, so a
    // changed default shows up here.
    Qwen3AsrGenerationSettings expected;
    expected.maxNewTokens = 448;
    expected.language = u"Chinese"_s;
    expected.temperature = 0;
    expected.repetitionPenalty = 1;
    expected.chunkDurationSeconds = 30;
    expected.minimumChunkDurationSeconds = 1;
    expected.repetitionContextSize = 32;
    EXPECT_EQ(calls[0].settings, expected);
    EXPECT_EQ(engineLines(log), QStringList {u"[Qwen3ASR17B] Chunk 1/1 mode=final_only prompt_tokens=21 "
                                             u"generation_tokens=4 model_time=0.10s"_s});
    expectIdle();
}

TEST_F(Qwen3TranscriptionTest, windowsAreJoinedInBothModesWithPartialResults) {
    const Qwen3Timeline timeline = conversation();
    runtime.setTimeline(timeline);
    const std::vector<float> samples = timeline.samples();
    const std::vector<BoundedChunk> windows = Qwen3ASR17BContext::boundedLowEnergyChunks(samples);
    // The expected lines below index three windows, so another number has to stop the test here.
    ASSERT_EQ(windows.size(), 3u);
    const QString lines = QStringList {lineFor(windows[0], 70, u"good morning the weather is fine"_s),
                                       lineFor(windows[1], 70, u"let us begin"_s),
                                       lineFor(windows[2], 70, u"thank you"_s)}
                              .join(u'\n');
    // The same samples run in both modes and have to give the same final result. Only the partials
    // and the mode named in the log may differ.
    for (const bool finalOnly : {true, false}) {
        SCOPED_TRACE(finalOnly ? "final only" : "streaming");
        LogCapture log;
        ProgressLog progress;
        const Result result = transcribe(samples, finalOnly, &progress);
        EXPECT_EQ(result.text, u"good morning the weather is fine let us begin thank you"_s);
        EXPECT_EQ(result.completedText, result.text);
        EXPECT_EQ(result.timestampedText, lines);
        EXPECT_EQ(result.completedTimestampedText, lines);
        // The last window's language wins: English, then German, then French.
        EXPECT_EQ(result.detectedLanguage, u"French"_s);
        EXPECT_EQ(result.audioDuration, 70.0);
        EXPECT_EQ(result.chunksCompleted, 3);
        EXPECT_EQ(result.chunksTotal, 3);
        EXPECT_EQ(engineLines(log).size(), 3);
        EXPECT_TRUE(engineLines(log)[1].startsWith(u"[Qwen3ASR17B] Chunk 2/3 mode=%1 prompt_tokens="_s.arg(
            finalOnly ? u"final_only"_s : u"streaming"_s)));

        const std::vector<Result> partials = progress.partials();
        // Counts of the partials whose running text is the completed text, as after a whole
        // window. Their exact order is only checked for the final-only mode, where no partials per
        // token are mixed in.
        std::vector<int> completedAfterWindows;
        bool sawRunningText = false;
        for (const Result& partial : partials) {
            EXPECT_TRUE(partial.failedWindowsSeconds.empty());
            EXPECT_EQ(partial.chunksTotal, 3);
            if (partial.text == partial.completedText)
                completedAfterWindows.push_back(partial.chunksCompleted);
            // The first word of the second window. The running text is already ahead, while the
            // completed text, the count and the language still stand at the first window. The
            // German of this window is not reported before the window is done.
            if (partial.text == u"good morning the weather is fine let"_s) {
                sawRunningText = true;
                EXPECT_EQ(partial.completedText, u"good morning the weather is fine"_s);
                EXPECT_EQ(partial.chunksCompleted, 1);
                EXPECT_EQ(partial.detectedLanguage, u"English"_s);
            }
        }
        if (finalOnly) {
            EXPECT_EQ(partials.size(), 3u);
            EXPECT_EQ(completedAfterWindows, (std::vector<int> {1, 2, 3}));
            EXPECT_FALSE(sawRunningText);
        } else {
            // A partial per token (6 + 3 + 2) and one per window.
            EXPECT_EQ(partials.size(), 14u);
            EXPECT_TRUE(sawRunningText);
        }
        expectIdle();
    }
}

// The first item of a window that reaches the limit is split once; a half
// that reaches it is given up, and only then does the next window start.
TEST_F(Qwen3TranscriptionTest, aWindowAtTheTokenLimitIsRetriedAsTwoHalves) {
    Qwen3Timeline timeline(10 * kSecond);
    timeline.say(kSecond / 2, 4 * kSecond, u"first half words"_s).say(6 * kSecond, 19 * kSecond / 2, u"second half words"_s);
    runtime.setTimeline(timeline);
    const std::vector<float> samples = timeline.samples();
    // The window is 10 s, so the search runs from 3 to 7 s. The utterances end at 4 s and begin
    // again at 6 s, so the split has to lie between them and each half keeps its whole sentence.
    const std::optional<qint64> point = Qwen3ASR17BContext::lowEnergySplitPoint({0, 10 * kSecond}, samples);
    ASSERT_TRUE(point);
    ASSERT_GE(*point, 4 * kSecond);
    ASSERT_LE(*point, 6 * kSecond);
    const QString splitAt = formatClockTimestamp(static_cast<double>(*point) / kSecond);

    struct Case {
        const char* what;
        ScriptedQwen3AsrRuntime::LimitRule rule;
        QString text;
        std::vector<std::pair<double, double>> failed;
        // The completed counts in the order of the partials. Only a half that decodes hands out a
        // partial. The window counts as completed with its second half, so two good halves give 0
        // and then 1, and a failed first half leaves just the 1.
        std::vector<int> progress;
    };
    const double half = static_cast<double>(*point) / kSecond;
    const Case cases[] = {
        {"both halves decode", [](std::optional<qint64>, qint64 count) { return count == 10 * kSecond; },
         u"first half words second half words"_s, {}, {0, 1}},
        {"the second half fails too",
         [&](std::optional<qint64> start, qint64 count) { return count == 10 * kSecond || start == *point; },
         u"first half words"_s, {{half, 10.0}}, {0}},
        {"the first half fails too",
         [](std::optional<qint64> start, qint64 count) { return count == 10 * kSecond || start == 0; },
         u"second half words"_s, {{0.0, half}}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        runtime.hitLimitWhen(c.rule);
        // The runtime keeps its calls across the cases, so the calls of this run start at this
        // index.
        const size_t callsBefore = runtime.generationCalls().size();
        LogCapture log;
        ProgressLog progress;
        const Result result = transcribe(samples, true, &progress);
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(result.failedWindowsSeconds, c.failed);
        // The window counts as completed in the final result even if one of its halves was given
        // up, although the last partial may still have said 0.
        EXPECT_EQ(result.chunksCompleted, 1);
        std::vector<int> completed;
        for (const Result& partial : progress.partials())
            completed.push_back(partial.chunksCompleted);
        EXPECT_EQ(completed, c.progress);

        const std::vector<ScriptedQwen3AsrRuntime::GenerationCall> calls = runtime.generationCalls();
        ASSERT_EQ(calls.size() - callsBefore, 3u) << "a window is decoded at most three times";
        // The order is the whole window, then the first half, then the second. The second half is
        // decoded even when the first one failed.
        EXPECT_EQ(calls[callsBefore].count, 10 * kSecond);
        EXPECT_EQ(calls[callsBefore + 1].start, 0);
        EXPECT_EQ(calls[callsBefore + 1].count, *point);
        EXPECT_EQ(calls[callsBefore + 2].start, *point);
        EXPECT_TRUE(log.contains(u"[Qwen3ASR17B] Chunk 1/1 hit the 448-token limit \u2014 retrying as two halves split "
                                 u"at "_s + splitAt));
        // The line is written for a half that decoded. A failed half has its own message, checked
        // below.
        EXPECT_EQ(log.countStartingWith(u"[Qwen3ASR17B] Chunk 1/1 (half) mode=final_only"_s),
                  c.failed.empty() ? 2 : 1);
        if (!c.failed.empty()) {
            EXPECT_TRUE(log.contains(u"[Qwen3ASR17B] Chunk 1/1 window %1 --> %2 still exceeds the token limit \u2014 "
                                     u"recorded as a failed window, continuing"_s.arg(
                                         formatClockTimestamp(c.failed[0].first), formatClockTimestamp(c.failed[0].second))));
            // The seconds come from the failed range itself, so a second half that starts at 5 s
            // would be reported as 5.0 of 10.0.
            EXPECT_TRUE(log.contains(u"[Qwen3ASR17B] Finished with 1 failed window(s), %1s of 10.0s not transcribed"_s.arg(
                c.failed[0].second - c.failed[0].first, 0, 'f', 1)));
        }
        expectIdle();
    }
}

TEST_F(Qwen3TranscriptionTest, withNoTextButFailedWindowsTheRunReachedTheLimit) {
    runtime.hitLimitWhen([](std::optional<qint64>, qint64) { return true; });
    struct Case {
        const char* what;
        qint64 samples;
        size_t calls;
    };
    // Under 4 s there is nothing to split; 40 s are two windows, each split.
    for (const Case& c : {Case {"3.9 s", 62'400, 1}, Case {"40 s", 40 * kSecond, 6}}) {
        SCOPED_TRACE(c.what);
        const size_t before = runtime.generationCalls().size();
        LogCapture log;
        const std::exception_ptr error = transcriptionError(std::vector<float>(static_cast<size_t>(c.samples), 0.0f));
        // Having no text at all is an error here. With some text the failed windows are only
        // listed in the result, as in the test above.
        EXPECT_EQ(kindOf(error), Qwen3ASR17BError::Kind::generationLimitReached);
        EXPECT_EQ(runtime.generationCalls().size() - before, c.calls);
        if (c.calls == 1) {
            EXPECT_TRUE(log.contains(u"[Qwen3ASR17B] Chunk 1/1 window 00:00:00.000 --> 00:00:03.900 still exceeds the "
                                     u"token limit \u2014 recorded as a failed window, continuing"_s));
        }
        expectIdle();
    }
}

TEST_F(Qwen3TranscriptionTest, aBlankWindowAddsNoLineButCountsAsCompleted) {
    Qwen3Timeline timeline(40 * kSecond);
    // The second utterance is only spaces and has no language, and it lies in the second window,
    // since the cut comes between 25 and 30 s.
    timeline.say(2 * kSecond, 8 * kSecond, u"spoken"_s).say(32 * kSecond, 38 * kSecond, u"   "_s, QString());
    runtime.setTimeline(timeline);
    ProgressLog progress;
    const Result result = transcribe(timeline.samples(), true, &progress);
    EXPECT_EQ(result.text, u"spoken"_s);
    // One line and no line break: the blank window leaves neither an empty timestamp line nor
    // extra spaces in the text.
    EXPECT_EQ(result.timestampedText.count(u'\n'), 0);
    EXPECT_EQ(result.chunksCompleted, 2);
    // The blank window still hands out its partial, so a progress display reaches 2 of 2.
    ASSERT_EQ(progress.partials().size(), 2u);
    EXPECT_EQ(progress.partials()[1].chunksCompleted, 2);
    EXPECT_EQ(progress.partials()[1].text, u"spoken"_s);
    // An empty language does not replace one reported before.
    EXPECT_EQ(result.detectedLanguage, u"English"_s);
}

TEST_F(Qwen3TranscriptionTest, refusalsChangeNothing) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::vector<float> samples;
        QString text;
    };
    // The order matters. The second case sets the crash count, and the third has to remove it
    // again, or the count would answer before the missing model does. The unload comes last
    // because no case after it needs the model.
    const Case cases[] = {
        {"empty audio", [] {}, {}, u"Qwen3-ASR transcription failed: audio is empty"_s},
        {"confirmed crash", [&] { settings.seed(u"qwenMLXFailCount"_s, 2); }, std::vector<float>(kSecond, 0.1f),
         Qwen3ASR17BError::backendDisabled().userText()},
        {"no model", [&] { settings.remove(u"qwenMLXFailCount"_s); runTask(engine().unload()); },
         std::vector<float>(kSecond, 0.1f), Qwen3ASR17BError::modelNotLoaded().userText()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        EXPECT_EQ(userTextOf(transcriptionError(c.samples)), c.text);
        // Checked after each case over the whole test, so no refusal reached the model.
        EXPECT_TRUE(runtime.generationCalls().empty());
        expectNoMarks();
        EXPECT_FALSE(engine().offlineTranscriptionActive());
    }
}

TEST_F(Qwen3TranscriptionTest, aSecondRunWhileOneStreamsIsRefusedAndTheFirstFinishes) {
    runtime.holdStreams(1);
    StartedTask<Result> first(engine().transcribe(std::vector<float>(kSecond, 0.1f), std::nullopt, false));
    // The second run is only refused while the first is really active, so the test waits until its
    // stream is held.
    ASSERT_TRUE(spinUntil([&] { return runtime.streamsWaiting() == 1; }));
    EXPECT_TRUE(engine().offlineTranscriptionActive());
    EXPECT_EQ(userTextOf(transcriptionError(std::vector<float>(kSecond, 0.1f))),
              u"Qwen3-ASR transcription failed: another offline transcription is active"_s);
    // The refused run must not clear the flag on its way out, since the flag belongs to the first
    // run. The same goes for the mark counted below.
    EXPECT_TRUE(engine().offlineTranscriptionActive());
    EXPECT_EQ(breakers->qwen3ASR17BOperationCount(), 1);
    runtime.releaseStreams();
    EXPECT_EQ(first.result().text, u"hello world"_s);
    expectIdle();
}

TEST_F(Qwen3TranscriptionTest, anUnloadDuringAStreamingRunLetsItFinishWithItsModel) {
    runtime.holdStreams(1);
    StartedTask<Result> running(engine().transcribe(std::vector<float>(40 * kSecond, 0.1f), std::nullopt, false));
    ASSERT_TRUE(spinUntil([&] { return runtime.streamsWaiting() == 1; }));
    // The unload does not wait for the run. The engine forgets the model at once, and the run
    // keeps it alive through its own reference.
    runTask(engine().unload());
    EXPECT_FALSE(engine().isLoaded());
    EXPECT_EQ(runtime.modelsAlive(), 1) << "the run still holds its model";
    runtime.releaseStreams();
    const Result result = running.result();
    // 40 s are two windows, so the second one was decoded after the unload, still with the old
    // model.
    EXPECT_EQ(result.text, u"hello world hello world"_s);
    EXPECT_EQ(result.chunksCompleted, 2);
    // The run lets go of its model on the engine's worker, which may come
    // after its result has reached the caller.
    EXPECT_TRUE(spinUntil([&] { return runtime.modelsAlive() == 0; }));
    expectIdle();
}

TEST_F(Qwen3TranscriptionTest, aFailedGenerationEndsTheRun) {
    struct Case {
        const char* what;
        std::function<void(int call)> inject;
        bool finalOnly;
        std::optional<Qwen3ASR17BError::Kind> kind;
        QString text;
    };
    // The cases share one engine, so each also shows that the failure before it left the engine
    // able to run again. Library and MLX errors are wrapped in transcriptionFailed, while an error
    // of the engine's own type keeps its kind and text.
    const Case cases[] = {
        {"stream without a result", [&](int call) { runtime.endStreamWithoutResult(call); }, false,
         Qwen3ASR17BError::Kind::transcriptionFailed,
         u"Qwen3-ASR transcription failed: stream ended without a final result"_s},
        {"MLX failure",
         [&](int) { mlx.failScopeCall(static_cast<int>(mlx.scopeCalls().size()) + 2, u"command buffer failed"_s); },
         true, Qwen3ASR17BError::Kind::transcriptionFailed, u"Qwen3-ASR transcription failed: command buffer failed"_s},
        {"library failure",
         [&](int call) {
             runtime.failGeneration(call, std::make_exception_ptr(MlxLoaderError::generationFailed(u"decoder"_s)));
         },
         false, Qwen3ASR17BError::Kind::transcriptionFailed,
         u"Qwen3-ASR transcription failed: The speech model could not produce a result."_s},
        {"an engine error passes as it is",
         [&](int call) { runtime.failGeneration(call, std::make_exception_ptr(Qwen3ASR17BError::modelNotLoaded())); },
         true, Qwen3ASR17BError::Kind::modelNotLoaded, Qwen3ASR17BError::modelNotLoaded().userText()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second window's call fails; the first window's text is not returned.
        c.inject(static_cast<int>(runtime.generationCalls().size()) + 2);
        const int clears = mlx.cacheClears();
        ProgressLog progress;
        std::exception_ptr error;
        try {
            runTask(engine().transcribe(std::vector<float>(40 * kSecond, 0.1f), std::nullopt, c.finalOnly,
                                        progress.callback()));
        } catch (...) {
            error = std::current_exception();
        }
        EXPECT_EQ(kindOf(error), c.kind);
        EXPECT_EQ(userTextOf(error), c.text);
        EXPECT_FALSE(progress.partials().empty()) << "partials already delivered stand";
        // At least three clears are expected, so the failing run clears the cache as well as the
        // window before it.
        EXPECT_GT(mlx.cacheClears(), clears + 2);
        expectIdle();
        // A failed run does not cost the loaded model, unlike a failed load.
        EXPECT_TRUE(engine().isLoaded());
    }
}

TEST_F(Qwen3TranscriptionTest, aCancelledRunEndsAsCancelled) {
    std::stop_source before;
    // Stopped before the run begins, so the run ends without a single generation call.
    before.request_stop();
    EXPECT_TRUE(isCancelled(transcriptionError(std::vector<float>(kSecond, 0.1f), true, before.get_token())));
    EXPECT_TRUE(runtime.generationCalls().empty());
    expectIdle();

    runtime.holdStreams(1);
    std::stop_source during;
    StartedTask<Result> running(
        engine().transcribe(std::vector<float>(kSecond, 0.1f), std::nullopt, false, {}, during.get_token()));
    ASSERT_TRUE(spinUntil([&] { return runtime.streamsWaiting() == 1; }));
    during.request_stop();
    // The held stream is not released first: the stop alone has to end the run, even while the
    // model gives nothing back.
    EXPECT_TRUE(isCancelled(running.error()));
    expectIdle();
}

TEST_F(Qwen3TranscriptionTest, aNormalisedFileIsReadWindowByWindow) {
    const Qwen3Timeline timeline = conversation();
    runtime.setTimeline(timeline);
    const Result inMemory = transcribe(timeline.samples());
    const Result fromFile =
        runTask(engine().transcribeNormalizedAudio(writeReceipt(timeline, 70.0), std::nullopt, true));
    // Compares the whole result, so windows, timestamps, languages and duration agree whichever
    // way the samples come in.
    EXPECT_EQ(fromFile, inMemory);

    // Under a second: the samples go the in-memory way and are padded.
    Qwen3Timeline shortOne(12'000);
    shortOne.say(0, 12'000, u"yes"_s);
    runtime.setTimeline(shortOne);
    const Result padded =
        runTask(engine().transcribeNormalizedAudio(writeReceipt(shortOne, 0.75), std::nullopt, true));
    EXPECT_EQ(padded.text, u"yes"_s);
    EXPECT_EQ(padded.audioDuration, 0.75);
    EXPECT_EQ(runtime.generationCalls().back().count, kSecond);
    expectIdle();
}

TEST_F(Qwen3TranscriptionTest, aNormalisedFileOfTheWrongSizeIsRefusedBeforeAnythingRuns) {
    const Qwen3Timeline timeline = conversation();
    NormalizedAudioSourceReceipt receipt = writeReceipt(timeline, 70.0);
    // Each sample takes 4 bytes, so the file is exactly one sample short of what the receipt
    // promises: 4,479,996 bytes in place of 4,480,000.
    QFile(receipt.url.toLocalFile()).resize(timeline.totalSamples() * 4 - 4);
    try {
        runTask(engine().transcribeNormalizedAudio(receipt, std::nullopt, true));
        ADD_FAILURE() << "a short file was transcribed";
    } catch (const NormalizedAudioSourceError& error) {
        EXPECT_EQ(error.kind(), NormalizedAudioSourceError::Kind::invalidPayloadSize);
        // The error carries the size that was found, not the size expected.
        EXPECT_EQ(error.first(), static_cast<double>(timeline.totalSamples() * 4 - 4));
    }
    // No samples at all: an empty file is empty audio, a missing one its error.
    QFile(receipt.url.toLocalFile()).resize(0);
    // The receipt has to agree with the emptied file, or the size check would answer first.
    receipt.sampleCount = 0;
    EXPECT_EQ(userTextOf([&] {
                  try {
                      runTask(engine().transcribeNormalizedAudio(receipt, std::nullopt, true));
                  } catch (...) {
                      return std::current_exception();
                  }
                  return std::exception_ptr();
              }()),
              u"Qwen3-ASR transcription failed: audio is empty"_s);
    QFile::remove(receipt.url.toLocalFile());
    // The count is no longer zero, so the empty-audio answer cannot come up here and the missing
    // file itself is reported.
    receipt.sampleCount = 16;
    EXPECT_THROW(runTask(engine().transcribeNormalizedAudio(receipt, std::nullopt, true)), PosixError);
    EXPECT_TRUE(runtime.generationCalls().empty());
    EXPECT_FALSE(engine().offlineTranscriptionActive());
    // After three different refusals the engine is still idle, with no mark and no crash count.
    expectIdle();
}

// A receipt whose decoded duration is shorter than its samples: a failed
// window that starts after the end is recorded with no length at its start,
// and the run goes on.
TEST_F(Qwen3TranscriptionTest, aFailedWindowPastTheDecodedDurationHasNoLength) {
    Qwen3Timeline timeline(40 * kSecond);
    timeline.say(2 * kSecond, 8 * kSecond, u"early words"_s).say(32 * kSecond, 38 * kSecond, u"late words"_s);
    runtime.setTimeline(timeline);
    // Lets only windows that start at 0 succeed. The second window reaches the limit and so do
    // both of its halves. The start may be absent, so it is tested before it is read.
    runtime.hitLimitWhen([](std::optional<qint64> start, qint64) { return start && *start > 0; });
    LogCapture log;
    const Result result = runTask(engine().transcribeNormalizedAudio(writeReceipt(timeline, 20.0), std::nullopt, true));
    EXPECT_EQ(result.text, u"early words"_s);
    // The two halves of the second window, not the window itself.
    ASSERT_EQ(result.failedWindowsSeconds.size(), 2u);
    // Both halves start after 25 s, beyond the decoded 20 s. Capping the end at 20 alone would put
    // it before the start and give a negative length, so the end is the start itself.
    for (const auto& [start, end] : result.failedWindowsSeconds) {
        EXPECT_GT(start, 20.0);
        EXPECT_EQ(end, start);
    }
    // The first window runs past 25 s in samples, but its line ends at the decoded 20 s.
    EXPECT_TRUE(result.timestampedText.startsWith(u"[00:00:00.000 --> 00:00:20.000]  early words"_s));
    // Two failed windows with no length add up to 0.0 s, so the sum does not go below zero.
    EXPECT_TRUE(log.contains(u"[Qwen3ASR17B] Finished with 2 failed window(s), 0.0s of 20.0s not transcribed"_s));
    expectIdle();
}
