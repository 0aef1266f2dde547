/*
 * Checks the decoding of one window into timed tokens and the second attempt that a window without
 * tokens may get. A ParakeetTimeline supplies both the samples and the tokens expected from them,
 * and a ScriptedParakeetAsrManager answers for the runtime. Its faults and prepared answers are
 * set by frame offset, so a test must script the offset that the code will really ask for.
 * Afterwards the tests compare the returned tokens, the calls the manager recorded and, for
 * retries, the log line.
 */
#include "recognition/parakeet/chunks/WindowDecoding.h"

#include "ChunkTestSupport.h"
#include "core/CancelledError.h"
#include "runtimes/parakeet/ParakeetRuntimeError.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Fault = ScriptedParakeetAsrManager::Fault;

namespace {

// Fills the timeline with words over its whole frames of 1280 samples: 600,000 samples give 468
// frames. The amplitude shows up as the rms in the retry's log lines, 0.05 as 0.0500.
ParakeetTimeline spoken(qint64 total, float amplitude = 0.05f) {
    ParakeetTimeline timeline(total, amplitude);
    timeline.words(0, total / 1280);
    return timeline;
}

// Window 1 with the application's values: 1280 samples of context before 206080.
WindowDecodeArguments secondWindow(const ParakeetTimeline& timeline) {
    WindowDecodeArguments arguments;
    // The buffer holds 187 frames, one of context and 186 of the window itself. The read therefore
    // starts one frame before the stride, at sample 204,800.
    arguments.windowSamples.resize(kWindow + 1280);
    timeline.read(kStride - 1280, arguments.windowSamples);
    arguments.contextSamples = 1280;
    // The origin is where the window's own audio starts, without the context: 206,080 / 1280 is
    // frame 161, the offset the tests script and expect.
    arguments.origin = kStride;
    arguments.windowIndex = 1;
    // Differs from the window index, so that a result with the two swapped is noticed.
    arguments.workerIndex = 3;
    return arguments;
}

// Picks tokens by absolute frame. The end is exclusive, so ranges that touch do not share a token.
std::vector<TokenEntry> timelineTokensIn(const ParakeetTimeline& timeline, qint64 fromFrame, qint64 toFrame) {
    std::vector<ParakeetTimeline::Token> tokens;
    for (const ParakeetTimeline::Token& token : timeline.tokens()) {
        if (token.frame >= fromFrame && token.frame < toFrame)
            tokens.push_back(token);
    }
    return entriesOf(tokens);
}

} // namespace

TEST(WindowDecoding, decodesAWindowIntoTimedTokens) {
    const ParakeetTimeline timeline = spoken(600'000);
    // Frame 160 is context and belongs to the window before, so the expected tokens start at 161
    // and end before 347.
    const std::vector<TokenEntry> own = timelineTokensIn(timeline, 161, 161 + 186);
    // Durations are optional to the decoder: when their list is too short the tokens stay and
    // every duration becomes 0, not just the missing ones.
    std::vector<TokenEntry> withoutDurations = own;
    for (TokenEntry& entry : withoutDurations)
        entry.duration = 0;
    struct Case {
        const char* name;
        std::optional<Fault> fault;
        std::vector<TokenEntry> expected;
    };
    const Case cases[] = {
        {"the window's own tokens", std::nullopt, own},
        {"a shorter duration list gives durations of 0", Fault::fewerDurations, withoutDurations},
        {"no token", Fault::emptyHypothesis, {}},
        {"no encoded frame", Fault::noEncodedFrames, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedParakeetAsrManager worker(timeline);
        // A fault applies to the window with this frame offset; under another number the window
        // would decode normally.
        if (c.fault)
            worker.script(161, *c.fault);
        const TaskResult result = decodeWindow(worker, secondWindow(timeline), {});
        EXPECT_EQ(result.index, 1);
        EXPECT_EQ(result.workerIndex, 3);
        EXPECT_EQ(result.tokens, c.expected);
        // Even the cases without tokens run the inference exactly once: decodeWindow does not
        // retry by itself.
        ASSERT_EQ(worker.calls().size(), 1u);
        EXPECT_EQ(worker.calls()[0].framesToDecode, 186);
        EXPECT_EQ(worker.calls()[0].contextFrames, 1);
        EXPECT_EQ(worker.calls()[0].frameOffset, 161);
    }
}

// Token, timestamp and confidence lists must have equal length. Unlike a short duration list, a
// mismatch here makes the whole window fail, since tokens can no longer be matched to their times.
TEST(WindowDecoding, failsOnMisalignedTokenTimestampAndConfidenceLists) {
    const ParakeetTimeline timeline = spoken(600'000);
    for (const Fault fault : {Fault::fewerTimestamps, Fault::fewerConfidences}) {
        ScriptedParakeetAsrManager worker(timeline);
        worker.script(161, fault);
        try {
            decodeWindow(worker, secondWindow(timeline), {});
            // decodeWindow returned without throwing. Without this line the test would pass
            // silently, as the checks sit in the catch block.
            ADD_FAILURE() << "no failure";
        } catch (const ParakeetRuntimeError& error) {
            EXPECT_EQ(error.kind(), ParakeetRuntimeError::Kind::processingFailed);
            EXPECT_EQ(error.logDetail(), u"Token, timestamp, and confidence arrays are misaligned"_s);
        }
    }
}

TEST(WindowDecoding, emptyWindowBufferGivesNoTokensWithoutInference) {
    const ParakeetTimeline timeline = spoken(600'000);
    ScriptedParakeetAsrManager worker(timeline);
    WindowDecodeArguments arguments;
    arguments.windowIndex = 4;
    arguments.workerIndex = 2;
    // The window and worker indices come back even without samples, so the result can still be put
    // in its place among the others.
    EXPECT_EQ(decodeWindow(worker, arguments, {}), (TaskResult{4, {}, 2}));
    EXPECT_TRUE(worker.calls().empty());
    // A decoder state is made although no inference follows.
    EXPECT_EQ(worker.decoderStatesMade(), 1);
}

TEST(WindowDecoding, zipsUpToTheShortestList) {
    // The second list has two entries, so id 3 is dropped together with its confidence and
    // duration.
    EXPECT_EQ(zipTokenArrays({1, 2, 3}, {10, 11}, {0.5f, 0.6f, 0.7f}, {1, 1, 1}),
              (std::vector<TokenEntry>{{1, 10, 0.5f, 1}, {2, 11, 0.6f, 1}}));
}

namespace {

// An answer with 186 encoded frames, the length of a full window. The case without encoded frames
// builds its struct directly, because this helper cannot express it.
ParakeetWindowHypothesis hypothesis(std::vector<qint64> ids, std::vector<qint64> times, std::vector<float> confidences,
                                    std::vector<qint64> durations) {
    return {std::move(ids), std::move(times), std::move(confidences), std::move(durations), 186};
}

} // namespace

// Window 3 of the application's layout spans 618240 to 856320 samples; its
// retry decodes 601600 to 840960 (one frame of context before 602880).
TEST(EmptyWindowRetry, retriesOnlyWindowsThatMayHoldSpeech) {
    const EmptyWindowRetry::Span third{618'240, 856'320, false, false};
    // 618,240 / 16,000 is 38.64 s and 856,320 / 16,000 is 53.52 s. The retry moves both ends back
    // by 15,360 samples, which is 0.96 s or 12 frames: 37.68 to 52.56 s.
    const QString span3 = u"[EmptyWindowRetry] empty window 3 (38.64\u201353.52 s"_s;
    const QString retried3 = span3 + u", rms 0.0500) retried at 37.68\u201352.56 s: "_s;
    struct Case {
        const char* name;
        EmptyWindowRetry::Span span;
        qint64 windowIndex;
        float amplitude;
        std::optional<ParakeetWindowHypothesis> answer;
        // std::nullopt means that no retry was made or that its answer was discarded.
        std::optional<std::vector<TokenEntry>> expected;
        QString line;
        // The first own frame of the retried window, -1 when no inference may happen. For window 3
        // it is 602,880 / 1280 = 471.
        qint64 retryFrameOffset;
    };
    // A retry needs an rms of at least 0.003, and its answer is kept with at least two tokens and
    // a mean confidence of at least 0.7. So 0.7 and 0.7 pass, while 0.7 and 0.69 average 0.695 and
    // fail. Lists of unequal length are discarded here without an exception, and an answer without
    // encoded frames counts as 0 tokens although it carries two ids.
    const Case cases[] = {
        {"last window", {618'240, 856'320, true, false}, 3, 0.05f, std::nullopt, std::nullopt, {}, -1},
        {"read with a warm-up prefix", {618'240, 856'320, false, true}, 3, 0.05f, std::nullopt, std::nullopt, {}, -1},
        {"empty span", {618'240, 618'240, false, false}, 3, 0.05f, std::nullopt, std::nullopt, {}, -1},
        {"silence below rms 0.003", third, 3, 0.0029f, std::nullopt, std::nullopt,
         span3 + u") is silence (rms 0.0029): no retry"_s, -1},
        {"rms 0.003 is retried", third, 3, 0.003f, hypothesis({4, 5}, {480, 481}, {0.9f, 0.8f}, {1, 1}),
         std::vector<TokenEntry>{{4, 480, 0.9f, 1}, {5, 481, 0.8f, 1}},
         span3 + u", rms 0.0030) retried at 37.68\u201352.56 s: 2 tokens, mean confidence 0.85 \u2192 kept"_s, 471},
        {"one token is too few", third, 3, 0.05f, hypothesis({4}, {480}, {0.95f}, {1}), std::nullopt,
         retried3 + u"1 tokens, mean confidence 0.95 \u2192 discarded"_s, 471},
        {"two tokens of 0.7 are enough", third, 3, 0.05f, hypothesis({4, 5}, {480, 490}, {0.7f, 0.7f}, {}),
         std::vector<TokenEntry>{{4, 480, 0.7f, 0}, {5, 490, 0.7f, 0}},
         retried3 + u"2 tokens, mean confidence 0.70 \u2192 kept"_s, 471},
        {"low confidence", third, 3, 0.05f, hypothesis({4, 5}, {480, 490}, {0.7f, 0.69f}, {1, 1}), std::nullopt,
         retried3 + u"2 tokens, mean confidence 0.69 \u2192 discarded"_s, 471},
        {"misaligned lists", third, 3, 0.05f, hypothesis({4, 5, 6}, {480, 490}, {0.9f, 0.9f, 0.9f}, {1, 1, 1}),
         std::nullopt, retried3 + u"3 tokens, mean confidence 0.90 \u2192 discarded"_s, 471},
        {"no encoded frames", third, 3, 0.05f, ParakeetWindowHypothesis{{4, 5}, {480, 490}, {0.9f, 0.9f}, {1, 1}, 0},
         std::nullopt, retried3 + u"0 tokens, mean confidence 0.00 \u2192 discarded"_s, 471},
        // The first window is decoded again without its last 0.48 s.
        {"first window", {0, kWindow, false, false}, 0, 0.05f, hypothesis({4, 5}, {10, 20}, {0.9f, 0.9f}, {1, 1}),
         std::vector<TokenEntry>{{4, 10, 0.9f, 1}, {5, 20, 0.9f, 1}},
         u"[EmptyWindowRetry] empty window 0 (0.00\u201314.88 s, rms 0.0500) retried at 0.00\u201314.40 s: 2 tokens, "
         u"mean confidence 0.90 \u2192 kept"_s,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParakeetTimeline timeline = spoken(1'200'000, c.amplitude);
        ScriptedParakeetAsrManager manager(timeline);
        if (c.answer)
            manager.answer(c.retryFrameOffset, *c.answer);
        LogCapture log;
        const auto retried = EmptyWindowRetry::retryEmptyWindow(c.span, c.windowIndex, manager, 2, 1280, 240'000,
                                                                processorOver(timeline), std::nullopt, {});
        EXPECT_EQ(retried, c.expected);
        // The first three cases are turned down without a log line; silence is logged although it
        // is not retried.
        EXPECT_EQ(log.countStartingWith(u"[EmptyWindowRetry]"_s), c.line.isEmpty() ? 0 : 1);
        if (!c.line.isEmpty()) {
            EXPECT_TRUE(log.contains(c.line)) << log.lines().join(u'\n').toStdString();
        }
        const auto calls = manager.calls();
        ASSERT_EQ(calls.size(), c.retryFrameOffset < 0 ? 0u : 1u);
        // Nothing was recorded, so calls[0] below would be out of range.
        if (c.retryFrameOffset < 0)
            continue;
        EXPECT_EQ(calls[0].frameOffset, c.retryFrameOffset);
        // The retry is decoded as an ordinary middle window: not as the last one, and without a
        // warm-up prefix.
        EXPECT_FALSE(calls[0].isLastWindow);
        EXPECT_TRUE(calls[0].noWarmupPrefix);
        if (c.windowIndex == 3) {
            EXPECT_EQ(calls[0].contextFrames, 1);
            // 239,360 samples are 187 frames: one of context and the 186 to decode.
            EXPECT_EQ(calls[0].validSampleCount, 840'960 - 601'600);
            EXPECT_EQ(calls[0].framesToDecode, 186);
        } else {
            // No audio precedes sample 0, so there is no context and the start cannot move back.
            // Just the end is shortened, from 186 frames to 180.
            EXPECT_EQ(calls[0].contextFrames, 0);
            EXPECT_EQ(calls[0].validSampleCount, kWindow - 7'680);
            EXPECT_EQ(calls[0].framesToDecode, 180);
        }
    }
}

// A retry is an extra attempt, yet its failures are not swallowed as "no result": a runtime error,
// a failed decoder state, a cancellation and an unreadable source all reach the caller.
TEST(EmptyWindowRetry, passesOnFailuresAndCancellation) {
    const ParakeetTimeline timeline = spoken(1'200'000);
    const EmptyWindowRetry::Span third{618'240, 856'320, false, false};
    {
        ScriptedParakeetAsrManager manager(timeline);
        manager.script(471, Fault::fail);
        EXPECT_THROW(EmptyWindowRetry::retryEmptyWindow(third, 3, manager, 2, 1280, 240'000, processorOver(timeline),
                                                        std::nullopt, {}),
                     ParakeetRuntimeError);
    }
    {
        ScriptedParakeetAsrManager manager(timeline);
        manager.failDecoderStateAllocation(1);
        EXPECT_THROW(EmptyWindowRetry::retryEmptyWindow(third, 3, manager, 2, 1280, 240'000, processorOver(timeline),
                                                        std::nullopt, {}),
                     ParakeetRuntimeError);
    }
    {
        ScriptedParakeetAsrManager manager(timeline);
        std::stop_source stop;
        // Stopped before the call, so the cancellation has to be noticed before any inference
        // runs.
        stop.request_stop();
        EXPECT_THROW(EmptyWindowRetry::retryEmptyWindow(third, 3, manager, 2, 1280, 240'000, processorOver(timeline),
                                                        std::nullopt, stop.get_token()),
                     CancelledError);
        EXPECT_TRUE(manager.calls().empty());
    }
    {
        ChunkProcessor processor = processorOver(timeline);
        // The source throws on its first read, before there are samples to measure or decode.
        processor.sampleSource = [](qint64, std::span<float>) { throw std::runtime_error("unreadable"); };
        ScriptedParakeetAsrManager manager(timeline);
        EXPECT_THROW(EmptyWindowRetry::retryEmptyWindow(third, 3, manager, 2, 1280, 240'000, processor, std::nullopt,
                                                        {}),
                     std::runtime_error);
    }
}

// A later window that starts within 0.96 s of the input's start is retried
// from sample 0, never from before it.
TEST(EmptyWindowRetry, neverReadsBeforeTheInput) {
    const ParakeetTimeline timeline = spoken(600'000);
    ScriptedParakeetAsrManager manager(timeline);
    // The span starts at 6,400 samples, so 15,360 earlier would be -8,960.
    const EmptyWindowRetry::Span early{6'400, 6'400 + 239'360, false, false};
    EmptyWindowRetry::retryEmptyWindow(early, 1, manager, 2, 0, 240'000, processorOver(timeline), std::nullopt, {});
    const auto calls = manager.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].frameOffset, 0);
    // Just the start is held at 0; the end still moves back by 15,360, which leaves 230,400
    // samples.
    EXPECT_EQ(calls[0].validSampleCount, 6'400 + 239'360 - 15'360);
}
