/*
 * Runs the transcriber engine against scripted fake analysers, for file runs, live sessions,
 * prewarming, probing and locale preparation. A run is named by a generation id: it is set up,
 * claims the engine as the active generation, collects results, and gives the engine up when it
 * ends. Much of the file is about runs that overlap, where a later claim stops the earlier run and
 * a cancel that comes before the claim is remembered until the run reaches it. Scripts are handed
 * to analysers in the order these are made, so tests wait for one set-up to get far enough before
 * they start the next. Error kinds and the active generation are the main things checked.
 */
#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"
#include "recognition/applespeech/AppleSpeechBackendRunControl.h"

#include "AppleSpeechEngineFixture.h"

#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <semaphore>

using namespace Qt::Literals::StringLiterals;

using Kind = AppleSpeechTranscriptionError::Kind;

namespace {

// Names no real recording: the fake analysers play the file, and a file that cannot be opened is
// played through openError.
const QString kFile = u"/nowhere/speech.wav"_s;

// Records what the two callbacks of a file run report. The callbacks hold a pointer to the
// fixture, so it must outlive each run it starts.
struct FileRunFixture : AppleSpeechEngineFixture {
    QStringList volatileTexts;
    int activity = 0;

    QCoro::Task<AppleSpeechTranscriptionResult> transcribe(const QUuid& generation, bool reportVolatile = true) {
        return engine.transcribeFile(kFile, kLocale, generation, reportVolatile,
                                     [this](const QString& text) { volatileTexts.append(text); },
                                     [this] { ++activity; });
    }
};

// An update callback that holds the collector until the test opens the gate.
QCoro::Task<> awaitGate(std::shared_ptr<OneShotResult<void>> gate, bool* resumed) {
    // Lives in the coroutine frame, so it stays valid for as long as the wait is suspended.
    QObject anchor;
    co_await gate->wait(anchor);
    *resumed = true;
}

} // namespace

TEST(AppleSpeechTranscriberEngine, fileRunOrdersFinalsAndReportsPartialTextAndActivity) {
    FileRunFixture f;
    // The finals arrive in the wrong order on purpose, the one at 2.0 s before the one at 0.5 s.
    // The third argument is a duration, so the latter covers 0.5 to 1.5.
    f.script({f.partialResult(u"  hello  "_s), f.finalResult(u"world."_s, 2.0, 1.0), f.partialResult(u"   "_s),
              f.finalResult(u" hello"_s, 0.5, 1.0)});
    const QUuid generation = QUuid::createUuid();

    const AppleSpeechTranscriptionResult result = runTask(f.transcribe(generation));

    const QList<AppleSpeechSegment> expected{{u"hello"_s, 0.5, 1.5}, {u"world."_s, 2.0, 3.0}};
    EXPECT_EQ(result.segments, expected);
    EXPECT_EQ(result.text, u"hello world."_s);
    EXPECT_EQ(result.timestampedText,
              u"[00:00:00.500 --> 00:00:01.500]  hello\n[00:00:02.000 --> 00:00:03.000]  world."_s);
    EXPECT_EQ(result.resolvedLocaleIdentifier, kLocale);
    // Partial text is trimmed before it is told, and final text is not told here at all. There is
    // just one empty text, although the script has a blank partial and a run also clears the
    // preview when it ends.
    EXPECT_EQ(f.volatileTexts, (QStringList{u"hello"_s, QString()}));
    // Three of the four results carry text; the blank partial does not count as activity.
    EXPECT_EQ(f.activity, 3);
    EXPECT_FALSE(f.engine.activeGeneration());

    const auto analyzer = f.lastAnalyzer();
    EXPECT_EQ(analyzer->transcriber, (SpeechTranscriberOptions{kLocale, false, true, true}));
    EXPECT_EQ(analyzer->options, (SpeechAnalyzerOptions{SpeechAnalyzerPriority::userInitiated,
                                                        SpeechModelRetention::lingering}));
    EXPECT_EQ(analyzer->preparedFormat, f.analyzers.fileFormat);
    EXPECT_TRUE(analyzer->startedOnFile);
}

TEST(AppleSpeechTranscriberEngine, fileRunWithoutVolatileResultsTellsOnlyTheFinalEmptyText) {
    FileRunFixture f;
    f.script({f.partialResult(u"hel"_s), f.finalResult(u"hello"_s, 0, 1)});
    runTask(f.transcribe(QUuid::createUuid(), false));
    // The partial text is held back, but the preview is still cleared at the end, so a caller can
    // rely on that empty text in either mode.
    EXPECT_EQ(f.volatileTexts, QStringList{QString()});
    EXPECT_FALSE(f.lastAnalyzer()->transcriber.volatileResults);
}

TEST(AppleSpeechTranscriberEngine, fileRunWithOnlyEmptyResultsHasNoFinalResult) {
    FileRunFixture f;
    // A final result that is blank after trimming gives no segment, so the run ends as if nothing
    // final had come.
    f.script({f.finalResult(u"  "_s, 0, 1), f.partialResult(u"\n"_s)});
    const auto error = engineErrorOf(f.transcribe(QUuid::createUuid()));
    EXPECT_TRUE(isError(error, Kind::noFinalResult));
    // How many times the preview is cleared is left open; what matters is that it happens at least
    // once and that no blank text gets through untrimmed.
    EXPECT_FALSE(f.volatileTexts.isEmpty());
    EXPECT_TRUE(std::all_of(f.volatileTexts.begin(), f.volatileTexts.end(), [](const QString& t) { return t.isEmpty(); }));
    EXPECT_EQ(f.activity, 0);
    EXPECT_FALSE(f.engine.activeGeneration());
}

TEST(AppleSpeechTranscriberEngine, fileRunFailsBeforeTheAnalyserWhereTheSetUpCannotGoOn) {
    struct Case {
        const char* name;
        bool newerSystem = true;
        bool available = true;
        bool openFails = false;
        Kind expected;
        QString payload;
    };
    // Each row breaks one condition of the set-up and leaves the others in order, so the error can
    // only come from that one.
    const Case cases[] = {
        {"older system", false, true, false, Kind::unsupportedOS, {}},
        {"transcriber unavailable", true, false, false, Kind::unavailable, {}},
        {"unreadable file", true, true, true, Kind::audioOpenFailed, u"The file could not be opened."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileRunFixture f;
        f.os.systemSpeechAnalyzer = c.newerSystem;
        f.locales.available = c.available;
        if (c.openFails)
            f.analyzers.openError = SpeechAnalyzerError(SpeechAnalyzerError::Code::audioReadFailed,
                                                        u"The file could not be opened."_s);
        EXPECT_TRUE(isError(engineErrorOf(f.transcribe(QUuid::createUuid())), c.expected, c.payload));
        // These failures come before an analyser exists and before the run owns the engine. The
        // callback is therefore not called even to clear the preview, unlike in a run that fails
        // later.
        EXPECT_TRUE(f.analyzers.analyzers.empty());
        EXPECT_TRUE(f.volatileTexts.isEmpty());
        EXPECT_FALSE(f.engine.activeGeneration());
    }
}

// The caller's stop, requested before the run became active, ends it as
// cancelled before its analyser is prepared: the failure path's idle engine
// and cleared preview, the analyser stopped. A stop never requested changes
// nothing.
TEST(AppleSpeechTranscriberEngine, aStopRequestedBeforeTheRunBecameActiveCancelsIt) {
    FileRunFixture f;
    f.script({f.finalResult(u"hello"_s, 0, 1)});
    std::stop_source stop;
    // Requested before the call, so the run finds the stop already set at its first look.
    stop.request_stop();
    const auto error = engineErrorOf(f.engine.transcribeFile(
        kFile, kLocale, QUuid::createUuid(), true, [&f](const QString& text) { f.volatileTexts.append(text); },
        [&f] { ++f.activity; }, stop.get_token()));

    EXPECT_TRUE(isError(error, Kind::cancelled));
    EXPECT_EQ(f.volatileTexts, QStringList{QString()});
    EXPECT_FALSE(f.engine.activeGeneration());
    // One analyser is made all the same: the stop takes effect between making it and preparing it.
    ASSERT_EQ(f.analyzers.analyzers.size(), 1u);
    EXPECT_FALSE(f.lastAnalyzer()->prepared);
    EXPECT_FALSE(f.lastAnalyzer()->startedOnFile);

    FileRunFixture quiet;
    quiet.script({quiet.finalResult(u"hello"_s, 0, 1)});
    // A source that is never stopped gives a live token with no request on it. The empty callbacks
    // also show that a run can do without both.
    std::stop_source unused;
    EXPECT_EQ(runTask(quiet.engine.transcribeFile(kFile, kLocale, QUuid::createUuid(), false, {}, {},
                                                  unused.get_token()))
                  .text,
              u"hello"_s);
}

// The state's cancel of a note's file run (the user's stop, the watchdog)
// reaches a run still being set up, which is not active yet: it ends as
// stale at its claim, before its analyser is prepared, and the engine is
// idle. An active run is stopped by the same cancel at once (below).
TEST(AppleSpeechTranscriberEngine, theStatesCancelReachesAFileRunStillBeingSetUp) {
    FileRunFixture f;
    f.script({f.finalResult(u"hello"_s, 0, 1)});
    std::binary_semaphore opening{0};
    std::binary_semaphore proceed{0};
    // Holds the set-up inside the opening of the file. The hook has to run on another thread than
    // the test: on the test's own, the wait for proceed would block the very code that releases
    // it.
    f.analyzers.whenOpening = [&](const QString&) {
        opening.release();
        proceed.acquire();
    };
    // The control wants shared ownership, but the engine is a member of the fixture. The deleter
    // that does nothing keeps it from being destroyed twice.
    AppleSpeechBackendRunControl control(
        std::shared_ptr<AppleSpeechTranscriberEngine>(&f.engine, [](AppleSpeechTranscriberEngine*) {}));
    const QUuid generation = QUuid::createUuid();

    QCoro::Task<AppleSpeechTranscriptionResult> run = f.transcribe(generation);
    // The order carries the test. The file is being opened when the cancel starts, and the opening
    // goes on only once the cancel has finished, so the generation is certainly marked before the
    // run makes its claim.
    opening.acquire();
    runTask(control.cancelAppleSpeechActiveSession(generation));
    proceed.release();

    EXPECT_TRUE(isError(engineErrorOf(std::move(run)), Kind::staleSession));
    ASSERT_EQ(f.analyzers.analyzers.size(), 1u);
    EXPECT_FALSE(f.lastAnalyzer()->prepared);
    EXPECT_FALSE(f.lastAnalyzer()->startedOnFile);
    EXPECT_FALSE(f.engine.activeGeneration());
    // The run used up the mark when it ended, so nothing stays behind for a generation that is
    // over.
    EXPECT_TRUE(f.engine.generationClaims().abandoned.isEmpty());
}

TEST(AppleSpeechTranscriberEngine, resolvesTheLocaleExactlyThenByEquivalent) {
    struct Case {
        QString requested;
        std::optional<QString> resolved;
    };
    // Case and separator do not matter in the second step: en-us and EN_us both lead to en_US. The
    // result carries the resolved name, whereas the error carries the name as it was requested.
    const Case cases[] = {
        {u"en_US"_s, u"en_US"_s},
        {u"en-us"_s, u"en_US"_s},
        {u"EN_us"_s, u"en_US"_s},
        {u"fr_FR"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested.toStdString());
        AppleSpeechEngineFixture f;
        f.script({f.finalResult(u"hi"_s, 0, 1)});
        auto run = f.engine.transcribeFile(kFile, c.requested, QUuid::createUuid(), false);
        if (c.resolved) {
            EXPECT_EQ(runTask(std::move(run)).resolvedLocaleIdentifier, *c.resolved);
        } else {
            EXPECT_TRUE(isError(engineErrorOf(std::move(run)), Kind::unsupportedLocale, c.requested));
        }
    }
}

TEST(AppleSpeechTranscriberEngine, logsTheInstalledLocaleAdvisoryAndRunsAnyway) {
    AppleSpeechEngineFixture f;
    // Listed in another spelling than the requested en_US, which must still count as listed and
    // keep the advisory quiet.
    f.locales.installed = {u"en-us"_s};
    f.script({f.finalResult(u"hi"_s, 0, 1)});
    {
        LogCapture log;
        runTask(f.engine.transcribeFile(kFile, kLocale, QUuid::createUuid(), false));
        EXPECT_EQ(log.countStartingWith(u"[Apple Speech] installedLocales does not list"_s), 0);
    }
    f.locales.installed = {};
    // The second run makes an analyser of its own and so needs a script of its own.
    f.script({f.finalResult(u"hi"_s, 0, 1)});
    LogCapture log;
    runTask(f.engine.transcribeFile(kFile, kLocale, QUuid::createUuid(), false));
    EXPECT_TRUE(log.contains(u"[Apple Speech] installedLocales does not list en_US — attempting anyway (advisory check)"_s));
}

TEST(AppleSpeechTranscriberEngine, rejectsFinalRangesThatRunBackwardsOrOverlap) {
    struct Case {
        const char* name;
        std::vector<SpeechTranscriberResult> results;
        std::optional<QString> code;
    };
    // Both rows end the second segment at 2 and differ in its start: 0.9995 overlaps the first by
    // 0.5 ms and is let through, 0.998 by 2 ms and is refused.
    const Case cases[] = {
        {"overlap within a millisecond",
         {AppleSpeechEngineFixture::finalResult(u"a"_s, 0, 1), AppleSpeechEngineFixture::finalResult(u"b"_s, 0.9995, 1.0005)},
         std::nullopt},
        {"overlap beyond a millisecond",
         {AppleSpeechEngineFixture::finalResult(u"a"_s, 0, 1), AppleSpeechEngineFixture::finalResult(u"b"_s, 0.998, 1.002)},
         u"overlapping_final_ranges"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileRunFixture f;
        f.script(c.results);
        auto run = f.transcribe(QUuid::createUuid());
        if (!c.code) {
            EXPECT_EQ(runTask(std::move(run)).segments.size(), 2);
            continue;
        }
        EXPECT_TRUE(isError(engineErrorOf(std::move(run)), Kind::transcriptionFailed, *c.code));
        // The results are refused only after they were collected, and the analyser still has to be
        // stopped, exactly once.
        EXPECT_EQ(f.lastAnalyzer()->cancelCount, 1);
        EXPECT_EQ(f.volatileTexts.last(), QString());
        EXPECT_FALSE(f.engine.activeGeneration());
    }
}

TEST(AppleSpeechTranscriberEngine, cancellingTheRunningGenerationStopsTheAnalyserAtOnce) {
    FileRunFixture f;
    f.script({f.finalResult(u"hi"_s, 0, 1)}).holdResults = true;
    const QUuid generation = QUuid::createUuid();
    auto run = f.transcribe(generation);
    // Without this wait the cancel could come before the claim, and it would then only be recorded
    // instead of stopping an analyser.
    ASSERT_TRUE(spinUntil([&] { return f.engine.activeGeneration() == generation; }));

    runTask(f.engine.cancelGeneration(generation));

    // Checked before the run is waited for: the cancel itself stops the analyser and frees the
    // engine, without help from the run's own ending.
    EXPECT_EQ(f.lastAnalyzer()->cancelCount, 1);
    EXPECT_FALSE(f.engine.activeGeneration());
    EXPECT_TRUE(isError(engineErrorOf(std::move(run)), Kind::staleSession));
    // An active generation is stopped directly, so no mark is left that a later run with the same
    // id would trip over.
    EXPECT_TRUE(f.engine.generationClaims().abandoned.isEmpty());
}

TEST(AppleSpeechTranscriberEngine, aNewerFileRunStopsTheOlderWithoutClearingItsOwnGeneration) {
    AppleSpeechEngineFixture f;
    f.script({f.finalResult(u"first"_s, 0, 1)}).holdResults = true;
    f.script({f.finalResult(u"second"_s, 0, 1)}).holdResults = true;
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    auto firstRun = f.engine.transcribeFile(kFile, kLocale, first, false);
    ASSERT_TRUE(spinUntil([&] { return f.engine.activeGeneration() == first; }));
    auto secondRun = f.engine.transcribeFile(kFile, kLocale, second, false);
    // From here the first run has lost the engine but has not been read yet, so its clean-up may
    // come after the second run's claim.
    ASSERT_TRUE(spinUntil([&] { return f.engine.activeGeneration() == second; }));

    EXPECT_TRUE(isError(engineErrorOf(std::move(firstRun)), Kind::staleSession));
    // The ending of the older run may free the engine only if it still owns it. Cleared without
    // that check, the newer run would look stale at its next step.
    EXPECT_EQ(f.engine.activeGeneration(), second);
    // Scripts and analysers go by order of creation, so index 1 is the second run, whose results
    // are let go only now.
    f.analyzers.analyzers.at(1)->release();
    EXPECT_EQ(runTask(std::move(secondRun)).text, u"second"_s);
    EXPECT_FALSE(f.engine.activeGeneration());
}

// Two set-ups that overlap at their waits: the one that finishes later
// becomes active, and the earlier one is stopped rather than left running.
TEST(AppleSpeechTranscriberEngine, overlappingSetUpsLeaveOneRunActiveAndStopTheOther) {
    AppleSpeechEngineFixture f;
    f.script().holdPrepare = true;
    auto& second = f.script({f.finalResult(u"second"_s, 0, 1)});
    second.holdResults = true;
    const QUuid liveGeneration = QUuid::createUuid();
    const QUuid fileGeneration = QUuid::createUuid();

    auto live = f.engine.startLiveSession(kLocale, liveGeneration, ignoreUpdate);
    // Once the first analyser exists, the live session has taken the held script and the file run
    // is sure to get the other.
    ASSERT_TRUE(spinUntil([&] { return f.analyzerCount(1); }));
    auto file = f.engine.transcribeFile(kFile, kLocale, fileGeneration, false);
    // The file run overtakes the live session, which still waits in its preparation and has
    // claimed nothing.
    ASSERT_TRUE(spinUntil([&] { return f.engine.activeGeneration() == fileGeneration; }));
    // The live set-up goes on and claims the engine from the file run, although it was started
    // first. The order of the claims decides, not that of the starts.
    f.analyzers.analyzers.at(0)->releasePrepare();
    ASSERT_TRUE(spinUntil([&] { return f.engine.activeGeneration() == liveGeneration; }));

    runTask(std::move(live));
    EXPECT_TRUE(f.engine.hasActiveLiveSession());
    // At least once rather than exactly once: the claim that takes over and the ending of the
    // stopped run may both cancel.
    EXPECT_GE(f.analyzers.analyzers.at(1)->cancelCount, 1);
    EXPECT_TRUE(isError(engineErrorOf(std::move(file)), Kind::staleSession));
    EXPECT_EQ(f.engine.activeGeneration(), liveGeneration);
    EXPECT_EQ(f.analyzers.analyzers.at(0)->cancelCount, 0);
    runTask(f.engine.cancelActiveSession());
    EXPECT_GE(f.analyzers.analyzers.at(0)->cancelCount, 1);
}

TEST(AppleSpeechTranscriberEngine, aGenerationCancelledBeforeItsSessionStartsEndsStaleOnce) {
    AppleSpeechEngineFixture f;
    const QUuid generation = QUuid::createUuid();
    runTask(f.engine.cancelGeneration(generation));
    // A repeated cancel must not record the id twice. A second mark would survive the first start
    // and end the next one as stale too.
    runTask(f.engine.cancelGeneration(generation));
    EXPECT_EQ(f.engine.generationClaims().abandoned, QList<QUuid>{generation});

    EXPECT_TRUE(isError(engineErrorOf(f.engine.startLiveSession(kLocale, generation, ignoreUpdate)), Kind::staleSession));
    // The mark is looked at only after the analyser was made, so the refused start has one to
    // stop.
    EXPECT_GE(f.lastAnalyzer()->cancelCount, 1);
    EXPECT_TRUE(f.engine.generationClaims().abandoned.isEmpty());
    EXPECT_FALSE(f.engine.activeGeneration());

    // The mark works once: the same id can start normally after it was used up.
    runTask(f.engine.startLiveSession(kLocale, generation, ignoreUpdate));
    EXPECT_EQ(f.engine.activeGeneration(), generation);
}

// A live start whose generation was cancelled while its analyser prepared
// is discarded when it finishes, leaving the file run that became active
// meanwhile running.
TEST(AppleSpeechTranscriberEngine, aLateStartOfACancelledGenerationLeavesTheActiveRunAlone) {
    AppleSpeechEngineFixture f;
    f.script().holdPrepare = true;
    f.script({f.finalResult(u"file"_s, 0, 1)}).holdResults = true;
    const QUuid late = QUuid::createUuid();
    const QUuid fileGeneration = QUuid::createUuid();
    auto live = f.engine.startLiveSession(kLocale, late, ignoreUpdate);
    ASSERT_TRUE(spinUntil([&] { return f.analyzerCount(1); }));
    // The session is still preparing and not active, so this only leaves a mark, which the start
    // meets when its preparation ends.
    runTask(f.engine.cancelGeneration(late));
    auto file = f.engine.transcribeFile(kFile, kLocale, fileGeneration, false);
    ASSERT_TRUE(spinUntil([&] { return f.engine.activeGeneration() == fileGeneration; }));

    f.analyzers.analyzers.at(0)->releasePrepare();
    EXPECT_TRUE(isError(engineErrorOf(std::move(live)), Kind::staleSession));

    // The late start must find its mark before it takes over the engine. Were it to claim first,
    // the file run would be stopped for a session that is itself about to end.
    EXPECT_EQ(f.engine.activeGeneration(), fileGeneration);
    EXPECT_EQ(f.analyzers.analyzers.at(1)->cancelCount, 0);
    EXPECT_GE(f.analyzers.analyzers.at(0)->cancelCount, 1);
    EXPECT_TRUE(f.engine.generationClaims().abandoned.isEmpty());
    // Finishing the file run normally proves that it was left in working order, not just still
    // named as active.
    f.analyzers.analyzers.at(1)->release();
    EXPECT_EQ(runTask(std::move(file)).text, u"file"_s);
}

TEST(AppleSpeechTranscriberEngine, keepsOnlyTheSixtyFourMostRecentClaims) {
    AppleSpeechEngineFixture f;
    QList<QUuid> generations;
    // One more than the 64 that are kept, so the very first mark is the one to go.
    for (int i = 0; i < 65; ++i) {
        generations.append(QUuid::createUuid());
        runTask(f.engine.cancelGeneration(generations.last()));
    }
    EXPECT_EQ(f.engine.generationClaims().abandoned, generations.mid(1));
    f.script({f.finalResult(u"hi"_s, 0, 1)});
    // With its mark gone, the cancelled generation is treated like a new one and runs to its end.
    // Forgetting the oldest marks is the price of the fixed bound.
    EXPECT_EQ(runTask(f.engine.transcribeFile(kFile, kLocale, generations.first(), false)).text, u"hi"_s);
}

TEST(AppleSpeechTranscriberEngine, liveSessionReportsDisplaysAndSegmentsAndFinishesOnce) {
    AppleSpeechEngineFixture f;
    f.script({f.finalResult(u"world"_s, 2, 1), f.partialResult(u"hel"_s), f.finalResult(u"Hello"_s, 0, 1),
              f.partialResult(u" "_s)});
    QList<AppleSpeechLiveTranscriptionUpdate> updates;
    // An ordinary function, not a coroutine: the update is stored during the call itself, and the
    // task it returns belongs to ignoreUpdate and touches none of the captured state.
    auto record = [&updates](AppleSpeechLiveTranscriptionUpdate update) -> QCoro::Task<> {
        updates.append(std::move(update));
        return ignoreUpdate({});
    };
    const QUuid generation = QUuid::createUuid();
    const auto handler = runTask(f.engine.startLiveSession(kLocale, generation, record));
    const std::vector<float> block(800, 0.25f);
    handler(block);
    handler({});

    const AppleSpeechTranscriptionResult result = runTask(f.engine.finishLiveSession(generation));

    using Update = AppleSpeechLiveTranscriptionUpdate;
    // A final gives its segment first and then the display text, built from all finals in order of
    // time: Hello arrives second but is shown ahead of world. A partial changes only the volatile
    // part of the display, and the blank one gives no update.
    const QList<Update> expected{
        Update::finalizedSegment({u"world"_s, 2, 3}),   Update::display(u"world"_s, {}),
        Update::display(u"world"_s, u"hel"_s),          Update::finalizedSegment({u"Hello"_s, 0, 1}),
        Update::display(u"Hello world"_s, {}),
    };
    EXPECT_EQ(updates, expected);
    EXPECT_EQ(result.text, u"Hello world"_s);
    EXPECT_FALSE(f.engine.activeGeneration());
    const auto analyzer = f.lastAnalyzer();
    EXPECT_EQ(analyzer->consideredFormat, (SpeechAudioFormat{SpeechAudioFormat::SampleType::float32, 16'000, 1}));
    EXPECT_TRUE(analyzer->finalized);
    ASSERT_EQ(analyzer->received.size(), 1u);
    // Each float is scaled by 32768, so 0.25 becomes 8192. The empty block is dropped, which
    // leaves one block received.
    EXPECT_EQ(analyzer->received[0].int16Samples, std::vector<qint16>(800, 8192));
    // The first finish gave up the engine, so a second one finds no session of that generation.
    EXPECT_TRUE(isError(engineErrorOf(f.engine.finishLiveSession(generation)), Kind::staleSession));
}

// The caller may go away once it has cancelled: an update it was still
// taking when the cancel came is the last one it gets.
TEST(AppleSpeechTranscriberEngine, aCancelWhileTheCallerTakesASegmentEndsTheUpdates) {
    AppleSpeechEngineFixture f;
    f.script({f.finalResult(u"Hello"_s, 0, 1), f.finalResult(u"world"_s, 1, 1)});
    QList<AppleSpeechLiveTranscriptionUpdate> updates;
    const auto gate = std::make_shared<OneShotResult<void>>();
    bool resumed = false;
    // Hands the collector a task that stays suspended until the gate opens, as a slow caller
    // would. Only the pointer to resumed goes along, so the flag has to outlive the wait.
    auto record = [&updates, gate, &resumed](AppleSpeechLiveTranscriptionUpdate update) -> QCoro::Task<> {
        updates.append(std::move(update));
        return awaitGate(gate, &resumed);
    };
    const QUuid generation = QUuid::createUuid();
    runTask(f.engine.startLiveSession(kLocale, generation, record));
    ASSERT_TRUE(spinUntil([&] { return !updates.isEmpty(); }));

    // The cancel has to complete while the collector is still inside the callback; it cannot wait
    // for the callback to return, as the gate opens only afterwards.
    runTask(f.engine.cancelGeneration(generation));
    gate->resolve();
    // The collector goes on from the callback within the same event.
    ASSERT_TRUE(spinUntil([&] { return resumed; }));

    // Neither the display that normally follows a segment nor the second final may come, so the
    // collector has to check the generation again after each callback.
    EXPECT_EQ(updates, QList{AppleSpeechLiveTranscriptionUpdate::finalizedSegment({u"Hello"_s, 0, 1})});
    EXPECT_TRUE(isError(engineErrorOf(f.engine.finishLiveSession(generation)), Kind::staleSession));
}

TEST(AppleSpeechTranscriberEngine, liveSessionEndsStaleNoTextOrFailedAsItsStateSays) {
    struct Case {
        const char* name;
        bool cancelFirst;
        bool hasFinal;
        Kind expected;
    };
    // The cancelled row does have a final text, so its error can only stem from the cancel. The
    // other row has nothing but partial text, which does not count as a result.
    const Case cases[] = {
        {"cancelled generation", true, true, Kind::staleSession},
        {"nothing final", false, false, Kind::noFinalResult},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppleSpeechEngineFixture f;
        f.script(c.hasFinal ? std::vector{f.finalResult(u"a"_s, 0, 1)} : std::vector{f.partialResult(u"a"_s)});
        const QUuid generation = QUuid::createUuid();
        runTask(f.engine.startLiveSession(kLocale, generation, ignoreUpdate));
        if (c.cancelFirst)
            runTask(f.engine.cancelGeneration(generation));
        EXPECT_TRUE(isError(engineErrorOf(f.engine.finishLiveSession(generation)), c.expected));
        // An ending without a result still has to stop the analyser; how often it is asked to is
        // left open.
        EXPECT_GE(f.lastAnalyzer()->cancelCount, 1);
        EXPECT_FALSE(f.engine.activeGeneration());
    }
}

TEST(AppleSpeechTranscriberEngine, liveSessionRefusesAnAnalyserFormatItWouldHaveToConvert) {
    // Live audio comes in as 16 kHz mono. The rows stand for no format at all, another sample rate
    // and a second channel.
    const std::optional<SpeechAudioFormat> refused[] = {
        std::nullopt,
        SpeechAudioFormat{SpeechAudioFormat::SampleType::int16, 44'100, 1},
        SpeechAudioFormat{SpeechAudioFormat::SampleType::float32, 16'000, 2},
    };
    for (const auto& format : refused) {
        AppleSpeechEngineFixture f;
        f.script().bestFormat = format;
        EXPECT_TRUE(isError(engineErrorOf(f.engine.startLiveSession(kLocale, QUuid::createUuid(), ignoreUpdate)),
                            Kind::transcriptionFailed, u"unsupported_live_audio_format"_s));
        EXPECT_FALSE(f.engine.activeGeneration());
    }
}

TEST(AppleSpeechTranscriberEngine, liveSessionStopsTheFileRunThatOwnedTheEngine) {
    AppleSpeechEngineFixture f;
    f.script({f.finalResult(u"file"_s, 0, 1)}).holdResults = true;
    const QUuid fileGeneration = QUuid::createUuid();
    auto file = f.engine.transcribeFile(kFile, kLocale, fileGeneration, false);
    ASSERT_TRUE(spinUntil([&] { return f.engine.activeGeneration() == fileGeneration; }));
    // The live session makes the second analyser. Its script has no results and is not held, so
    // the start can complete.
    f.script();
    const QUuid liveGeneration = QUuid::createUuid();
    runTask(f.engine.startLiveSession(kLocale, liveGeneration, ignoreUpdate));
    EXPECT_TRUE(isError(engineErrorOf(std::move(file)), Kind::staleSession));
    EXPECT_EQ(f.engine.activeGeneration(), liveGeneration);
}

TEST(AppleSpeechTranscriberEngine, liveInputThatOverflowsFailsTheFinishWithItsCode) {
    AppleSpeechEngineFixture f;
    // The analyser takes nothing from its input, so the blocks pile up.
    f.script({f.finalResult(u"a"_s, 0, 1)}).readsInput = false;
    const QUuid generation = QUuid::createUuid();
    const auto handler = runTask(f.engine.startLiveSession(kLocale, generation, ignoreUpdate));
    const std::vector<float> block(1600, 0.1f);
    // Five blocks more than the queue holds: 400 stay pending and the rest is not queued. The
    // handler reports nothing to its caller, and the overflow shows up only when the session is
    // finished.
    for (int i = 0; i < 405; ++i)
        handler(block);
    EXPECT_EQ(f.lastAnalyzer()->input->pendingCount(), 400u);
    EXPECT_TRUE(isError(engineErrorOf(f.engine.finishLiveSession(generation)), Kind::transcriptionFailed,
                        u"live_audio_backpressure_overflow"_s));
    EXPECT_FALSE(f.engine.activeGeneration());
}

TEST(AppleSpeechTranscriberEngine, prewarmLoadsThePresetModelAndYieldsToARunningSession) {
    AppleSpeechEngineFixture f;
    runTask(f.engine.prewarm(kLocale));
    ASSERT_EQ(f.analyzers.analyzers.size(), 1u);
    const auto warmed = f.lastAnalyzer();
    EXPECT_TRUE(warmed->transcriber.transcriptionPreset);
    EXPECT_TRUE(warmed->prepared);
    // Prepared with a default-made format, as there is no audio yet that could give one. The
    // cancel after it ends the analyser, which was needed only for loading the model.
    EXPECT_EQ(warmed->preparedFormat, SpeechAudioFormat{});
    EXPECT_EQ(warmed->cancelCount, 1);

    f.script();
    const QUuid generation = QUuid::createUuid();
    runTask(f.engine.startLiveSession(kLocale, generation, ignoreUpdate));
    runTask(f.engine.prewarm(kLocale));
    // One analyser from the first prewarm and one from the session: the second prewarm made none
    // and raised no error, so it gives way quietly.
    EXPECT_EQ(f.analyzers.analyzers.size(), 2u);
    EXPECT_EQ(f.lastAnalyzer()->cancelCount, 0);
    EXPECT_EQ(f.engine.activeGeneration(), generation);
}

TEST(AppleSpeechTranscriberEngine, prewarmAndProbeReportEachFailure) {
    const SpeechAnalyzerError damaged(SpeechAnalyzerError::Code::modelLoadFailed, u"damaged"_s);
    // The result of the probe where the engine itself refuses, before there is an analyser. A
    // failed preparation is reported with the analyser's own domain and code instead.
    const AppleSpeechAnalyzerProbeResult own{false, u"Murmurscribe.AppleSpeech"_s, -1};
    struct Case {
        const char* name;
        bool newerSystem = true;
        bool available = true;
        QString locale = u"en_US"_s;
        bool prepareFails = false;
        std::optional<Kind> prewarmError;
        QString payload;
        AppleSpeechAnalyzerProbeResult probe;
    };
    const Case cases[] = {
        {"prepared", true, true, u"en_US"_s, false, std::nullopt, {}, {true, std::nullopt, std::nullopt}},
        {"older system", false, true, u"en_US"_s, false, Kind::unsupportedOS, {}, own},
        {"unavailable", true, false, u"en_US"_s, false, Kind::unavailable, {}, own},
        {"unsupported locale", true, true, u"xx_YY"_s, false, Kind::unsupportedLocale, u"xx_YY"_s, own},
        {"preparation fails", true, true, u"en_US"_s, true, Kind::transcriptionFailed, u"damaged"_s,
         {false, u"Murmurscribe.SpeechAnalyzer"_s, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppleSpeechEngineFixture f;
        f.os.systemSpeechAnalyzer = c.newerSystem;
        f.locales.available = c.available;
        // Prewarm and probe each make an analyser, so the failure has to be scripted twice.
        for (int i = 0; i < 2; ++i) {
            if (c.prepareFails)
                f.script().prepareError = damaged;
        }
        if (c.prewarmError)
            EXPECT_TRUE(isError(engineErrorOf(f.engine.prewarm(c.locale)), *c.prewarmError, c.payload));
        else
            runTask(f.engine.prewarm(c.locale));
        // The probe hands back as a value what prewarm throws, so it needs no error handling here
        // in any row.
        EXPECT_EQ(runTask(f.engine.probeAnalyzer(c.locale)), c.probe);
        // Rows refused early have no analysers and check nothing here. In the others both must be
        // stopped once, also where the preparation failed.
        for (const auto& analyzer : f.analyzers.analyzers)
            EXPECT_EQ(analyzer->cancelCount, 1);
    }
}

// Preparing a locale for a backend switch loads nothing and is refused
// wherever a run could not start, or one owns the engine.
TEST(AppleSpeechTranscriberEngine, preparingALocaleChecksItWithoutLoadingAModel) {
    struct Case {
        const char* name;
        bool newerSystem = true;
        bool available = true;
        QString locale = u"en_US"_s;
        bool runActive = false;
        std::optional<Kind> error;
        QString payload;
    };
    const Case cases[] = {
        {"prepared", true, true, u"en_US"_s, false, std::nullopt, {}},
        {"another spelling", true, true, u"en-us"_s, false, std::nullopt, {}},
        {"older system", false, true, u"en_US"_s, false, Kind::unsupportedOS, {}},
        {"unavailable", true, false, u"en_US"_s, false, Kind::unavailable, {}},
        {"unsupported locale", true, true, u"xx_YY"_s, false, Kind::unsupportedLocale, u"xx_YY"_s},
        {"a run owns the engine", true, true, u"en_US"_s, true, Kind::unavailable, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppleSpeechEngineFixture f;
        f.os.systemSpeechAnalyzer = c.newerSystem;
        f.locales.available = c.available;
        if (c.runActive) {
            f.script();
            runTask(f.engine.startLiveSession(kLocale, QUuid::createUuid(), ignoreUpdate));
        }
        // The row with an active run already has an analyser, so the count is compared with its
        // earlier value and not with zero.
        const std::size_t analysersBefore = f.analyzers.analyzers.size();
        if (c.error) {
            EXPECT_TRUE(isError(engineErrorOf(f.engine.prepareLocale(c.locale)), *c.error, c.payload));
        } else {
            runTask(f.engine.prepareLocale(c.locale));
            // The installed locales are asked for just once per preparation.
            EXPECT_EQ(f.locales.installedQueries, 1);
        }
        EXPECT_EQ(f.analyzers.analyzers.size(), analysersBefore);
    }
}

TEST(AppleSpeechTranscriberEngine, anAnalyserFailureEndsTheRunAsFailedWithItsDescription) {
    const SpeechAnalyzerError broken(SpeechAnalyzerError::Code::decodingFailed, u"The speech decoder failed."_s);
    {
        FileRunFixture f;
        // A final text is scripted too, yet the failure decides: the run does not hand back a
        // partial transcript.
        f.script({f.finalResult(u"a"_s, 0, 1)}).resultError = broken;
        EXPECT_TRUE(isError(engineErrorOf(f.transcribe(QUuid::createUuid())), Kind::transcriptionFailed,
                            u"The speech decoder failed."_s));
        EXPECT_EQ(f.volatileTexts.last(), QString());
        EXPECT_FALSE(f.engine.activeGeneration());
    }
    {
        AppleSpeechEngineFixture f;
        f.script({f.finalResult(u"a"_s, 0, 1)}).resultError = broken;
        const QUuid generation = QUuid::createUuid();
        // The start succeeds, as the failure lies in the results. It is kept until the session is
        // finished and comes out there, in the same form as for a file.
        runTask(f.engine.startLiveSession(kLocale, generation, ignoreUpdate));
        EXPECT_TRUE(isError(engineErrorOf(f.engine.finishLiveSession(generation)), Kind::transcriptionFailed,
                            u"The speech decoder failed."_s));
        EXPECT_FALSE(f.engine.activeGeneration());
    }
    {
        AppleSpeechEngineFixture f;
        f.script().prepareError = broken;
        // The analyser's own error, unchanged, from a live set-up.
        EXPECT_THROW(runTask(f.engine.startLiveSession(kLocale, QUuid::createUuid(), ignoreUpdate)), SpeechAnalyzerError);
        EXPECT_FALSE(f.engine.activeGeneration());
    }
}
