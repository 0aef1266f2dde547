/*
 * Runs ChunkProcessor::process from end to end on made-up audio, with a scripted manager in place
 * of a real model. One ParakeetTimeline supplies both the samples the processor reads and the
 * tokens the manager answers with, so a correct run gives back the timeline's own tokens once the
 * overlapping windows are merged. The manager records its decode calls, which the tests compare
 * with windows worked out by hand in samples and in frames of 1280 samples. Scripts are keyed by a
 * window's frame offset and have to be set before the run starts. Held windows keep workers busy,
 * which makes concurrency, cancellation and finishing order repeatable.
 */
#include "recognition/parakeet/chunks/ChunkProcessor.h"

#include "ChunkTestSupport.h"
#include "audio/normalize/MappedNormalizedAudioSource.h"
#include "core/CancelledError.h"
#include "core/PosixError.h"
#include "recognition/parakeet/chunks/ChunkSampleSources.h"
#include "runtimes/parakeet/ParakeetRuntimeError.h"
#include "runtimes/parakeet/UnavailableParakeetAsrManager.h"
#include "support/LogCapture.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

using namespace Qt::Literals::StringLiterals;
using Fault = ScriptedParakeetAsrManager::Fault;

namespace {

ParakeetTimeline spokenTimeline(qint64 totalSamples) {
    ParakeetTimeline timeline(totalSamples);
    // Integer division drops a partial last frame: 250000 samples hold 195.3 frames, so words fill
    // frames 0 to 194 and none hangs over the end of the input.
    timeline.words(0, totalSamples / 1280);
    return timeline;
}

// Starts the run at the fake clock's current time, without a language or a caller's stop token,
// and blocks until it ends. A failure of the run reaches the caller as an exception, which
// failsClearlyWhereTheRuntimeIsUnavailable relies on.
ParakeetAsrResult runWith(const ChunkProcessor& processor, ParakeetAsrManager& manager, FakeClock& clock,
                          std::vector<double>* progress = nullptr) {
    // Stays an empty function when the caller passes no vector, so runs without a progress
    // receiver are exercised too.
    ParakeetProgress report;
    if (progress)
        report = [progress](double fraction) { return recordProgress(progress, fraction); };
    auto task = processor.process(manager, clock, clock.monotonicSeconds(), report, std::nullopt);
    return runTask(std::move(task), std::chrono::seconds(20));
}

// Releases the held windows one at a time, always the latest started one
// first, so that windows finish in the reverse of their start order.
void releaseLatestFirst(ScriptedParakeetAsrManager& manager, RunningProcess& run, size_t windows, int poolSize) {
    // Frame offsets identify the windows here, so each window must have its own offset and all of
    // them must be scripted to hold. A window that finished by itself would upset the counts
    // awaited below.
    std::set<qint64> released;
    while (released.size() < windows) {
        // Each release lets one more window start until none are left. With 8 windows and a pool
        // of 4, the first round waits for 4 calls with 4 held; after 5 releases it waits for 8
        // calls with only 3 held.
        const size_t expectedCalls = std::min(windows, released.size() + static_cast<size_t>(poolSize));
        // Waiting for both counts before choosing makes the order certain: without it, a window
        // that is still starting could be missed and an earlier one released in its place.
        ASSERT_TRUE(spinUntil([&] {
            return manager.calls().size() == expectedCalls &&
                   manager.holding() == static_cast<int>(expectedCalls - released.size());
        })) << "calls " << manager.calls().size() << " holding " << manager.holding();
        // Offsets begin at 0, so -1 lies below every real window, including the first.
        qint64 latest = -1;
        for (const ScriptedParakeetAsrManager::Call& call : manager.calls()) {
            if (!released.contains(call.frameOffset))
                latest = std::max(latest, call.frameOffset);
        }
        released.insert(latest);
        manager.release(latest);
    }
    ASSERT_TRUE(spinUntil([&] { return run.done(); }));
}

} // namespace

// With the application's values, windows start on the 12.88 s grid, every
// one but the first reads one frame of context before its start, the last
// ends with the input, and the merged tokens are the spoken ones exactly.
TEST(ChunkProcessor, startsWindowsOnTheStrideGridWithOneFrameOfContext) {
    // The stride is 206080 samples, or 161 frames, so starts below 1000000 are 0, 206080, 412160,
    // 618240 and 824320. The window from 618240 ends at 856320, short of the input's end, so the
    // fifth is needed.
    const ParakeetTimeline timeline = spokenTimeline(1'000'000);
    ScriptedParakeetAsrManager manager(timeline);
    FakeClock clock;
    std::vector<double> progress;
    const ParakeetAsrResult result = runWith(processorOver(timeline), manager, clock, &progress);

    // Windows decode on several workers, so the order in which calls were recorded is not fixed;
    // sorting by frame offset restores the order of the audio.
    std::vector<ScriptedParakeetAsrManager::Call> calls = manager.calls();
    std::sort(calls.begin(), calls.end(), [](const auto& a, const auto& b) { return a.frameOffset < b.frameOffset; });
    struct Expected { qint64 frameOffset, valid, frames, context; bool isLast; };
    // Frames are rounded up and the context frame is then taken off. A middle window reads 239360
    // samples, which is 187 frames, and decodes 186. The last reads 1000000 - 823040 = 176960
    // samples, 138.25 frames, counted as 139, and decodes 138.
    const Expected expected[] = {
        {0, kWindow, 186, 0, false},
        {kStride / 1280, kWindow + 1280, 186, 1, false},
        {2 * kStride / 1280, kWindow + 1280, 186, 1, false},
        {3 * kStride / 1280, kWindow + 1280, 186, 1, false},
        {4 * kStride / 1280, 1'000'000 - (4 * kStride - 1280), 138, 1, true},
    };
    ASSERT_EQ(calls.size(), std::size(expected));
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        // The offset names the frame where the window proper starts, not where reading starts: the
        // second window reads from frame 160 for its context but reports 161.
        EXPECT_EQ(calls[i].frameOffset, expected[i].frameOffset);
        EXPECT_EQ(calls[i].validSampleCount, expected[i].valid);
        EXPECT_EQ(calls[i].framesToDecode, expected[i].frames);
        EXPECT_EQ(calls[i].contextFrames, expected[i].context);
        EXPECT_EQ(calls[i].isLastWindow, expected[i].isLast);
        EXPECT_TRUE(calls[i].noWarmupPrefix);
        EXPECT_EQ(calls[i].warmupStartFrame, 0);
        EXPECT_EQ(calls[i].warmupFrameIndex, std::nullopt);
        EXPECT_EQ(calls[i].layerCount, 2);
    }
    // Each fraction is a window's end over the total, in ascending order: the second is (206080 +
    // 238080) / 1000000. The last window adds no value, so the list has four entries for five
    // windows and never reaches 1.
    EXPECT_EQ(progress, (std::vector<double>{238'080 / 1e6, 444'160 / 1e6, 650'240 / 1e6, 856'320 / 1e6}));
    EXPECT_EQ(idsAndFrames(result.tokenTimings), idsAndFrames(timeline.tokens()));
    // 1000000 samples last 62.5 s, at 0.08 s for each frame of 1280.
    EXPECT_DOUBLE_EQ(result.duration, 62.5);
    EXPECT_NEAR(result.confidence, 0.9f, 1e-5);
    EXPECT_TRUE(result.text.startsWith(u"w0x1 w2x3"_s)) << result.text.left(40).toStdString();
}

// 250000 samples: [0, 238080), then [206080, 250000) read from 204800; the
// second is the last and reports no progress, the first 238080 / 250000.
TEST(ChunkProcessor, cutsTwoHundredFiftyThousandSamplesIntoTwoWindows) {
    // The first window ends at 238080, which leaves 11920 samples that only the second one covers.
    const ParakeetTimeline timeline = spokenTimeline(250'000);
    ScriptedParakeetAsrManager manager(timeline);
    FakeClock clock;
    std::vector<double> progress;
    const ParakeetAsrResult result = runWith(processorOver(timeline), manager, clock, &progress);

    std::vector<ScriptedParakeetAsrManager::Call> calls = manager.calls();
    std::sort(calls.begin(), calls.end(), [](const auto& a, const auto& b) { return a.frameOffset < b.frameOffset; });
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].frameOffset, 0);
    EXPECT_EQ(calls[0].validSampleCount, 238'080);
    EXPECT_FALSE(calls[0].isLastWindow);
    EXPECT_EQ(calls[1].frameOffset, 206'080 / 1280);
    EXPECT_EQ(calls[1].contextFrames, 1);
    // 250000 - 204800 = 45200 samples are 35.3 frames, counted as 36; without the context frame 35
    // remain to decode.
    EXPECT_EQ(calls[1].validSampleCount, 45'200);
    EXPECT_EQ(calls[1].framesToDecode, 35);
    EXPECT_TRUE(calls[1].isLastWindow);
    EXPECT_EQ(progress, std::vector<double>{238'080.0 / 250'000.0});
    EXPECT_EQ(idsAndFrames(result.tokenTimings), idsAndFrames(timeline.tokens()));
}

// Being the first window rules out context, and being the last rules out progress, so a single
// window has neither.
TEST(ChunkProcessor, decodesAnInputOfOneWindowWithoutContext) {
    struct Case { qint64 total; qint64 frames; };
    // 4800 samples are 3.75 frames and count as 4. The other case is the upper limit: 238080
    // samples lie beyond the second grid start at 206080, yet the first window already reaches the
    // end, so no second one may be decoded.
    for (const Case c : {Case{4'800, 4}, Case{kWindow, 186}}) {
        SCOPED_TRACE(c.total);
        const ParakeetTimeline timeline = spokenTimeline(c.total);
        ScriptedParakeetAsrManager manager(timeline);
        FakeClock clock;
        std::vector<double> progress;
        const ParakeetAsrResult result = runWith(processorOver(timeline), manager, clock, &progress);
        const auto calls = manager.calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].contextFrames, 0);
        EXPECT_EQ(calls[0].framesToDecode, c.frames);
        EXPECT_TRUE(calls[0].isLastWindow);
        EXPECT_TRUE(progress.empty());
        EXPECT_EQ(idsAndFrames(result.tokenTimings), idsAndFrames(timeline.tokens()));
    }
}

// Windows are held and released latest first: no more than the pool's size
// decode at once, and the result is the one of an undisturbed run.
TEST(ChunkProcessor, decodesAtMostPoolSizeWindowsAtOnceWhateverTheirFinishingOrder) {
    // Gives exactly eight windows. The last 100000 samples matter: window 6 reaches 32000 samples
    // past the eighth start, so a tail of that length or less would be covered by it and window 7
    // would not exist.
    const qint64 total = 7 * kStride + 100'000;
    const ParakeetTimeline timeline = spokenTimeline(total);
    ScriptedParakeetAsrManager undisturbed(timeline);
    FakeClock clock;
    const ParakeetAsrResult reference = runWith(processorOver(timeline), undisturbed, clock);
    // Checks the reference itself first, since the pooled runs below are compared with it and not
    // with the timeline.
    ASSERT_EQ(idsAndFrames(reference.tokenTimings), idsAndFrames(timeline.tokens()));

    for (const int poolSize : {1, 2, 4}) {
        SCOPED_TRACE(poolSize);
        ScriptedParakeetAsrManager manager(timeline);
        manager.setConfig({16'000, poolSize, true, false});
        // Holding all eight windows forces the pool to fill up. Windows that finished at once
        // might never overlap, and the exact maximum checked below would then depend on timing.
        for (qint64 i = 0; i < 8; ++i)
            manager.script(i * kStride / 1280, Fault::hold);
        LogCapture log;
        // Runs in the background, because this thread has to release the held windows while the
        // run waits for them.
        RunningProcess run(processorOver(timeline), manager, clock);
        releaseLatestFirst(manager, run, 8, poolSize);
        const ParakeetAsrResult result = run.result();
        // Equality checks two things: the pool is never exceeded, and it is fully used.
        EXPECT_EQ(manager.maxRunning(), poolSize);
        // The calling manager decodes as well, so a pool of 4 needs three further managers and a
        // pool of 1 needs none.
        EXPECT_EQ(manager.workersMade(), poolSize - 1);
        std::set<int> workers;
        for (const auto& call : manager.calls())
            workers.insert(call.worker);
        EXPECT_EQ(workers.size(), static_cast<size_t>(poolSize));
        EXPECT_EQ(result.text, reference.text);
        EXPECT_EQ(result.tokenTimings, reference.tokenTimings);
        EXPECT_EQ(log.count(u"[ChunkProcessor] ChunkProcessor using worker pool of size %1"_s.arg(poolSize)),
                  poolSize > 1 ? 1 : 0);
    }
}

// One window fails while others decode: the others are told to stop, the run
// waits for every one of them, and fails with the window's own failure.
TEST(ChunkProcessor, failedWindowCancelsAndAwaitsTheOthers) {
    // failsInInference tells whether window 2 fails inside its decode call or whether the run
    // fails before a call is made. It decides which windows are held and how many calls are
    // expected.
    struct Case {
        const char* name;
        std::function<void(ScriptedParakeetAsrManager&)> script;
        std::function<void(const std::exception_ptr&)> check;
        bool failsInInference;
    };
    // Window 2 starts at frame 322, in the middle of the first four, so windows before and after
    // it are decoding when it fails.
    const qint64 failing = 2 * kStride / 1280;
    const Case cases[] = {
        {"generic failure", [&](auto& m) { m.script(failing, Fault::fail); },
         [](const std::exception_ptr& e) {
             // Only the expected type is caught. An exception of another type leaves the check and
             // fails the test, so the type is verified along with the kind.
             try {
                 std::rethrow_exception(e);
             } catch (const ParakeetRuntimeError& error) {
                 EXPECT_EQ(error.kind(), ParakeetRuntimeError::Kind::inferenceFailed);
             }
         },
         true},
        {"out of space", [&](auto& m) { m.script(failing, Fault::outOfSpace); },
         [](const std::exception_ptr& e) {
             try {
                 std::rethrow_exception(e);
             } catch (const PosixError& error) {
                 EXPECT_EQ(error.errorNumber(), ENOSPC);
             }
         },
         true},
        {"misaligned arrays", [&](auto& m) { m.script(failing, Fault::fewerConfidences); },
         [](const std::exception_ptr& e) {
             try {
                 std::rethrow_exception(e);
             } catch (const ParakeetRuntimeError& error) {
                 EXPECT_EQ(error.kind(), ParakeetRuntimeError::Kind::processingFailed);
                 EXPECT_EQ(error.logDetail(), u"Token, timestamp, and confidence arrays are misaligned"_s);
             }
         },
         true},
        // Where the toolkit would stop the program, the window fails instead.
        {"decoder state not allocated", [](auto& m) { m.failDecoderStateAllocation(3); },
         [](const std::exception_ptr& e) {
             try {
                 std::rethrow_exception(e);
             } catch (const ParakeetRuntimeError& error) {
                 EXPECT_EQ(error.kind(), ParakeetRuntimeError::Kind::decoderStateUnavailable);
             }
         },
         false},
    };
    const ParakeetTimeline timeline = spokenTimeline(7 * kStride + 100'000);
    FakeClock clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedParakeetAsrManager manager(timeline);
        // Nothing releases these holds, so only cancellation can end the windows; a run that
        // waited without cancelling would never finish. The failing window is left unheld so that
        // its own fault can take effect.
        for (qint64 i = 0; i < 8; ++i) {
            if (i * kStride / 1280 != failing || !c.failsInInference)
                manager.script(i * kStride / 1280, Fault::hold);
        }
        c.script(manager);
        LogCapture log;
        RunningProcess run(processorOver(timeline), manager, clock);
        std::exception_ptr failure;
        try {
            run.result();
        } catch (...) {
            failure = std::current_exception();
        }
        ASSERT_TRUE(failure);
        c.check(failure);
        // Read straight after the failure arrives: no decode may still be running then, and each
        // one started must have finished.
        EXPECT_EQ(manager.running(), 0);
        EXPECT_EQ(manager.finished(), static_cast<int>(manager.calls().size()));
        // A failure in inference leaves windows 0 to 3 as the only calls, with no replacement
        // started for the failed one. When the decoder state is missing, three windows are already
        // decoding and the fourth never gets as far as a call.
        EXPECT_EQ(manager.calls().size(), c.failsInInference ? 4u : 3u);
        // Three in both situations: four calls less the one that ended with its own error, or all
        // three calls that were made.
        EXPECT_EQ(manager.stoppedByCancellation(), 3);
        if (!c.failsInInference) {
            EXPECT_EQ(log.count(u"[ChunkProcessor] Failed to allocate decoder state: scripted: no memory for the state"_s), 1);
        }
    }
}

TEST(ChunkProcessor, failedReadCancelsAndAwaitsTheStartedWindows) {
    const ParakeetTimeline timeline = spokenTimeline(7 * kStride + 100'000);
    ScriptedParakeetAsrManager manager(timeline);
    for (qint64 i = 0; i < 8; ++i)
        manager.script(i * kStride / 1280, Fault::hold);
    ChunkProcessor processor = processorOver(timeline);
    // Copied before the member is replaced; the wrapper needs the earlier source to serve the
    // other reads.
    const ParakeetSampleSource inner = processor.sampleSource;
    processor.sampleSource = [inner](qint64 offset, std::span<float> destination) {
        // Window 3 starts at 618240 and is read from one frame earlier, 616960. The match is
        // exact, so a change to the context or the stride has to be carried over here, or no read
        // fails and the held windows are never ended.
        if (offset == 3 * kStride - 1280)
            throw PosixError(EIO, u"read", QString());
        inner(offset, destination);
    };
    FakeClock clock;
    RunningProcess run(processor, manager, clock);
    try {
        run.result();
        ADD_FAILURE() << "the run did not fail";
    } catch (const PosixError& error) {
        EXPECT_EQ(error.errorNumber(), EIO);
    }
    // Windows 0 to 2 were decoding when the read failed; window 3 had no samples and so made no
    // call.
    EXPECT_EQ(manager.calls().size(), 3u);
    EXPECT_EQ(manager.running(), 0);
    EXPECT_EQ(manager.stoppedByCancellation(), 3);
}

TEST(ChunkProcessor, callerCancellationEndsTheRunAfterEveryWindowHasFinished) {
    const ParakeetTimeline timeline = spokenTimeline(7 * kStride + 100'000);
    ScriptedParakeetAsrManager manager(timeline);
    for (qint64 i = 0; i < 8; ++i)
        manager.script(i * kStride / 1280, Fault::hold);
    FakeClock clock;
    std::stop_source caller;
    RunningProcess run(processorOver(timeline), manager, clock, caller.get_token());
    // Stopping only once four windows are held means that the stop meets a full pool; an earlier
    // stop would make the counts below vary.
    ASSERT_TRUE(spinUntil([&] { return manager.holding() == 4; }));
    caller.request_stop();
    EXPECT_THROW(run.result(), CancelledError);
    EXPECT_EQ(manager.running(), 0);
    EXPECT_EQ(manager.stoppedByCancellation(), 4);
    // The stop also keeps windows 4 to 7 from starting as workers become free.
    EXPECT_EQ(manager.calls().size(), 4u);
}

// Windows that decode nothing, and whose retries decode nothing either, give
// an empty result with the confidence the runtime gives for no tokens.
TEST(ChunkProcessor, allEmptyWindowsGiveAnEmptyResult) {
    // 668240 samples make four windows, starting at frames 0, 161, 322 and 483.
    const ParakeetTimeline timeline = spokenTimeline(3 * kStride + 50'000);
    ScriptedParakeetAsrManager manager(timeline);
    for (qint64 i = 0; i < 4; ++i)
        manager.script(i * kStride / 1280, Fault::emptyHypothesis);
    // The retries of windows 1 and 2 start 12 frames earlier; window 0's at frame 0.
    manager.script(0, Fault::noEncodedFrames);
    // Retries are scripted by their own offsets, 161 - 12 = 149 here and 322 - 12 = 310 below.
    // Without these entries the retries would decode the spoken words and the result would not be
    // empty.
    manager.script(kStride / 1280 - 12, Fault::emptyHypothesis);
    manager.script(2 * kStride / 1280 - 12, Fault::emptyHypothesis);
    FakeClock clock;
    const ParakeetAsrResult result = runWith(processorOver(timeline), manager, clock);
    EXPECT_TRUE(result.text.isEmpty());
    EXPECT_TRUE(result.tokenTimings.empty());
    EXPECT_FLOAT_EQ(result.confidence, 0.0f);
    // The confidence is asked for once, for the merged result, and not once for each window.
    ASSERT_EQ(manager.confidenceQueries().size(), 1u);
    EXPECT_EQ(manager.confidenceQueries()[0].tokenCount, 0);
    EXPECT_TRUE(manager.confidenceQueries()[0].textIsEmpty);
    // Four windows and three retries: the last window is never retried.
    EXPECT_EQ(manager.calls().size(), 7u);
}

TEST(ChunkProcessor, retriedWindowReplacesItsEmptyListAndOtherModelsAreNotRetried) {
    const ParakeetTimeline timeline = spokenTimeline(3 * kStride + 50'000);
    FakeClock clock;
    struct Case { ParakeetModelVersion version; size_t calls; bool tokensInWindowOne; int layers; };
    // The fifth call is window 1's retry from frame 149, which has no script and therefore decodes
    // normally. The single-layer model makes just the four planned calls and keeps the gap.
    for (const Case c : {Case{ParakeetModelVersion::tdt06bV3, 5, true, 2},
                         Case{ParakeetModelVersion::singleLayerDecoder, 4, false, 1}}) {
        ScriptedParakeetAsrManager manager(timeline);
        manager.setModelVersion(c.version);
        manager.script(kStride / 1280, Fault::emptyHypothesis);
        const ParakeetAsrResult result = runWith(processorOver(timeline), manager, clock);
        EXPECT_EQ(manager.calls().size(), c.calls);
        for (const auto& call : manager.calls())
            EXPECT_EQ(call.layerCount, c.layers);
        // Window 1's own frames that no neighbour covers: [186, 322).
        bool found = false;
        // Frames last 0.08 s, so the range is 14.88 s to 25.76 s. Window 0 ends at frame 186 and
        // window 2 starts at 322; the small margins keep rounding from counting a token that lies
        // exactly on either border.
        for (const ParakeetTokenTiming& timing : result.tokenTimings)
            found = found || (timing.startTime >= 186 * 0.08 + 1e-9 && timing.startTime < 322 * 0.08 - 1e-9);
        EXPECT_EQ(found, c.tokensInWindowOne);
    }
}

// A window whose overlap with its left neighbour decodes as other tokens is
// joined at the midpoint, moved forward to word starts.
TEST(ChunkProcessor, disagreeingOverlapIsCutAtTheMidpoint) {
    // 306080 samples make two windows, covering frames 0 to 185 and frames from 161 on, so they
    // share frames 161 to 185, whose middle is about frame 173.
    const ParakeetTimeline timeline = spokenTimeline(kStride + 100'000);
    ScriptedParakeetAsrManager manager(timeline);
    manager.script(kStride / 1280, Fault::disagreeingOverlap);
    FakeClock clock;
    const ParakeetAsrResult result = runWith(processorOver(timeline), manager, clock);
    std::vector<ParakeetTimeline::Token> expected;
    for (const ParakeetTimeline::Token& token : timeline.tokens()) {
        // The left window's tokens end before the word start at frame 176 and the right window's
        // count from the one at 192. Spoken tokens in between are therefore absent from the merged
        // list, and this is the result the test pins down.
        if (token.frame < 176 || token.frame >= 192)
            expected.push_back(token);
    }
    EXPECT_EQ(idsAndFrames(result.tokenTimings), idsAndFrames(expected));
}

TEST(ChunkProcessor, measuresProcessingTimeFromTheCallersStart) {
    const ParakeetTimeline timeline = spokenTimeline(250'000);
    ScriptedParakeetAsrManager manager(timeline);
    FakeClock clock;
    const ChunkProcessor processor = processorOver(timeline);
    // The start lies 2.5 s before the clock's present time and the clock is not moved, so a run
    // that took its own start time would report 0. The empty progress function and the language
    // are passed directly, which runWith does not allow.
    auto task = processor.process(manager, clock, clock.monotonicSeconds() - 2.5, {}, u"de"_s);
    const ParakeetAsrResult result = runTask(std::move(task));
    EXPECT_DOUBLE_EQ(result.processingTime, 2.5);
    for (const auto& call : manager.calls())
        EXPECT_EQ(call.language, u"de"_s);
}

// Without loaded models no further manager can share them: one worker.
TEST(ChunkProcessor, runsOnTheCallingManagerAloneWithoutLoadedModels) {
    // Three windows give a larger pool something to share, so a maximum of one running shows that
    // they were decoded in turn.
    const ParakeetTimeline timeline = spokenTimeline(3 * kStride);
    ScriptedParakeetAsrManager manager(timeline);
    manager.setModelVersion(std::nullopt);
    FakeClock clock;
    LogCapture log;
    runWith(processorOver(timeline), manager, clock);
    EXPECT_EQ(manager.workersMade(), 0);
    EXPECT_EQ(manager.maxRunning(), 1);
    EXPECT_EQ(log.countStartingWith(u"[ChunkProcessor] ChunkProcessor using worker pool"_s), 0);
}

TEST(ChunkProcessor, handsTheRunToDualDecodeArbitrationOnlyWithoutMelContextOnV3) {
    const ParakeetTimeline timeline = spokenTimeline(3 * kStride);
    FakeClock clock;
    struct Case { bool dual; bool mel; ParakeetModelVersion version; bool handedOver; };
    // The first case meets all three conditions; each of the others breaks exactly one of them.
    const Case cases[] = {
        {true, false, ParakeetModelVersion::tdt06bV3, true},
        {true, true, ParakeetModelVersion::tdt06bV3, false},
        {true, false, ParakeetModelVersion::singleLayerDecoder, false},
        {false, false, ParakeetModelVersion::tdt06bV3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dual << c.mel << static_cast<int>(c.version));
        ScriptedParakeetAsrManager manager(timeline);
        manager.setConfig({16'000, 4, c.mel, c.dual});
        manager.setModelVersion(c.version);
        // The spoken timeline does not produce this text, so finding it in the result shows that
        // the arbitration's result was returned.
        manager.dualDecodeResult.text = u"arbitrated"_s;
        const ParakeetAsrResult result = runWith(processorOver(timeline), manager, clock);
        EXPECT_EQ(result.text == u"arbitrated"_s, c.handedOver);
        ASSERT_EQ(manager.dualDecodeRuns().size(), c.handedOver ? 1u : 0u);
        if (c.handedOver) {
            EXPECT_EQ(manager.dualDecodeRuns()[0].workers.size(), 4u);
            // This is the model's full window, not yet cut to frames. Less one context frame it
            // holds 186 whole frames, the 238080 samples of the other tests; without context it
            // holds 187, which is 239360.
            EXPECT_EQ(manager.dualDecodeRuns()[0].modelWindowSamples, 240'000);
            EXPECT_EQ(manager.dualDecodeRuns()[0].totalSamples, 3 * kStride);
            // After handing over, the processor decodes no windows of its own.
            EXPECT_TRUE(manager.calls().empty());
        }
    }
}

// Mel context off on v3: windows of 239360 samples, no context, and starts
// placed in a quiet frame near the 207360-sample grid when one stands out.
TEST(ChunkProcessor, placesStartsInQuietFramesWithoutMelContext) {
    ParakeetTimeline timeline(600'000);
    timeline.words(0, 600'000 / 1280);
    // Only the loudness of frames 158 and 159 changes; the words there remain in the timeline, so
    // the final comparison still expects them.
    timeline.sound(158 * 1280, 160 * 1280, 0.0f);
    ScriptedParakeetAsrManager manager(timeline);
    manager.setConfig({16'000, 4, false, false});
    FakeClock clock;
    const ParakeetAsrResult result = runWith(processorOver(timeline), manager, clock);
    std::vector<ScriptedParakeetAsrManager::Call> calls = manager.calls();
    std::sort(calls.begin(), calls.end(), [](const auto& a, const auto& b) { return a.frameOffset < b.frameOffset; });
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].validSampleCount, 239'360);
    // The start moves from grid frame 162 to 159, the middle of the quiet stretch.
    EXPECT_EQ(calls[1].frameOffset, 159);
    EXPECT_EQ(calls[1].contextFrames, 0);
    EXPECT_EQ(calls[1].validSampleCount, 239'360);
    // The third start is 2 * 162 = 324 and not 159 + 162 = 321: the grid goes on from the nominal
    // start, so one shifted window does not move the later ones. Window 1 ends at frame 346 and
    // still overlaps it.
    EXPECT_EQ(calls[2].frameOffset, 324);
    EXPECT_TRUE(calls[2].isLastWindow);
    EXPECT_EQ(idsAndFrames(result.tokenTimings), idsAndFrames(timeline.tokens()));
}

// With warm-up prefix frames, a window that starts in a quiet frame before
// speech is read with the prefix in front of it and decoded from its start.
TEST(ChunkProcessor, readsAWarmupPrefixBeforeAQuietStartFollowedBySpeech) {
    ParakeetTimeline timeline(600'000);
    timeline.words(0, 600'000 / 1280);
    timeline.sound(158 * 1280, 160 * 1280, 0.0f);
    // Quiet around the grid start, so that it does not win over the prefix.
    timeline.sound(161 * 1280, 163 * 1280, 0.01f);
    ScriptedParakeetAsrManager manager(timeline);
    manager.setConfig({16'000, 4, false, false});
    ChunkProcessor processor = processorOver(timeline);
    processor.noMelWarmupPrefixFrames = 2;
    FakeClock clock;
    const ParakeetAsrResult result = runWith(processor, manager, clock);
    std::vector<ScriptedParakeetAsrManager::Call> calls = manager.calls();
    std::sort(calls.begin(), calls.end(), [](const auto& a, const auto& b) { return a.frameOffset < b.frameOffset; });
    ASSERT_GE(calls.size(), 2u);
    // The quiet start is frame 159, and two prefix frames before it make 157 the first frame read.
    EXPECT_EQ(calls[1].frameOffset, 157);
    EXPECT_EQ(calls[1].contextFrames, 0);
    // The prefix takes its room from the window instead of lengthening it: the read still has 187
    // frames and ends at frame 344, not 346. Two frames more would exceed the model's 240000
    // samples.
    EXPECT_EQ(calls[1].validSampleCount, 239'360);
    EXPECT_FALSE(calls[1].noWarmupPrefix);
    // The true start is kept beside the earlier read offset, so the two differ by the prefix's
    // length. Decoding begins at index 0, so the prefix is not skipped as context would be.
    EXPECT_EQ(calls[1].warmupStartFrame, 159);
    EXPECT_EQ(calls[1].warmupFrameIndex, 0);
    EXPECT_EQ(idsAndFrames(result.tokenTimings), idsAndFrames(timeline.tokens()));
}

// The engine's disk-backed input: the mapped normalised file.
TEST(ChunkProcessor, readsWindowsFromAMappedNormalizedFile) {
    // The odd 12345 samples make the input end within a frame, so the last read from the file is
    // not a whole number of frames.
    const ParakeetTimeline timeline = spokenTimeline(3 * kStride + 12'345);
    TempDir dir;
    const QString path = dir.file(u"audio.f32"_s);
    {
        // The inner scope closes the file before it is mapped. QFile buffers its writes, so a
        // mapping made while it was still open could find data missing.
        const std::vector<float> samples = timeline.samples();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(samples.data()), static_cast<qint64>(samples.size() * 4));
    }
    ChunkProcessor processor = processorOver(timeline);
    processor.sampleSource = mappedSampleSource(MappedNormalizedAudioSource::map(path, timeline.totalSamples()));
    ScriptedParakeetAsrManager manager(timeline);
    FakeClock clock;
    const ParakeetAsrResult result = runWith(processor, manager, clock);
    EXPECT_EQ(idsAndFrames(result.tokenTimings), idsAndFrames(timeline.tokens()));

    // Repeats the run on the same samples held in memory; equal timings show that the kind of
    // source has no influence on the result.
    processor.sampleSource = arraySampleSource(std::make_shared<const std::vector<float>>(timeline.samples()));
    ScriptedParakeetAsrManager again(timeline);
    EXPECT_EQ(runWith(processor, again, clock).tokenTimings, result.tokenTimings);
}

// The manager's own error has to come through process unchanged, with its kind and code, and not
// as an empty result or a general failure.
TEST(ChunkProcessor, failsClearlyWhereTheRuntimeIsUnavailable) {
    const ParakeetTimeline timeline = spokenTimeline(3 * kStride);
    UnavailableParakeetAsrManager manager;
    FakeClock clock;
    try {
        runWith(processorOver(timeline), manager, clock);
        ADD_FAILURE() << "the run did not fail";
    } catch (const ParakeetRuntimeError& error) {
        EXPECT_EQ(error.kind(), ParakeetRuntimeError::Kind::runtimeUnavailable);
        EXPECT_EQ(error.code(), u"runtime_unavailable"_s);
    }
}
