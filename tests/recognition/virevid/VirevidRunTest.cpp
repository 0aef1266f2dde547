/*
 * Checks what a transcription run hands to the library and what it leaves behind: receipt,
 * segments, abort state, settings and log lines. The tests script the fake runtime's decoding, and
 * hooks in the script look at or change shared state while the run is inside the library. A run
 * without a script yields no segments and counts as a success without speech, which several tests
 * use as a plain clean run. The order matters throughout: scripts and hooks go in before
 * transcribe(), and receipts are read before the next run replaces them.
 */
#include "VirevidRunFixture.h"

#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

class VirevidRunTest : public VirevidRunFixture {};

TEST_F(VirevidRunTest, aSinglePassIsRecordedWholeAndLeavesNothingRunning) {
    // The number after the segments is the library's return code, which comes back as the window's
    // backendRC.
    runtime.decodes.push_back({{{" Hello", 0, 120}, {" world.", 120, 250}}, 0, {}, {}});
    const VirevidLanguageRoute route = transcribe(seconds(12));

    EXPECT_EQ(route, (VirevidLanguageRoute {u"en"_s, u"en"_s, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_FALSE(engine->lastTranscriptionFailed());
    EXPECT_EQ(engine->transcriptionText(), u" Hello world."_s);
    const VirevidExecutionReceipt got = receipt();
    VirevidExecutionReceipt expected;
    // The ID is new for each run and cannot be predicted, so it is copied from the result; that it
    // is set at all is checked separately below.
    expected.operationID = got.operationID;
    expected.generation = 1;
    expected.inputSampleCount = 12 * kRate;
    expected.segmentation = u"native_single_pass"_s;
    expected.expectedWindowCount = 1;
    VirevidWindowReceipt w0 = window(0, 0, 12 * kRate, WindowTerminal::succeeded, 0, 2);
    w0.outputFingerprint = fingerprint(0, 2);
    expected.windows = {w0};
    expected.result = {ResultTerminal::complete, false};
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(got.operationID.isNull());
    // The expected fingerprint comes from the same function as the recorded one. Were it empty on
    // both sides, the comparison above would still hold, hence this check.
    EXPECT_TRUE(w0.outputFingerprint.has_value());

    // The library's calls bracket the decoding; nothing stays registered.
    const QStringList calls = runtime.calls();
    const qsizetype decode = calls.indexOf(u"virevid_full_with_state"_s);
    EXPECT_LT(calls.indexOf(u"virevid_reset_timings"_s), decode);
    EXPECT_GT(calls.indexOf(u"virevid_print_timings"_s), decode);
    EXPECT_FALSE(engine->isTranscribing());
    EXPECT_EQ(engine->abortState().activeOperation(), std::nullopt);

    // The next run replaces the receipt and the segments.
    transcribe(seconds(12));
    // The generation counts the runs of this engine object. No script was queued for this second
    // run, so its window ends as empty and carries no fingerprint.
    EXPECT_EQ(receipt().generation, 2u);
    EXPECT_NE(receipt().operationID, got.operationID);
    EXPECT_EQ(receipt().result.terminal, ResultTerminal::noSpeech);
    EXPECT_EQ(receipt().windows.at(0).terminal, WindowTerminal::empty);
    EXPECT_EQ(receipt().windows.at(0).outputFingerprint, std::nullopt);
    EXPECT_TRUE(engine->accumulatedSegments().empty());
}

TEST_F(VirevidRunTest, theModeChoosesTheDecoding) {
    // These values differ from the ones the engine sets itself, which shows where it keeps the
    // library's defaults. The fast mode keeps 0.4, 7 and 2; the other modes replace them with 0.2,
    // 128 and 5. Progress printing is turned off in both.
    runtime.fullDefaults.temperature_inc = 0.4f;
    runtime.fullDefaults.max_tokens = 7;
    runtime.fullDefaults.beam_search.beam_size = 2;
    runtime.fullDefaults.print_progress = true;
    struct Case {
        const char* mode;
        bool greedy;
    };
    // The comparison is exact: "Fast" and the empty string do not match "fast" and get the beam
    // search.
    for (const Case& c : {Case {"fast", true}, Case {"accurate", false}, Case {"Fast", false}, Case {"", false}}) {
        SCOPED_TRACE(c.mode);
        VirevidContext::RunParameters run;
        // At 20 s the clip is too long for the short-clip rule, so single_segment stays off in
        // each case whatever the prompt.
        engine->makeFullParams(run, QString::fromLatin1(c.mode), 20 * kRate, 3, u"de"_s, u"Ada, Grace"_s);
        const VirevidFullParams& p = run.params;
        EXPECT_EQ(p.strategy, c.greedy ? VIREVID_SAMPLING_GREEDY : VIREVID_SAMPLING_BEAM_SEARCH);
        EXPECT_EQ(p.n_threads, 3);
        EXPECT_EQ(p.n_max_text_ctx, 16384);
        EXPECT_EQ(p.offset_ms, 0);
        EXPECT_FALSE(p.translate);
        EXPECT_TRUE(p.no_context);
        EXPECT_FALSE(p.single_segment);
        EXPECT_FALSE(p.print_special);
        EXPECT_FALSE(p.print_progress);
        EXPECT_TRUE(p.print_realtime);
        EXPECT_TRUE(p.print_timestamps);
        EXPECT_STREQ(p.initial_prompt, "Ada, Grace");
        EXPECT_STREQ(p.language, "de");
        EXPECT_TRUE(p.suppress_blank);
        EXPECT_EQ(p.suppress_nst, !c.greedy);
        EXPECT_EQ(p.temperature, 0.0f);
        EXPECT_EQ(p.temperature_inc, c.greedy ? 0.4f : 0.2f);
        EXPECT_EQ(p.entropy_thold, 2.4f);
        EXPECT_EQ(p.logprob_thold, -1.0f);
        EXPECT_EQ(p.no_speech_thold, c.greedy ? 0.6f : 0.7f);
        EXPECT_EQ(p.max_tokens, c.greedy ? 7 : 128);
        EXPECT_EQ(p.beam_search.beam_size, c.greedy ? 2 : 5);
        EXPECT_EQ(p.beam_search.patience, -1.0f);
        EXPECT_EQ(p.new_segment_callback, nullptr);
        ASSERT_NE(p.abort_callback, nullptr);
        // The library hands this pointer back to the abort callback, which is how a request made
        // on the engine's abort state can stop a decoding under way.
        EXPECT_EQ(p.abort_callback_user_data, &engine->abortState());
    }
    VirevidContext::RunParameters withoutPrompt;
    engine->makeFullParams(withoutPrompt, u"fast"_s, 20 * kRate, 3, u"auto"_s, QString());
    // An empty prompt is passed as a null pointer and not as an empty string.
    EXPECT_EQ(withoutPrompt.params.initial_prompt, nullptr);
    EXPECT_STREQ(withoutPrompt.params.language, "auto");
}

TEST_F(VirevidRunTest, aShortClipIsOneSegmentUnlessAShallowDecoderHasAPrompt) {
    struct Case {
        double seconds;
        int layers;
        QString prompt;
        bool singleSegment;
        // The line the run prints; none when it prints none.
        const char* line;
    };
    // A clip is short below 10 s, exclusive: 10.0 s gets no single segment and prints nothing. The
    // 9.99 s clip is short, though the line rounds it to 10.0. A layer count of 0 is not taken for
    // a shallow decoder, so that case keeps the single segment just as 12 layers do.
    const Case cases[] = {
        {6.0, 4, u"Ada"_s, false, "[Virevid] short clip (6.0s) on Turbo with vocabulary: single_segment off"},
        {6.0, 4, QString(), true, nullptr},
        {6.0, 12, u"Ada"_s, true, nullptr},
        {6.0, 0, u"Ada"_s, true, nullptr},
        {10.0, 4, u"Ada"_s, false, nullptr},
        {9.99, 1, u"Ada"_s, false, "[Virevid] short clip (10.0s) on Turbo with vocabulary: single_segment off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s, " << c.layers << " layers, prompt "
                                        << !c.prompt.isEmpty());
        LogCapture log;
        // The engine already exists at this point, so the layer count has to be read when the
        // parameters are made and not once at loading.
        runtime.textLayers = c.layers;
        VirevidContext::RunParameters run;
        engine->makeFullParams(run, u"fast"_s, static_cast<qint64>(c.seconds * kRate), 2, u"en"_s, c.prompt);
        EXPECT_EQ(run.params.single_segment, c.singleSegment);
        EXPECT_EQ(log.countStartingWith(u"[Virevid] short clip"_s), c.line ? 1 : 0);
        if (c.line) {
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.line)));
        }
    }
}

TEST_F(VirevidRunTest, theRunLeavesTwoProcessorsFreeAndTakesAtMostEight) {
    // The count is the processors less two, held between 1 and 8: 1 gives 1 instead of -1, 4 gives
    // 2, 10 gives 8, and 64 is cut from 62 to 8.
    for (const auto& [processors, threads] : std::vector<std::pair<int, int>> {{1, 1}, {3, 1}, {4, 2}, {10, 8}, {64, 8}}) {
        SCOPED_TRACE(processors);
        // The processor count comes in with the services an engine is built from, so each case
        // needs a new engine.
        makeEngine(processors);
        transcribe(seconds(12));
        EXPECT_EQ(runtime.decodeCalls().back().params.n_threads, threads);
    }
}

TEST_F(VirevidRunTest, anAbortDuringThePassKeepsWhatWasDecoded) {
    FakeVirevidRuntime::DecodeScript script;
    script.segments = {{" one", 0, 100}, {" two", 100, 200}, {" three", 200, 300}};
    // The index starts at 0, so the request comes after " two" and the third segment is never
    // decoded. It is made from inside the decoding, while the run is the active operation.
    script.afterSegment = [this](int i) {
        if (i == 1)
            engine->abortState().requestAbortOfActiveOperation();
    };
    runtime.decodes.push_back(script);
    transcribe(seconds(12));

    // An abort is not a failure: the flag stays false and the two finished segments are kept,
    // although the library returned a nonzero code.
    EXPECT_FALSE(engine->lastTranscriptionFailed());
    EXPECT_EQ(engine->transcriptionText(), u" one two"_s);
    VirevidWindowReceipt w0 = window(0, 0, 12 * kRate, WindowTerminal::cancelled, FakeVirevidRuntime::kAborted, 2);
    w0.outputFingerprint = fingerprint(0, 2);
    EXPECT_EQ(receipt().windows, std::vector {w0});
    EXPECT_EQ(receipt().result.terminal, ResultTerminal::cancelledPartial);
    EXPECT_EQ(engine->abortState().activeOperation(), std::nullopt);

    // The abort ended with its run: the next one decodes in full.
    runtime.decodes.push_back({{{" again", 0, 100}}, 0, {}, {}});
    transcribe(seconds(12));
    EXPECT_EQ(receipt().result.terminal, ResultTerminal::complete);
}

TEST_F(VirevidRunTest, anAbortNamesOneRunWhetherItRunsYetOrNot) {
    // Without a run there is nothing to abort, and nothing is kept for later.
    engine->abortState().requestAbortOfActiveOperation();
    runtime.decodes.push_back({{{" kept", 0, 100}}, 0, {}, {}});
    transcribe(seconds(12));
    EXPECT_EQ(receipt().result.terminal, ResultTerminal::complete);

    // The dispatch cancels its run by number before the run has begun.
    const quint64 reserved = engine->abortState().reserveOperation();
    // The reserved run is not active yet, so the request is stored under its number and the check
    // for the active operation still says no.
    engine->abortState().requestAbort(reserved);
    EXPECT_FALSE(engine->abortState().isAbortRequested());
    runtime.decodes.push_back({{{" lost", 0, 100}, {" too", 100, 200}}, 0, {}, {}});
    Run run;
    run.operationID = reserved;
    transcribe(seconds(12), run);
    EXPECT_EQ(receipt().result.terminal, ResultTerminal::cancelledPartial);
    // The request takes effect at the first check after a segment, so " lost" is kept and " too"
    // is not decoded.
    EXPECT_EQ(engine->accumulatedSegments().size(), 1u);

    // A run under a fresh number is not touched by an abort of another.
    engine->abortState().requestAbort(reserved + 100);
    runtime.decodes.push_back({{{" a", 0, 100}, {" b", 100, 200}}, 0, {}, {}});
    transcribe(seconds(12));
    EXPECT_EQ(receipt().result.terminal, ResultTerminal::complete);
    // A number that was handed out once is not handed out again; otherwise an old abort request
    // could hit a later run.
    EXPECT_NE(engine->abortState().reserveOperation(), reserved);
}

TEST_F(VirevidRunTest, aFailedPassCollectsNothing) {
    // The script produces a segment and then returns -3. Unlike after an abort, that segment is
    // dropped, and the window records the code with a segment count of 0.
    runtime.decodes.push_back({{{" half", 0, 100}}, -3, {}, {}});
    transcribe(seconds(12));
    EXPECT_TRUE(engine->lastTranscriptionFailed());
    EXPECT_TRUE(engine->accumulatedSegments().empty());
    EXPECT_EQ(receipt().windows, std::vector {window(0, 0, 12 * kRate, WindowTerminal::failed, -3)});
    EXPECT_EQ(receipt().result.terminal, ResultTerminal::needsAttention);

    // The flag is the latest run's.
    transcribe(seconds(12));
    // The second run had no script and found no speech, which counts as a success and clears the
    // flag.
    EXPECT_FALSE(engine->lastTranscriptionFailed());
}

TEST_F(VirevidRunTest, aRunThatCannotGoOnStillEnds) {
    FakeVirevidRuntime::DecodeScript script;
    // The exception leaves the library call in the middle of the run. It must not reach the
    // caller, and the run still has to store a receipt, give up its operation and remove the
    // sentinel; otherwise the engine would look busy and the sentinel would outlive the run.
    script.atStart = [] { throw std::bad_alloc(); };
    runtime.decodes.push_back(script);
    LogCapture log;
    EXPECT_NO_THROW(transcribe(seconds(12)));
    EXPECT_TRUE(engine->lastTranscriptionFailed());
    EXPECT_EQ(receipt().result.terminal, ResultTerminal::needsAttention);
    EXPECT_FALSE(engine->isTranscribing());
    EXPECT_EQ(engine->abortState().activeOperation(), std::nullopt);
    EXPECT_FALSE(settings.contains(DeviceMemoryUtil::virevidMetal().flag));
    EXPECT_EQ(log.countStartingWith(u"[Virevid] transcription stopped: "_s), 1);
}

TEST_F(VirevidRunTest, withoutAStateNothingRuns) {
    VirevidContext::Services made = services();
    std::unique_ptr<VirevidContext::LoadedModel> loaded = VirevidContext::loadModel(made, modelPath);
    VirevidCppContext* context = loaded->context();
    // The state is freed by hand because the new LoadedModel receives only the context. The first
    // owner is released further down instead of destroyed, so that neither handle is freed twice.
    runtime.virevid_free_state(loaded->state());
    // The handles are taken over without the state.
    auto stateless = std::make_unique<VirevidContext::LoadedModel>(runtime, context, nullptr, loaded->outcome());
    VirevidContext engineWithoutState(made, std::move(stateless));
    (void)loaded.release();

    const VirevidLanguageRoute route = runTask(engineWithoutState.fullTranscribe(
        seconds(12), u"auto"_s, QString(), u"fast"_s, false, std::nullopt, false));
    // No detection could run, so the requested "auto" comes back unresolved on both sides of the
    // route.
    EXPECT_EQ(route, (VirevidLanguageRoute {u"auto"_s, u"auto"_s, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_TRUE(engineWithoutState.lastTranscriptionFailed());
    EXPECT_EQ(engineWithoutState.lastExecutionReceipt()->result.terminal, ResultTerminal::needsAttention);
    EXPECT_TRUE(runtime.decodeCalls().empty());
    // The run stops before the mel step as well as before the decoding, so the library is not
    // entered with a null state.
    EXPECT_FALSE(runtime.calls().contains(u"virevid_pcm_to_mel_with_state"_s));
    EXPECT_FALSE(settings.contains(DeviceMemoryUtil::virevidMetal().flag));
}

TEST_F(VirevidRunTest, theSentinelIsOnDiskFromTheFirstLibraryCallToTheEnd) {
    // Filled in by the hooks while the run is inside the library, since the sentinel is gone again
    // once transcribe() returns.
    struct Seen {
        bool atMel = false;
        bool atDecode = false;
        int syncsBefore = 0;
    };
    struct Case {
        const char* name;
        QString language;
        bool failEncoder;
    };
    for (const Case& c : {Case {"fixed language", u"en"_s, false}, Case {"automatic language", u"auto"_s, false},
                          Case {"encoder fails in the pre-detection", u"auto"_s, true}}) {
        SCOPED_TRACE(c.name);
        Seen seen;
        // The settings count their syncs over all cases, so each case measures from its own start.
        const int syncsAtStart = settings.syncCount();
        runtime.failEncoder = c.failEncoder;
        runtime.languageProbabilities = {{"en", 0.9f}};
        runtime.duringMel = [&] {
            seen.atMel = sentinelOnDisk();
            seen.syncsBefore = settings.syncCount() - syncsAtStart;
        };
        FakeVirevidRuntime::DecodeScript script;
        script.atStart = [&] { seen.atDecode = sentinelOnDisk(); };
        // Clearing removes a script that an earlier case left unused. Its hook refers to that
        // case's Seen, which no longer exists.
        runtime.decodes.clear();
        runtime.decodes.push_back(script);
        Run run;
        run.language = c.language;
        const std::size_t decodesBefore = runtime.decodeCalls().size();
        transcribe(seconds(12), run);

        // Only the automatic language computes the mel spectrogram ahead of the decoding, to
        // detect the language, so only there is the mel hook's finding checked. At least one sync
        // must have come before it: a sentinel not yet written out could be lost in a crash inside
        // that call.
        if (c.language == u"auto") {
            EXPECT_TRUE(seen.atMel);
            EXPECT_GE(seen.syncsBefore, 1);
        }
        // A failing encoder ends the run during the detection, so the decode hook does not run and
        // its field keeps its initial false.
        EXPECT_EQ(seen.atDecode, !c.failEncoder);
        EXPECT_FALSE(settings.contains(DeviceMemoryUtil::virevidMetal().flag));
        EXPECT_FALSE(settings.contains(DeviceMemoryUtil::virevidMetal().since));
        EXPECT_FALSE(settings.contains(DeviceMemoryUtil::virevidMetal().owner));
        if (c.failEncoder) {
            EXPECT_EQ(runtime.decodeCalls().size(), decodesBefore);
            EXPECT_TRUE(engine->lastTranscriptionFailed());
            EXPECT_EQ(receipt().segmentation, u"language_detection_encoder_failed"_s);
            EXPECT_EQ(receipt().result.terminal, ResultTerminal::needsAttention);
            EXPECT_FALSE(engine->isTranscribing());
        }
    }
}

TEST_F(VirevidRunTest, aSentinelOfAnotherInstanceIsLeftAlone) {
    const DeviceMemoryUtil::EngineKeys& keys = DeviceMemoryUtil::virevidMetal();
    FakeVirevidRuntime::DecodeScript script;
    // Another instance wrote its own sentinel while this run was inside the library.
    script.atStart = [&] { settings.setValue(keys.owner, qint64(::getpid()) + 1); };
    runtime.decodes.push_back(script);
    LogCapture log;
    transcribe(seconds(12));
    // The cleanup compares the owner with its own process ID. The hook changed the owner during
    // the decoding, so the flag stays and only a log line tells of it.
    EXPECT_TRUE(settings.contains(keys.flag));
    EXPECT_TRUE(log.contains(u"DeviceMemoryUtil: virevidMetalInFlight owned by pid=%1 — not clearing another "
                             "instance's sentinel"_s.arg(::getpid() + 1)));
}

TEST_F(VirevidRunTest, fiveCleanRunsHealTheBreaker) {
    const DeviceMemoryUtil::EngineKeys& keys = DeviceMemoryUtil::virevidMetal();
    // One recorded failure to be healed. The runs below have no script, and finding no speech
    // still makes them clean.
    settings.setValue(keys.failCount, qint64(1));
    for (int run = 1; run <= 4; ++run)
        transcribe(seconds(12));
    // Four clean runs change only the counter. The fifth removes the failure count together with
    // the counter, so counting starts over.
    EXPECT_EQ(settings.intValue(DeviceMemoryUtil::virevidMetalCleanRunCountKey()), 4);
    EXPECT_EQ(settings.intValue(keys.failCount), 1);
    transcribe(seconds(12));
    EXPECT_FALSE(settings.contains(keys.failCount));
    EXPECT_FALSE(settings.contains(DeviceMemoryUtil::virevidMetalCleanRunCountKey()));
}

TEST_F(VirevidRunTest, liveSegmentsReachTheGuiThreadOnlyWhenAskedFor) {
    std::vector<std::pair<int, QString>> delivered;
    engine->setSegmentCallback([&](int index, int, const QString& text, std::pair<qint64, qint64>) {
        delivered.emplace_back(index, text);
    });
    runtime.decodes.push_back({{{" quiet", 0, 100}}, 0, {}, {}});
    transcribe(seconds(12));
    // Serves the queue once more, so that a segment delivered by mistake would show up before the
    // checks.
    QCoreApplication::processEvents();
    // Without emitSegments the library gets no callback at all, even though the engine has one
    // installed.
    EXPECT_EQ(runtime.decodeCalls().back().params.new_segment_callback, nullptr);
    EXPECT_TRUE(delivered.empty());

    // Each run that feeds a preview installs its own callback: the last one
    // was cancelled with its run.
    std::atomic<int> arrived = 0;
    // The callback runs on this thread, so the vector needs no lock. The counter is atomic because
    // the decoding thread polls it.
    engine->setSegmentCallback([&](int index, int, const QString& text, std::pair<qint64, qint64>) {
        delivered.emplace_back(index, text);
        ++arrived;
    });
    const std::thread::id testThread = std::this_thread::get_id();
    FakeVirevidRuntime::DecodeScript script;
    script.segments = {{" live", 0, 100}, {" text", 100, 200}};
    // The decoding (on the engine's executor) waits until this thread's
    // loop has delivered both, so that none can race the run's end.
    script.afterSegment = [&](int i) {
        if (i != 1)
            return;
        // The wait relies on transcribe() serving this thread's events while the run goes on.
        // Should nothing arrive, the limit of 60 s lets the decoding go on and the checks below
        // fail instead of the test hanging.
        const QDeadlineTimer deadline(std::chrono::seconds(60));
        while (arrived.load() < 2 && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    runtime.decodes.push_back(script);
    Run live;
    live.emitSegments = true;
    transcribe(seconds(12), live);
    // The decoding must have run on another thread; on this one, the wait in the script would have
    // blocked the very loop it waits for.
    EXPECT_NE(runtime.decodeCalls().back().thread, testThread);
    EXPECT_NE(runtime.decodeCalls().back().params.new_segment_callback, nullptr);
    EXPECT_EQ(delivered, (std::vector<std::pair<int, QString>> {{0, u" live"_s}, {1, u" text"_s}}));
    // Each delivery tells the watchdog that the GUI thread is alive.
    EXPECT_EQ(heartbeats, 2);

    // A delivery still queued when the run ends is dropped.
    QCoreApplication::processEvents();
    // Serving the queue again must add nothing: both segments were already delivered during the
    // run.
    EXPECT_EQ(delivered.size(), 2u);
}

TEST_F(VirevidRunTest, aPromptOverTheBudgetKeepsItsLastTermsAndSaysSo) {
    // So small a context makes the six short terms exceed the prompt's budget.
    runtime.textContextTokens = 16;
    LogCapture log;
    Run run;
    run.prompt = u"alpha, beta, gamma, delta, epsilon, zeta"_s;
    transcribe(seconds(12), run);
    ASSERT_EQ(log.countStartingWith(u"[Vocabulary] Virevid prompt over its "_s), 1);
    // The runtime keeps the prompt as a string of its own, so it can be read here after the run,
    // whatever became of the pointer in the parameters.
    const std::optional<std::string> given = runtime.decodeCalls().back().initialPrompt;
    ASSERT_TRUE(given.has_value());
    EXPECT_TRUE(QString::fromStdString(*given).endsWith(u"zeta"_s));
    // Terms are dropped from the front: "alpha" goes first, and "zeta", the last one, stays.
    EXPECT_FALSE(QString::fromStdString(*given).startsWith(u"alpha"_s));
}

} // namespace
