/*
 * Runs the transcription engine against scripted model and MLX runtimes and checks text,
 * timestamps, progress, cancellation, errors and the stored fail count. One timeline feeds both
 * sides of a run: its samples are the audio, and the model runtime answers from the same timeline.
 * Processing time comes from a test clock that the model calls push forward, so durations can be
 * compared with fixed numbers. The runtimes keep their call records for a whole test, so loops
 * over several runs note the count beforehand and look only at what was added. Settings and log
 * persist in the same way and are reset where a check depends on them.
 */
#include "SenseVoiceFixture.h"

#include "audio/chunks/BoundedChunkPlanner.h"
#include "audio/decode/AudioDecodeError.h"
#include "audio/normalize/NormalizedAudioSourceReceipt.h"
#include "core/CancelledError.h"
#include "core/PosixError.h"
#include "recognition/SegmentTimestamp.h"
#include "runtimes/mlx/MlxError.h"

#include <QFile>
#include <QUrl>

#include <cerrno>
#include <stop_token>

using namespace Qt::Literals::StringLiterals;

namespace {

// Samples per second. Positions are written as multiples of it and durations are sample counts
// divided by it: 480'000 samples are 30 s.
constexpr qint64 kSecond = 16'000;

// Every case runs over samples in memory and over a mapped normalised copy.
enum class Source { samples, mappedFile };

const char* sourceName(Source source) {
    return source == Source::samples ? "samples" : "mapped file";
}

// 75 s of speech with pauses at 28 s and 56 s, where the planner cuts, and
// an utterance in each of the three chunks.
SenseVoiceTimeline threeChunkTimeline() {
    // Each pause is one second wide, 27.5 to 28.5 s and 55.5 to 56.5 s, so cuts inside them give
    // chunks of roughly 28, 28 and 19 s, all under the 30 s limit. The utterances lie clear of
    // both pauses, so such a cut splits none of them. The second one starts with a space and a
    // comma to exercise the joining of chunk texts.
    SenseVoiceTimeline timeline(75 * kSecond);
    timeline.quiet(27 * kSecond + kSecond / 2, 28 * kSecond + kSecond / 2)
        .quiet(55 * kSecond + kSecond / 2, 56 * kSecond + kSecond / 2)
        .say(1 * kSecond, 4 * kSecond, u"Hello world"_s, u"HAPPY"_s, u"en"_s)
        .say(29 * kSecond, 31 * kSecond, u" , again. "_s, u"SAD"_s, u"en"_s)
        .say(60 * kSecond, 62 * kSecond, u"再见。"_s, u"NEUTRAL"_s, u"zh"_s);
    return timeline;
}

// Holds a loaded engine and sends one timeline through either of its two entry points, so that a
// test can expect the same outcome from samples and from a file.
class SenseVoiceContextTranscription : public SenseVoiceFixture {
protected:
    // The model folder must be on disk before the load. The clock is switched on and the log
    // cleared last, so a test starts with no log lines from loading.
    void SetUp() override {
        SenseVoiceModelFolder::write(modelFolder());
        engine = makeContext();
        runTask(engine->load());
        // Every model call takes 1.5 s on the test's clock.
        runtime.setInsideCall([this] {
            if (advanceClock)
                clock.setMonotonicSeconds(clock.monotonicSeconds() + 1.5);
        });
        advanceClock = true;
        log.clear();
    }

    // Hands the timeline to the runtime before starting the engine, because the scripted answers
    // must match the audio of this run. It is a plain function that returns the engine's task, not
    // a coroutine itself.
    QCoro::Task<SenseVoiceTranscriptionResult> transcribe(Source source, const SenseVoiceTimeline& timeline,
                                                          std::optional<QString> language = std::nullopt,
                                                          SenseVoiceProgressCallback progress = {},
                                                          std::stop_token stop = {}) {
        runtime.setTimeline(timeline);
        if (source == Source::samples)
            return engine->transcribe(timeline.samples(), std::move(language), std::move(progress), stop);
        // The counter gives each run a new file name, so a run never maps a file written for an
        // earlier one.
        const QString path = root.file(u"audio-%1.f32"_s.arg(++files_));
        // EXPECT rather than ASSERT, since a failing ASSERT returns without a value and does not
        // compile in a function that returns a task.
        EXPECT_TRUE(timeline.writeNormalized(path));
        return engine->transcribeNormalizedAudio(receipt(path, timeline.totalSamples()), std::move(language),
                                                 std::move(progress), stop);
    }

    // Describes a file as holding sampleCount samples without looking at it. The refusal test
    // relies on this to pass counts that disagree with the file.
    static NormalizedAudioSourceReceipt receipt(const QString& path, qint64 sampleCount) {
        NormalizedAudioSourceReceipt receipt;
        receipt.url = QUrl::fromLocalFile(path);
        receipt.sampleCount = sampleCount;
        receipt.decodedDuration = static_cast<double>(sampleCount) / kSecond;
        // A sample is a four-byte float, so 1000 samples are announced as 4000 bytes.
        receipt.normalizedByteCount = static_cast<quint64>(sampleCount) * 4;
        return receipt;
    }

    // The runtime's calls as sample ranges.
    std::vector<BoundedChunk> calledRanges() const {
        // Turns start and count into half-open ranges, the form the planner returns, so the two
        // can be compared directly. A call at 100 with count 50 becomes {100, 150}. The list
        // covers all calls since the runtime was created.
        std::vector<BoundedChunk> ranges;
        for (const ScriptedSenseVoiceRuntime::Call& call : runtime.calls())
            ranges.push_back({call.start, call.start + call.count});
        return ranges;
    }

    std::unique_ptr<SenseVoiceContext> engine;
    bool advanceClock = false;
    // Number of normalised files written so far in this test.
    int files_ = 0;
};

} // namespace

TEST_F(SenseVoiceContextTranscription, thirtySecondsGoInOnePassAndOneSampleMoreIsChunked) {
    for (const Source source : {Source::samples, Source::mappedFile}) {
        // 480'000 samples are exactly 30 s, the longest audio taken in one pass; 480'001 is the
        // first length that has to be split.
        for (const qint64 count : {qint64(480'000), qint64(480'001)}) {
            SCOPED_TRACE(std::string(sourceName(source)) + " " + std::to_string(count));
            const int callsBefore = static_cast<int>(runtime.calls().size());
            const SenseVoiceTranscriptionResult result =
                runTask(transcribe(source, SenseVoiceTimeline(count).say(0, kSecond, u"Hi."_s)));
            const std::vector<BoundedChunk> ranges = calledRanges();
            // Drops the calls of the earlier iterations, which the runtime still remembers.
            const std::vector<BoundedChunk> calls(ranges.begin() + callsBefore, ranges.end());
            EXPECT_EQ(result.text, u"Hi."_s);
            EXPECT_DOUBLE_EQ(result.audioDuration, static_cast<double>(count) / kSecond);
            if (count == 480'000) {
                EXPECT_EQ(calls, (std::vector<BoundedChunk> {{0, count}}));
                // A single pass reports 0 of 1 chunks even though it succeeded; completed chunks
                // are counted only in a chunked run.
                EXPECT_EQ(result.chunksCompleted, 0);
                EXPECT_EQ(result.chunksTotal, 1);
            } else {
                // Where the planner cuts is left open here. What must hold is that the ranges
                // start at 0, end at the last sample and follow each other without gap or overlap,
                // so the one extra sample is neither lost nor read twice.
                ASSERT_GE(calls.size(), 2u);
                EXPECT_EQ(calls.front().start, 0);
                EXPECT_EQ(calls.back().end, count);
                for (size_t i = 1; i < calls.size(); ++i)
                    EXPECT_EQ(calls[i].start, calls[i - 1].end);
                EXPECT_EQ(result.chunksCompleted, static_cast<int>(calls.size()));
                EXPECT_EQ(result.chunksTotal, static_cast<int>(calls.size()));
            }
        }
    }
}

TEST_F(SenseVoiceContextTranscription, aChunkedRunReportsEachChunkAndJoinsTheirSentences) {
    const SenseVoiceTimeline timeline = threeChunkTimeline();
    const std::vector<float> samples = timeline.samples();
    // The expected ranges come from the planner itself, given the same samples and settings, so
    // this test checks that the engine follows the plan and not where exactly the plan cuts.
    const std::vector<BoundedChunk> plan =
        planBoundedASRChunks(timeline.totalSamples(), samples, BoundedChunkSettings::senseVoice());
    // Must be an ASSERT, because plan[0] and plan[1] are indexed next.
    ASSERT_EQ(plan.size(), 3u);
    const double cut1 = static_cast<double>(plan[0].end) / kSecond;
    const double cut2 = static_cast<double>(plan[1].end) / kSecond;
    ASSERT_GT(cut1, 27.5);
    ASSERT_LT(cut2, 56.5);

    // Result of the first source. The second source has to equal it in whatever fields the
    // result's equality compares.
    std::optional<SenseVoiceTranscriptionResult> first;
    for (const Source source : {Source::samples, Source::mappedFile}) {
        SCOPED_TRACE(sourceName(source));
        const size_t callsBefore = runtime.calls().size();
        std::vector<SenseVoiceTranscriptionResult> partials;
        log.clear();
        const int clearsBefore = mlx.cacheClears();
        const SenseVoiceTranscriptionResult result = runTask(transcribe(
            source, timeline, std::nullopt,
            [&](const SenseVoiceTranscriptionResult& partial) { partials.push_back(partial); }));

        const std::vector<BoundedChunk> ranges = calledRanges();
        EXPECT_EQ(std::vector<BoundedChunk>(ranges.begin() + static_cast<long>(callsBefore), ranges.end()), plan);
        // Without a hint the model is asked for "auto", and number and punctuation formatting is
        // requested for each chunk, not just the first.
        for (size_t i = callsBefore; i < runtime.calls().size(); ++i) {
            EXPECT_EQ(runtime.calls()[i].language, u"auto"_s);
            EXPECT_TRUE(runtime.calls()[i].inverseTextNormalization);
        }

        ASSERT_EQ(partials.size(), 3u);
        // Each partial holds the whole text so far, not just the new chunk. The second chunk's " ,
        // again. " is trimmed and its comma joins "Hello world" without a space; the Chinese
        // sentence is also appended without one.
        const QStringList partialTexts {partials[0].text, partials[1].text, partials[2].text};
        EXPECT_EQ(partialTexts, (QStringList {u"Hello world"_s, u"Hello world, again."_s,
                                              u"Hello world, again.再见。"_s}));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(partials[static_cast<size_t>(i)].chunksCompleted, i + 1);
            EXPECT_EQ(partials[static_cast<size_t>(i)].chunksTotal, 3);
            EXPECT_EQ(partials[static_cast<size_t>(i)].audioDuration, 75.0);
            // The time is cumulative: 1.5, 3.0 and 4.5 s after the first, second and third model
            // call.
            EXPECT_DOUBLE_EQ(partials[static_cast<size_t>(i)].processingTime, 1.5 * (i + 1));
        }
        // Language and emotion are those of the latest chunk, so they change from partial to
        // partial and the final result carries the last chunk's zh and NEUTRAL.
        EXPECT_EQ(partials[0].detectedEmotion, u"HAPPY"_s);
        EXPECT_EQ(partials[1].detectedEmotion, u"SAD"_s);
        EXPECT_EQ(partials[1].detectedLanguage, u"en"_s);

        EXPECT_EQ(result.text, u"Hello world, again.再见。"_s);
        // A line spans its whole chunk, not the utterance: "Hello world" is spoken from 1 to 4 s
        // but its line runs from 0 to the first cut. The comma that opens the second chunk's text
        // is moved to the end of the first line. Each cut appears twice, as the end of one line
        // and the start of the next.
        const QString expectedLines = u"[00:00:00.000 --> %1]  Hello world,\n[%1 --> %2]  again.\n"
                                      u"[%2 --> 00:01:15.000]  再见。"_s.arg(formatSegmentTimestamp(cut1),
                                                                         formatSegmentTimestamp(cut2));
        EXPECT_EQ(result.timestampedText, expectedLines);
        EXPECT_EQ(result.detectedLanguage, u"zh"_s);
        EXPECT_EQ(result.detectedEmotion, u"NEUTRAL"_s);
        EXPECT_EQ(result.audioDuration, 75.0);
        EXPECT_DOUBLE_EQ(result.processingTime, 4.5);
        EXPECT_EQ(result.chunksCompleted, 3);
        EXPECT_EQ(result.chunksTotal, 3);
        EXPECT_EQ(partials[2].text, result.text);
        EXPECT_EQ(partials[2].timestampedText, result.timestampedText);

        EXPECT_TRUE(log.contains(u"[SenseVoice] Split 75.0s audio into 3 chunk(s) (max 30.0s each)"_s));
        // 75 s of audio in 3 × 1.5 = 4.5 s gives 16.67, printed as 16.7.
        EXPECT_TRUE(log.contains(u"[SenseVoice] Total: 75.0s audio → 4.50s processing (16.7x RT), 3 chunks"_s));
        EXPECT_EQ(log.countStartingWith(u"[BoundedASR][Memory] backend=sensevoice chunks=0/3 "_s), 1);
        EXPECT_EQ(log.countStartingWith(u"[BoundedASR][Memory] backend=sensevoice chunks=3/3 "_s), 1);
        // Once before the run, and before and after each model call.
        EXPECT_EQ(mlx.cacheClears() - clearsBefore, 1 + 2 * 3);
        if (first) {
            EXPECT_EQ(result, *first);
        }
        first = result;
    }
}

// A chunk whose text trims to nothing adds no segment, yet counts and sets
// the language and emotion the result reports.
TEST_F(SenseVoiceContextTranscription, anEmptyChunkCountsAndSetsLanguageAndEmotion) {
    // Same pauses as threeChunkTimeline, hence three chunks: one with text, one with no utterance,
    // and one whose text is only white space but which still carries a language and an emotion.
    SenseVoiceTimeline quietEnd(75 * kSecond);
    quietEnd.quiet(27 * kSecond + kSecond / 2, 28 * kSecond + kSecond / 2)
        .quiet(55 * kSecond + kSecond / 2, 56 * kSecond + kSecond / 2)
        .say(1 * kSecond, 4 * kSecond, u"Hello."_s, u"HAPPY"_s, u"en"_s)
        .say(60 * kSecond, 62 * kSecond, u" \n "_s, u"EMO_UNKNOWN"_s, u"ja"_s);
    for (const Source source : {Source::samples, Source::mappedFile}) {
        SCOPED_TRACE(sourceName(source));
        std::vector<SenseVoiceTranscriptionResult> partials;
        const SenseVoiceTranscriptionResult result = runTask(transcribe(
            source, quietEnd, std::nullopt,
            [&](const SenseVoiceTranscriptionResult& partial) { partials.push_back(partial); }));
        EXPECT_EQ(result.text, u"Hello."_s);
        // A single line has no line break, so neither empty chunk added a line of its own.
        EXPECT_EQ(result.timestampedText.count(u'\n'), 0);
        EXPECT_EQ(result.detectedLanguage, u"ja"_s);
        EXPECT_EQ(result.detectedEmotion, u"EMO_UNKNOWN"_s);
        EXPECT_EQ(result.chunksCompleted, 3);
        ASSERT_EQ(partials.size(), 3u);
        // The second chunk has no utterance at all: no language, no emotion.
        EXPECT_EQ(partials[1].detectedLanguage, u""_s);
        EXPECT_EQ(partials[1].detectedEmotion, u""_s);
        EXPECT_EQ(partials[1].text, u"Hello."_s);
    }
}

TEST_F(SenseVoiceContextTranscription, aSinglePassTakesTheModelsTextLanguageAndFirstEmotion) {
    // One single-pass run: the audio, the caller's language hint, the expected result, and in
    // hintSent the language the model must be asked for. A missing hint and an empty one both
    // become "auto".
    struct Case {
        const char* name;
        SenseVoiceTimeline timeline;
        std::optional<QString> hint;
        QString text;
        QString timestamped;
        QString language;
        QString emotion;
        QString hintSent;
    };
    // Some expectations are easy to misread. In the first case the utterance ends at 1 s, yet its
    // line runs to the end of the 2 s audio. A numeric emotion is reported as empty. With two
    // segments only the first one's emotion counts, so SAD on the second is not picked up. Silence
    // gives no text and no timestamp line, but the model's language is still reported.
    const Case cases[] = {
        {"untrimmed text",
         SenseVoiceTimeline(2 * kSecond).say(0, kSecond, u"  Hello world.  \n"_s, u"HAPPY"_s, u"en"_s),
         std::nullopt, u"Hello world."_s, u"[00:00:00.000 --> 00:00:02.000]  Hello world."_s, u"en"_s, u"HAPPY"_s,
         u"auto"_s},
        {"a language hint", SenseVoiceTimeline(kSecond).say(0, kSecond, u"你好。"_s, u"NEUTRAL"_s, u"zh"_s), u"zh"_s,
         u"你好。"_s, u"[00:00:00.000 --> 00:00:01.000]  你好。"_s, u"zh"_s, u"NEUTRAL"_s, u"zh"_s},
        {"an empty hint", SenseVoiceTimeline(kSecond).say(0, kSecond, u"Hi."_s), u""_s, u"Hi."_s,
         u"[00:00:00.000 --> 00:00:01.000]  Hi."_s, u""_s, u""_s, u"auto"_s},
        {"an emotion that is not a text", SenseVoiceTimeline(kSecond).say(0, kSecond, u"Hi."_s, 3, u"en"_s),
         std::nullopt, u"Hi."_s, u"[00:00:00.000 --> 00:00:01.000]  Hi."_s, u"en"_s, u""_s, u"auto"_s},
        {"an emotion only on the second segment",
         SenseVoiceTimeline(2 * kSecond).say(0, kSecond, u"One. "_s).say(kSecond, 2 * kSecond, u"Two."_s, u"SAD"_s),
         std::nullopt, u"One. Two."_s,
         u"[00:00:00.000 --> 00:00:01.000]  One.\n[00:00:01.000 --> 00:00:02.000]  Two."_s, u""_s, u""_s, u"auto"_s},
        {"silence", SenseVoiceTimeline(kSecond).languageOfSilence(u"yue"_s), std::nullopt, u""_s, u""_s, u"yue"_s,
         u""_s, u"auto"_s},
    };
    for (const Source source : {Source::samples, Source::mappedFile}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(sourceName(source)) + ": " + c.name);
            const SenseVoiceTranscriptionResult result = runTask(transcribe(source, c.timeline, c.hint));
            EXPECT_EQ(result.text, c.text);
            EXPECT_EQ(result.timestampedText, c.timestamped);
            EXPECT_EQ(result.detectedLanguage, c.language);
            EXPECT_EQ(result.detectedEmotion, c.emotion);
            EXPECT_EQ(result.chunksCompleted, 0);
            EXPECT_EQ(result.chunksTotal, 1);
            EXPECT_DOUBLE_EQ(result.processingTime, 1.5);
            // A single pass makes one model call, so the last recorded call belongs to this case.
            EXPECT_EQ(runtime.calls().back().language, c.hintSent);
            EXPECT_TRUE(runtime.calls().back().inverseTextNormalization);
        }
    }
    // The log is not cleared between cases, so this covers all of the runs above.
    EXPECT_TRUE(linesStartingWith(log, u"[SenseVoice] Split"_s).isEmpty());
}

TEST_F(SenseVoiceContextTranscription, refusesWhatCannotBeTranscribedBeforeAnyModelCall) {
    const QString empty = root.file(u"empty.f32"_s);
    const QString eight = root.file(u"eight.f32"_s);
    const QString short1000 = root.file(u"short.f32"_s);
    const QString long1000 = root.file(u"long.f32"_s);
    SenseVoiceModelFolder::writeFileOfSize(empty, {}, 0);
    SenseVoiceModelFolder::writeFileOfSize(eight, {}, 8);
    // 999 samples make 3996 bytes and 1001 make 4004, one float either side of the 4000 bytes that
    // a count of 1000 calls for.
    ASSERT_TRUE(SenseVoiceTimeline(999).writeNormalized(short1000));
    ASSERT_TRUE(SenseVoiceTimeline(1001).writeNormalized(long1000));

    struct PayloadCase {
        const char* name;
        QString path;
        qint64 sampleCount;
        qint64 byteCount;
    };
    // The count must match the file exactly. The last case pairs -2 with 8 bytes, the size of two
    // samples, so only the sign makes it wrong.
    for (const PayloadCase& c : {PayloadCase {"one float short", short1000, 1000, 3996},
                                 PayloadCase {"one float long", long1000, 1000, 4004},
                                 PayloadCase {"bytes for no samples", eight, 0, 8},
                                 PayloadCase {"a negative count", eight, -2, 8}}) {
        SCOPED_TRACE(c.name);
        const NormalizedAudioSourceError error = errorOf<NormalizedAudioSourceError>(
            engine->transcribeNormalizedAudio(receipt(c.path, c.sampleCount)));
        EXPECT_EQ(error.kind(), NormalizedAudioSourceError::Kind::invalidPayloadSize);
        // The error carries the size found on disk, for example 3996, not the 4000 bytes announced
        // by the receipt.
        EXPECT_EQ(error.first(), static_cast<double>(c.byteCount));
    }

    const SenseVoiceError fromSamples = errorOf<SenseVoiceError>(engine->transcribe({}));
    EXPECT_EQ(fromSamples.kind(), SenseVoiceError::Kind::transcriptionFailed);
    EXPECT_EQ(fromSamples.userText(), u"SenseVoice transcription failed: audio is empty"_s);
    // An empty file with a count of 0 agrees with its receipt, so it passes the size check and is
    // refused as empty audio, just like an empty sample vector.
    const SenseVoiceError fromFile = errorOf<SenseVoiceError>(engine->transcribeNormalizedAudio(receipt(empty, 0)));
    EXPECT_EQ(fromFile.message(), u"audio is empty"_s);
    const PosixError missing =
        errorOf<PosixError>(engine->transcribeNormalizedAudio(receipt(root.file(u"gone.f32"_s), 100)));
    EXPECT_EQ(missing.errorNumber(), ENOENT);

    // The stop is requested before the calls and the input is valid this time (short1000 really
    // holds 999 samples), so cancellation is the only reason left to refuse.
    std::stop_source stop;
    stop.request_stop();
    errorOf<CancelledError>(
        engine->transcribe(SenseVoiceTimeline(kSecond).samples(), std::nullopt, {}, stop.get_token()));
    errorOf<CancelledError>(
        engine->transcribeNormalizedAudio(receipt(short1000, 999), std::nullopt, {}, stop.get_token()));

    // The breaker outranks everything but a stop; then the model.
    settings.seed(senseVoiceKeys().failCount, 4);
    // Both inputs would fail on their own, one as empty audio and one for its size, which shows
    // that the disabled backend is reported first.
    EXPECT_EQ(errorOf<SenseVoiceError>(engine->transcribe({})).kind(), SenseVoiceError::Kind::backendDisabled);
    EXPECT_EQ(errorOf<SenseVoiceError>(engine->transcribeNormalizedAudio(receipt(short1000, 1000))).kind(),
              SenseVoiceError::Kind::backendDisabled);
    // The count has to go before the model is released, or the breaker would answer again and hide
    // modelNotLoaded.
    settings.remove(senseVoiceKeys().failCount);
    runTask(engine->release());
    const SenseVoiceError unloaded =
        errorOf<SenseVoiceError>(engine->transcribe(SenseVoiceTimeline(kSecond).samples()));
    EXPECT_EQ(unloaded.kind(), SenseVoiceError::Kind::modelNotLoaded);
    // Without a model even an empty file reports modelNotLoaded, so that check comes before the
    // one for empty audio.
    EXPECT_EQ(errorOf<SenseVoiceError>(engine->transcribeNormalizedAudio(receipt(empty, 0))).kind(),
              SenseVoiceError::Kind::modelNotLoaded);

    // Covers the whole test, including the load in SetUp.
    EXPECT_TRUE(runtime.calls().empty());
}

// A failure in the middle of a chunked run ends it; the chunks done are seen
// only by the progress callback. An MLX failure is counted, any other error
// of the model passes unchanged.
TEST_F(SenseVoiceContextTranscription, aFailingChunkEndsTheRunWithItsError) {
    for (const Source source : {Source::samples, Source::mappedFile}) {
        SCOPED_TRACE(sourceName(source));
        // Each source starts without a fail count; otherwise the second would add to the first
        // one's and the expected 1 would not hold.
        settings.remove(senseVoiceKeys().failCount);
        const int scopeCalls = static_cast<int>(mlx.scopeCalls().size());
        // Scope calls are numbered over the runtime's lifetime, and each chunk runs in one scope.
        // Two past the current count is therefore the second chunk of the next run, which is why
        // exactly one partial is reported.
        mlx.failScopeCall(scopeCalls + 2, u"command buffer 7 failed"_s, false);
        int partials = 0;
        const SenseVoiceError error = errorOf<SenseVoiceError>(
            transcribe(source, threeChunkTimeline(), std::nullopt,
                       [&](const SenseVoiceTranscriptionResult&) { ++partials; }));
        EXPECT_EQ(error.kind(), SenseVoiceError::Kind::transcriptionFailed);
        EXPECT_EQ(error.message(), u"MLX error: command buffer 7 failed"_s);
        EXPECT_EQ(partials, 1);
        EXPECT_EQ(failCount(), 1);
        EXPECT_FALSE(hasSentinel());

        // Read again here because the failed run has already made calls. The next call is the
        // first chunk of the second run.
        const int calls = static_cast<int>(runtime.calls().size());
        runtime.failTranscription(calls + 1, std::make_exception_ptr(MlxLoaderError::generationFailed(u"decoder"_s)));
        const MlxLoaderError other = errorOf<MlxLoaderError>(transcribe(source, threeChunkTimeline()));
        EXPECT_EQ(other.kind(), MlxLoaderError::Kind::generationFailed);
        // Still 1 from the MLX failure: the loader error reaches the caller with its own type and
        // leaves the count alone. The sentinel is removed after either kind of failure.
        EXPECT_EQ(failCount(), 1);
        EXPECT_FALSE(hasSentinel());
    }
}

TEST_F(SenseVoiceContextTranscription, aStopEndsTheRunAsCancelledBetweenChunksAndAfterASinglePass) {
    for (const Source source : {Source::samples, Source::mappedFile}) {
        SCOPED_TRACE(sourceName(source));
        // Created anew for each source, since a stop source cannot be reset once a stop was
        // requested.
        std::stop_source between;
        const size_t before = runtime.calls().size();
        int partials = 0;
        errorOf<CancelledError>(transcribe(
            source, threeChunkTimeline(), std::nullopt,
            [&](const SenseVoiceTranscriptionResult&) {
                ++partials;
                between.request_stop();
            },
            between.get_token()));
        EXPECT_EQ(partials, 1);
        // The stop is requested from the first chunk's progress callback, and the second chunk
        // never reaches the model.
        EXPECT_EQ(runtime.calls().size(), before + 1);

        // A stop that arrives while the model runs drops its result.
        std::stop_source during;
        // Replaces the clock hook from SetUp, so time stands still for the rest of this test;
        // nothing below checks durations.
        runtime.setInsideCall([&] { during.request_stop(); });
        errorOf<CancelledError>(transcribe(source, SenseVoiceTimeline(kSecond).say(0, kSecond, u"Hi."_s),
                                           std::nullopt, {}, during.get_token()));
        // One more call than before: the model did run, and only its result was discarded.
        EXPECT_EQ(runtime.calls().size(), before + 2);
        // The hook refers to the local stop source, so it is removed before that goes out of scope
        // at the end of the iteration.
        runtime.setInsideCall({});
        // The engine is free for the next request.
        EXPECT_EQ(runTask(transcribe(source, SenseVoiceTimeline(kSecond).say(0, kSecond, u"Hi."_s))).text, u"Hi."_s);
    }
}

// A single pass on the GPU and a chunked run that finishes on the GPU clear
// an earlier fail count; CPU runs and failed runs leave it.
TEST_F(SenseVoiceContextTranscription, aSuccessfulGPURunClearsTheFailCount) {
    // gpu selects the device and countAfter is the fail count expected after the run, starting
    // from 2. An empty countAfter means the stored count was removed; 3 is the seeded 2 plus the
    // new failure.
    struct Case {
        const char* name;
        bool gpu;
        bool chunked;
        bool failLastChunk;
        std::optional<qint64> countAfter;
    };
    const Case cases[] = {
        {"single pass on the GPU", true, false, false, std::nullopt},
        {"chunked on the GPU", true, true, false, std::nullopt},
        {"single pass on the CPU", false, false, false, 2},
        {"chunked on the CPU", false, true, false, 2},
        {"chunked on the GPU, failing at the end", true, true, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new MLX runtime for each case, so scope numbering starts over. It is declared before
        // the engine and therefore destroyed after it.
        ScriptedMlxRuntime arrays;
        arrays.setGPU(c.gpu ? std::optional<int>(9) : std::nullopt);
        settings.remove(senseVoiceKeys().failCount);
        const auto gpuEngine = makeContext(runtime, arrays);
        runTask(gpuEngine->load());
        // Seeded after the load, so the run starts from 2 whatever the load did to the count.
        seedFailCount(2);
        std::vector<bool> sentinel;
        // Records, inside each scope, whether the sentinel flag is stored at that moment. Being
        // installed after the load, it sees only the scopes of the transcription.
        arrays.setInsideScope([&](int) { sentinel.push_back(settings.values().contains(senseVoiceKeys().flag)); });
        // The load takes the first scope call and the three chunks take 2 to 4, so call 4 is the
        // last chunk.
        if (c.failLastChunk)
            arrays.failScopeCall(4, u"late failure"_s, false);
        const SenseVoiceTimeline timeline = c.chunked ? threeChunkTimeline() : SenseVoiceTimeline(kSecond);
        runtime.setTimeline(timeline);
        log.clear();
        if (c.failLastChunk)
            errorOf<SenseVoiceError>(gpuEngine->transcribe(timeline.samples()));
        else
            runTask(gpuEngine->transcribe(timeline.samples()));
        EXPECT_EQ(failCount(), c.countAfter);
        // The message is expected once when the count was cleared and not at all otherwise. The
        // condition tests whether countAfter holds a value, not what the value is.
        EXPECT_EQ(log.count(u"DeviceMemoryUtil: SenseVoice MLX GPU completed successfully — cleared previous fail "
                            u"count (2)"_s),
                  c.countAfter ? 0 : 1);
        // One true entry for each model call, three for a chunked run and one for a single pass.
        // The flag is set on the CPU as well, and also for the chunk that fails; afterwards it
        // must be gone.
        EXPECT_EQ(sentinel, std::vector<bool>(c.chunked ? 3 : 1, true));
        EXPECT_FALSE(hasSentinel());
        // Includes the load's scope, so loading and transcribing have to use the same device.
        for (const ScriptedMlxRuntime::ScopeCall& call : arrays.scopeCalls())
            EXPECT_EQ(call.device, c.gpu ? MlxDevice::gpu : MlxDevice::cpu);
    }
}
