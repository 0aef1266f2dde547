// The live stream of a key-held dictation to the system speech analyser over
// the real capability service and engine on fake locales, inventory and
// analysers: which sessions stream, the status bypass and its budget, the
// final-only fallbacks, and the live text typed as the updates arrive.
#include "state/VirevidState.h"

#include "FnKeySessionScene.h"
#include "StateHarness.h"
#include "StateSystemSpeech.h"
#include "library/record/Message.h"
#include "platform/speech/SpeechFixtures.h"
#include "recognition/applespeech/AppleSpeechLiveTranscriptionUpdate.h"
#include "state/LiveSessionRecords.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/voicetyping/VoiceTypingState.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "text/Cld2DominantLanguageRecognizer.h"
#include "text/StandardTranscriptTextRules.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace live_stream_start_test {

const QString kLocale = u"en_US"_s;
const QString kUnavailableLine = u"[Apple Speech] Fn live stream unavailable; using final-only fallback"_s;

// A start or an update run on the test's event loop while the test moves
// the fake clock.
struct LiveStreamTask {
    explicit LiveStreamTask(QCoro::Task<> task) : driver(runtask_detail::driveVoid(std::move(task), &error, &done)) {}
    bool done = false;
    std::exception_ptr error;
    QCoro::Task<> driver;
};

// A trigger-key session about to record with the system speech backend
// active in English: current, with its live inserter, en_US supported and
// installed unless the test says otherwise.
struct LiveStartScene {
    explicit LiveStartScene(StateHarness& harness) : harness(harness), speech(harness) {
        speech.offer({kLocale}, {kLocale});
        harness.settings.seed(u"activeASRBackend"_s, u"appleSpeechTranscriber"_s);
        state = std::make_unique<VirevidState>(speech.services(), true);
        state->setSelectedLanguageCode(u"en"_s);
        session = QUuid::createUuid();
        inserter = std::make_shared<FakeVoiceTypingStreamingTextInserter>();
        voiceTyping().fnSessionID = session;
        voiceTyping().appleSpeechLiveInserterBySession.insert(session, inserter);
    }

    VoiceTypingState& voiceTyping() const { return state->voiceTyping(); }
    SystemSpeechState& systemSpeech() const { return state->systemSpeech(); }

    // The inventory reports en_US as only downloadable; the system lists it
    // as installed or not.
    void onlyDownloadable(bool systemInstalled) {
        speech.inventory.statuses.insert(kLocale, SpeechAssetStatus::supported);
        speech.locales.installed = systemInstalled ? QStringList{kLocale} : QStringList{};
    }
    // The locale resolution is cached, so that the only list of reserved
    // locales asked for afterwards is the bypass decision's.
    void resolveOnce() { runTask(speech.service()->probeCapability(TranscriptionLanguage::english)); }

    void start() { runTask(voiceTyping().startAppleSpeechLiveVoiceTyping(session)); }
    std::unique_ptr<LiveStreamTask> startLater() {
        auto task = std::make_unique<LiveStreamTask>(voiceTyping().startAppleSpeechLiveVoiceTyping(session));
        runPostedWork();
        return task;
    }
    void advance(double seconds) {
        harness.clock.advance(seconds);
        runPostedWork();
    }

    bool streaming() const {
        const auto& live = voiceTyping().appleSpeechLiveVoiceTypingState;
        return live && live->sessionID == session;
    }
    bool finalOnly() const { return !voiceTyping().appleSpeechLiveInserterBySession.contains(session); }

    // The bypass events without their time stamps.
    QStringList bypassEvents() const {
        QStringList events;
        for (const QString& event : systemSpeech().appleSpeechAssetHistory.bypassEvents)
            events.append(event.section(u' ', 1));
        return events;
    }
    static QStringList liveLines(const LogCapture& log) {
        QStringList lines;
        for (const QString& line : log.lines()) {
            if (line.startsWith(u"[Apple Speech] Fn live"_s))
                lines.append(line);
        }
        return lines;
    }
    QStringList stages() const { return harness.voiceTypingDiagnostics.stages(session); }

    StateHarness& harness;
    FakeSystemSpeech speech;
    std::unique_ptr<VirevidState> state;
    QUuid session;
    std::shared_ptr<FakeVoiceTypingStreamingTextInserter> inserter;
};

// A stream whose record the test set as the start leaves it, with the key
// held for `heldSeconds` now.
std::shared_ptr<AppleSpeechLiveVoiceTypingState> streamOf(LiveStartScene& scene, std::optional<double> heldSeconds) {
    auto live = std::make_shared<AppleSpeechLiveVoiceTypingState>();
    live->sessionID = scene.session;
    live->inserter = scene.inserter;
    live->language = TranscriptionLanguage::english;
    live->resolvedLocale = kLocale;
    live->statusAtStart = AppleSpeechAssetState::installed;
    scene.voiceTyping().appleSpeechLiveVoiceTypingState = live;
    scene.harness.clock.setNowSeconds(1'000.0);
    if (heldSeconds)
        scene.voiceTyping().fnKeyPressTime = 1'000.0 - *heldSeconds;
    return live;
}

} // namespace live_stream_start_test

using namespace live_stream_start_test;

// A recording that is not a key-held dictation with this backend never
// streams: only the live-sample callback is cleared.
TEST(VirevidStateLiveStreamStart, onlyAKeyHeldSessionWithTheSystemAnalyserStreams) {
    enum class Kind { noSession, shortcutSession, anotherBackend };
    const std::pair<const char*, Kind> cases[] = {
        {"a recording without a session", Kind::noSession},
        {"a shortcut session", Kind::shortcutSession},
        {"another backend", Kind::anotherBackend},
    };
    for (const auto& [name, kind] : cases) {
        SCOPED_TRACE(name);
        StateHarness harness;
        LiveStartScene scene(harness);
        std::optional<QUuid> asked = scene.session;
        if (kind == Kind::noSession)
            asked.reset();
        if (kind == Kind::shortcutSession) {
            // Only a trigger-key session gets a live inserter.
            scene.voiceTyping().appleSpeechLiveInserterBySession.clear();
            scene.voiceTyping().fnSessionID.reset();
            scene.voiceTyping().shortcutVoiceTypingSessionID = scene.session;
        }
        if (kind == Kind::anotherBackend)
            harness.settings.setValue(u"activeASRBackend"_s, u"parakeet"_s);
        harness.streamingRecorder.callback = [](const std::vector<float>&) {};
        LogCapture log;

        runTask(scene.voiceTyping().startAppleSpeechLiveVoiceTyping(asked));

        EXPECT_EQ(harness.streamingRecorder.detachments, 1);
        EXPECT_FALSE(harness.streamingRecorder.callback);
        EXPECT_EQ(harness.streamingRecorder.installations, 0);
        EXPECT_TRUE(scene.speech.analyzers.analyzers.empty());
        EXPECT_TRUE(scene.speech.inventory.calls.isEmpty()) << "no snapshot was asked for";
        EXPECT_EQ(scene.voiceTyping().appleSpeechLiveVoiceTypingState, nullptr);
        EXPECT_TRUE(LiveStartScene::liveLines(log).isEmpty());
    }
}

// A record left by an earlier session blocks the stream and stays.
TEST(VirevidStateLiveStreamStart, aLeftOverRecordBlocksTheStreamAndStays) {
    for (const bool withSession : {true, false}) {
        SCOPED_TRACE(withSession ? "the next session" : "no session");
        StateHarness harness;
        LiveStartScene scene(harness);
        auto earlier = std::make_shared<AppleSpeechLiveVoiceTypingState>();
        earlier->sessionID = QUuid(u"1a2b3c4d-0000-4000-8000-000000000001"_s);
        scene.voiceTyping().appleSpeechLiveVoiceTypingState = earlier;
        LogCapture log;

        runTask(scene.voiceTyping().startAppleSpeechLiveVoiceTyping(withSession ? std::optional(scene.session)
                                                                                : std::nullopt));

        EXPECT_EQ(LiveStartScene::liveLines(log),
                  QStringList{u"[Apple Speech] Fn live stream skipped reason=stale_live_state owner=1A2B3C4D; "
                              u"using final-only paste"_s});
        EXPECT_EQ(scene.voiceTyping().appleSpeechLiveVoiceTypingState, earlier);
        EXPECT_EQ(harness.streamingRecorder.detachments, 1);
        EXPECT_TRUE(scene.speech.analyzers.analyzers.empty());
    }
}

// With the snapshot ready the analyser's start is awaited however long it
// takes; the stream then takes the recorder's samples.
TEST(VirevidStateLiveStreamStart, aReadyStartIsAwaitedWithoutLimitAndStreams) {
    StateHarness harness;
    harness.transcriptTextRules.systemIsTraditional = true;
    LiveStartScene scene(harness);
    scene.speech.script().holdPrepare = true;
    scene.voiceTyping().voiceTypingLivePreviewSinkInstalled = true;
    LogCapture log;

    auto starting = scene.startLater();
    ASSERT_TRUE(spinUntil([&] { return !scene.speech.analyzers.analyzers.empty(); }));
    scene.advance(30.0);
    EXPECT_FALSE(starting->done);
    scene.speech.analyzers.analyzers.front()->releasePrepare();
    ASSERT_TRUE(spinUntil([&] { return starting->done; }));

    ASSERT_TRUE(scene.streaming());
    const AppleSpeechLiveVoiceTypingState& live = *scene.voiceTyping().appleSpeechLiveVoiceTypingState;
    EXPECT_EQ(live.inserter, scene.inserter);
    EXPECT_EQ(live.language, TranscriptionLanguage::english);
    EXPECT_TRUE(live.isSystemTraditionalChinese);
    EXPECT_EQ(live.resolvedLocale, kLocale);
    EXPECT_FALSE(live.startedOnStatusBypass);
    EXPECT_EQ(live.statusAtStart, AppleSpeechAssetState::installed);
    EXPECT_EQ(static_cast<const LiveVoiceTypingStageFlags&>(live), LiveVoiceTypingStageFlags{});
    EXPECT_FALSE(scene.voiceTyping().voiceTypingLivePreviewSinkInstalled);
    EXPECT_EQ(scene.stages(), QStringList{u"live_stream_started:started"_s});
    EXPECT_EQ(LiveStartScene::liveLines(log), QStringList{u"[Apple Speech] Fn live analyzer started"_s});
    EXPECT_TRUE(scene.bypassEvents().isEmpty());
    EXPECT_FALSE(scene.speech.inventory.calls.contains(u"reserve(en_US)"_s));
    EXPECT_EQ(scene.speech.engine()->activeGeneration(), scene.session);

    // The recorder's blocks reach the analyser.
    ASSERT_EQ(harness.streamingRecorder.installations, 1);
    harness.streamingRecorder.callback(std::vector<float>(1'600, 0.25f));
    const auto& analyzer = scene.speech.analyzers.analyzers.front();
    analyzer->drainInput();
    ASSERT_EQ(analyzer->received.size(), 1u);
    EXPECT_EQ(analyzer->received.front().floatSamples.size() + analyzer->received.front().int16Samples.size(),
              1'600u);
    runTask(scene.speech.engine()->cancelActiveSession());
}

// Which snapshots that are not ready are streamed all the same.
TEST(VirevidStateLiveStreamStart, theStatusBypassTakesOnlyADownloadableLocaleKnownToBeInstalled) {
    struct Case {
        const char* name;
        SpeechAssetStatus status;
        bool everInstalled;
        QString debugLocale;
        bool systemInstalled;
        // Empty: no bypass.
        QString event;
    };
    const Case cases[] = {
        {"downloading, whatever the history says", SpeechAssetStatus::downloading, true, u"en_US"_s, true, {}},
        {"unsupported, whatever the history says", SpeechAssetStatus::unsupported, true, u"en_US"_s, true, {}},
        {"downloadable, installed before", SpeechAssetStatus::supported, true, {}, false,
         u"locale=en_US status=supported ever_installed=true bypass=live_attempt trigger=fn_live"_s},
        {"downloadable, named by the debug default", SpeechAssetStatus::supported, false, u" en_US\n"_s, false,
         u"locale=en_US status=supported ever_installed=true bypass=live_attempt trigger=fn_live "
         u"debug_override=en_US"_s},
        {"downloadable, installed on the system", SpeechAssetStatus::supported, false, {}, true,
         u"locale=en_US status=supported ever_installed=false bypass=live_attempt trigger=fn_live"_s},
        {"downloadable and nothing more", SpeechAssetStatus::supported, false, {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        LiveStartScene scene(harness);
        scene.speech.inventory.statuses.insert(kLocale, c.status);
        scene.speech.locales.installed = c.systemInstalled ? QStringList{kLocale} : QStringList{};
        if (c.everInstalled)
            scene.systemSpeech().appleSpeechAssetHistory.everInstalledLocales.insert(kLocale);
        if (!c.debugLocale.isEmpty())
            harness.settings.setValue(u"appleSpeechDebugTreatAsEverInstalledLocale"_s, c.debugLocale);
        const bool knownBefore = c.everInstalled || !c.debugLocale.isEmpty();
        if (knownBefore && c.status == SpeechAssetStatus::supported) {
            // Known before, the decision is made at once: an inventory that
            // never answers would stall it.
            scene.resolveOnce();
            scene.speech.inventory.holdReservedLocales = true;
        }
        LogCapture log;

        scene.start();

        const bool bypass = !c.event.isEmpty();
        EXPECT_EQ(scene.bypassEvents(), bypass ? QStringList{c.event} : QStringList{});
        EXPECT_EQ(scene.streaming(), bypass);
        EXPECT_EQ(scene.finalOnly(), !bypass);
        EXPECT_EQ(scene.speech.analyzers.analyzers.size(), bypass ? 1u : 0u);
        if (bypass) {
            EXPECT_TRUE(scene.voiceTyping().appleSpeechLiveVoiceTypingState->startedOnStatusBypass);
            EXPECT_EQ(scene.voiceTyping().appleSpeechLiveVoiceTypingState->statusAtStart,
                      AppleSpeechAssetState::availableToDownload);
            EXPECT_EQ(LiveStartScene::liveLines(log),
                      QStringList{u"[Apple Speech] Fn live analyzer started (status bypass)"_s});
            // The reservation after the bypass lists the reserved locales too.
            scene.speech.inventory.holdReservedLocales = false;
            scene.speech.inventory.finishReservedLocales();
            EXPECT_TRUE(spinUntil([&] { return scene.speech.inventory.reserved.contains(kLocale); }))
                << "the locale is reserved after the bypass";
            EXPECT_EQ(harness.streamingRecorder.installations, 1);
        } else {
            EXPECT_EQ(LiveStartScene::liveLines(log), QStringList{kUnavailableLine});
            EXPECT_EQ(harness.streamingRecorder.detachments, 1);
            EXPECT_EQ(harness.streamingRecorder.installations, 0);
        }
        scene.speech.inventory.finishReservedLocales();
        runTask(scene.speech.engine()->cancelActiveSession());
    }
}

// An inventory that has not answered within 0.8 s gives no bypass, and no
// analyser is started.
TEST(VirevidStateLiveStreamStart, aLateInventoryGivesNoBypass) {
    StateHarness harness;
    LiveStartScene scene(harness);
    scene.onlyDownloadable(true);
    scene.resolveOnce();
    scene.speech.inventory.holdReservedLocales = true;
    LogCapture log;

    auto starting = scene.startLater();
    scene.advance(0.799);
    EXPECT_FALSE(starting->done);
    scene.advance(0.001);
    ASSERT_TRUE(spinUntil([&] { return starting->done; }));

    EXPECT_TRUE(scene.speech.analyzers.analyzers.empty());
    EXPECT_TRUE(scene.bypassEvents().isEmpty());
    EXPECT_EQ(LiveStartScene::liveLines(log), QStringList{kUnavailableLine});
    EXPECT_TRUE(scene.finalOnly());
    EXPECT_FALSE(scene.streaming());
    // The late answer ends before the fakes go, and changes nothing.
    const int listed = scene.speech.locales.installedQueries;
    scene.speech.inventory.finishReservedLocales();
    ASSERT_TRUE(spinUntil([&] { return scene.speech.locales.installedQueries > listed; }));
    runPostedWork();
    EXPECT_TRUE(scene.speech.analyzers.analyzers.empty());
    EXPECT_TRUE(scene.bypassEvents().isEmpty());
}

// The bypass start must have its analyser within 0.8 s of the snapshot, the
// inventory's wait included, and the analyser gets 0.1 s at least. A start
// that exceeds it falls back; the late session is discarded by the engine.
TEST(VirevidStateLiveStreamStart, aBypassStartThatExceedsItsBudgetFallsBackAndItsLateSessionIsDiscarded) {
    struct Case {
        const char* name;
        // None: the locale was installed before, and the inventory is not asked.
        std::optional<double> inventoryWait;
        double analyzerWait;
    };
    const Case cases[] = {
        {"installed before", std::nullopt, 0.8},
        {"inventory half-way", 0.5, 0.3},
        {"inventory just inside its limit", 0.79, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        LiveStartScene scene(harness);
        scene.onlyDownloadable(true);
        if (!c.inventoryWait)
            scene.systemSpeech().appleSpeechAssetHistory.everInstalledLocales.insert(kLocale);
        scene.resolveOnce();
        scene.speech.inventory.holdReservedLocales = c.inventoryWait.has_value();
        scene.speech.script().holdPrepare = true;
        LogCapture log;

        auto starting = scene.startLater();
        if (c.inventoryWait) {
            scene.advance(*c.inventoryWait);
            scene.speech.inventory.finishReservedLocales();
        }
        ASSERT_TRUE(spinUntil([&] { return !scene.speech.analyzers.analyzers.empty(); }));
        scene.advance(c.analyzerWait - 0.001);
        EXPECT_FALSE(starting->done);
        scene.advance(0.001);
        ASSERT_TRUE(spinUntil([&] { return starting->done; }));

        EXPECT_EQ(LiveStartScene::liveLines(log),
                  QStringList{u"[Apple Speech] Fn live start on status bypass exceeded 0.8s; using final-only "
                              u"fallback"_s});
        const QString attempt = u"locale=en_US status=supported ever_installed=%1 bypass=live_attempt trigger=fn_live"_s
                                    .arg(c.inventoryWait ? u"false"_s : u"true"_s);
        EXPECT_EQ(scene.bypassEvents(),
                  (QStringList{attempt, u"locale=en_US bypass=failed analyzer_error=timeout_0.8s trigger=fn_live"_s}));
        EXPECT_TRUE(scene.finalOnly());
        EXPECT_FALSE(scene.streaming());
        EXPECT_EQ(harness.streamingRecorder.detachments, 1);

        // The analyser that prepares after all is cancelled, not kept.
        const auto& late = scene.speech.analyzers.analyzers.front();
        late->releasePrepare();
        EXPECT_TRUE(spinUntil([&] { return late->cancelCount >= 1; }));
        EXPECT_FALSE(scene.speech.engine()->hasActiveLiveSession());
        EXPECT_FALSE(scene.speech.engine()->activeGeneration());
        EXPECT_EQ(harness.streamingRecorder.installations, 0);
        EXPECT_FALSE(scene.streaming());
    }
}

// An analyser that cannot start leaves the session final-only with the
// error's description; on a bypass its domain and code are kept.
TEST(VirevidStateLiveStreamStart, anAnalyserErrorFallsBackWithItsDescription) {
    struct Case {
        const char* name;
        bool bypass;
        QStringList events;
    };
    const Case cases[] = {
        {"ready", false, {}},
        {"on a bypass",
         true,
         {u"locale=en_US status=supported ever_installed=true bypass=live_attempt trigger=fn_live "
          u"debug_override=en_US"_s,
          u"locale=en_US bypass=failed analyzer_error=Murmurscribe.SpeechAnalyzer/1 trigger=fn_live "
          u"debug_override=en_US"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        LiveStartScene scene(harness);
        if (c.bypass) {
            scene.onlyDownloadable(false);
            harness.settings.setValue(u"appleSpeechDebugTreatAsEverInstalledLocale"_s, kLocale);
        }
        scene.speech.script().prepareError =
            SpeechAnalyzerError(SpeechAnalyzerError::Code::modelLoadFailed, u"The speech model could not be loaded."_s);
        LogCapture log;

        scene.start();

        EXPECT_EQ(LiveStartScene::liveLines(log),
                  QStringList{kUnavailableLine + u": The speech model could not be loaded."_s});
        EXPECT_EQ(scene.bypassEvents(), c.events);
        EXPECT_TRUE(scene.finalOnly());
        EXPECT_FALSE(scene.streaming());
        EXPECT_EQ(harness.streamingRecorder.detachments, 1);
        EXPECT_EQ(harness.streamingRecorder.installations, 0);
        EXPECT_FALSE(scene.speech.inventory.calls.contains(u"reserve(en_US)"_s));
    }
}

// A session that ended while its analyser started leaves no record behind to
// block the next one, and its analyser session goes.
TEST(VirevidStateLiveStreamStart, aSessionThatEndedDuringTheStartLeavesNoRecord) {
    StateHarness harness;
    LiveStartScene scene(harness);
    scene.speech.script().holdPrepare = true;
    auto starting = scene.startLater();
    ASSERT_TRUE(spinUntil([&] { return !scene.speech.analyzers.analyzers.empty(); }));

    runTask(scene.voiceTyping().cancelVoiceTypingCapture(scene.session));
    scene.voiceTyping().clearVoiceTypingSessionState(scene.session);
    scene.voiceTyping().fnSessionID.reset();
    scene.speech.analyzers.analyzers.front()->releasePrepare();
    ASSERT_TRUE(spinUntil([&] { return starting->done; }));

    EXPECT_EQ(scene.voiceTyping().appleSpeechLiveVoiceTypingState, nullptr);
    EXPECT_EQ(harness.streamingRecorder.installations, 0);
    EXPECT_TRUE(spinUntil([&] { return !scene.speech.engine()->hasActiveLiveSession(); }));
}

// The updates of a stream: milestones and the finalized text typed.
TEST(VirevidStateLiveStreamStart, anUpdateTypesOnlyTheFinalizedTextOfTheCurrentKeySessionHeldOneSecond) {
    using Kind = AppleSpeechLiveTranscriptionUpdate::Kind;
    struct Case {
        const char* name;
        Kind kind;
        QString finalized;
        QString volatileText;
        std::optional<double> held;
        bool current;
        QString displayed;
        QStringList updates;
        QStringList stages;
    };
    const QString partial = u"first_partial_ready:started"_s;
    const QString confirmed = u"first_confirmed_ready:started"_s;
    const QString inserted = u"first_text_inserted:started"_s;
    const Case cases[] = {
        {"held long enough", Kind::display, u"hello world"_s, u"and"_s, 1.0, true, {}, {u"hello world"_s},
         {partial, confirmed, inserted}},
        {"trimmed", Kind::display, u"  hello world\n"_s, {}, 2.0, true, {}, {u"hello world"_s}, {confirmed, inserted}},
        {"within the first second", Kind::display, u"hello"_s, u"wor"_s, 0.999, true, {}, {}, {partial, confirmed}},
        {"no press time", Kind::display, u"hello"_s, {}, std::nullopt, true, {}, {}, {confirmed}},
        {"only volatile text", Kind::display, {}, u"hel"_s, 2.0, true, {}, {}, {partial}},
        {"the text already typed", Kind::display, u"hello"_s, {}, 2.0, true, u"hello"_s, {}, {confirmed}},
        {"no longer the key session", Kind::display, u"hello"_s, u"x"_s, 2.0, false, {}, {}, {}},
        {"a finalized segment", Kind::finalizedSegment, {}, {}, 2.0, true, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        LiveStartScene scene(harness);
        const auto live = streamOf(scene, c.held);
        scene.inserter->displayed = c.displayed;
        if (!c.current)
            scene.voiceTyping().fnSessionID = QUuid::createUuid();
        AppleSpeechLiveTranscriptionUpdate update =
            c.kind == Kind::display
                ? AppleSpeechLiveTranscriptionUpdate::display(c.finalized, c.volatileText)
                : AppleSpeechLiveTranscriptionUpdate::finalizedSegment(AppleSpeechSegment{u"hello"_s, 0, 1});
        LogCapture log;

        runTask(scene.voiceTyping().handleAppleSpeechLiveUpdate(scene.session, update));

        EXPECT_EQ(scene.inserter->updates, c.updates);
        EXPECT_EQ(scene.stages(), c.stages);
        EXPECT_EQ(live->firstPartialRecorded, c.stages.contains(partial));
        EXPECT_EQ(live->firstConfirmedRecorded, c.stages.contains(confirmed));
        EXPECT_EQ(live->firstTextInsertedRecorded, c.stages.contains(inserted));
        EXPECT_EQ(log.contains(u"[VoiceTypingLive] First Apple Speech input event issued"_s),
                  c.stages.contains(inserted));
        EXPECT_EQ(scene.voiceTyping().appleSpeechLiveVoiceTypingState, live);
    }
}

// Each milestone is recorded once however many updates follow; an inserter
// that did not type leaves the first input to a later update.
TEST(VirevidStateLiveStreamStart, eachMilestoneIsRecordedOnce) {
    StateHarness harness;
    LiveStartScene scene(harness);
    const auto live = streamOf(scene, 2.0);
    LogCapture log;
    scene.inserter->updateAnswer = false;
    runTask(scene.voiceTyping().handleAppleSpeechLiveUpdate(
        scene.session, AppleSpeechLiveTranscriptionUpdate::display(u"hello"_s, u"w"_s)));
    EXPECT_FALSE(live->firstTextInsertedRecorded);

    scene.inserter->updateAnswer = true;
    for (const QString& text : {u"hello"_s, u"hello world"_s, u"hello world again"_s})
        runTask(scene.voiceTyping().handleAppleSpeechLiveUpdate(
            scene.session, AppleSpeechLiveTranscriptionUpdate::display(text, u"w"_s)));

    EXPECT_EQ(scene.inserter->updates,
              (QStringList{u"hello"_s, u"hello"_s, u"hello world"_s, u"hello world again"_s}));
    EXPECT_EQ(scene.stages(), (QStringList{u"first_partial_ready:started"_s, u"first_confirmed_ready:started"_s,
                                           u"first_text_inserted:started"_s}));
    EXPECT_EQ(log.count(u"[VoiceTypingLive] First Apple Speech input event issued"_s), 1);
    EXPECT_TRUE(live->firstTextInsertedRecorded);
}

// The typed text is in the script of the language and system noted when the
// stream started, not of the ones selected now.
TEST(VirevidStateLiveStreamStart, theScriptOfTheTypedTextIsTheOneNotedAtTheStart) {
    struct Case {
        const char* name;
        TranscriptionLanguage atStart;
        bool systemTraditionalAtStart;
        QString typed;
    };
    const QString simplified = u"我们今天一起去公园散步，天气非常好，大家都很开心。"_s;
    const QString traditional = u"我們今天一起去公園散步，天氣非常好，大家都很開心。"_s;
    const Case cases[] = {
        {"Traditional Chinese at the start", TranscriptionLanguage::traditionalChinese, false, traditional},
        {"automatic on a Traditional system", TranscriptionLanguage::automatic, true, traditional},
        {"Simplified Chinese at the start", TranscriptionLanguage::simplifiedChinese, false, simplified},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        Cld2DominantLanguageRecognizer recognizer;
        StandardTranscriptTextRules rules(recognizer, [] { return QStringList{u"en-US"_s}; });
        harness.transcriptTextRulesOverride = &rules;
        LiveStartScene scene(harness);
        const auto live = streamOf(scene, 2.0);
        live->language = c.atStart;
        live->isSystemTraditionalChinese = c.systemTraditionalAtStart;
        // What is selected now would give the other script.
        scene.state->setSelectedLanguageCode(c.typed == traditional ? u"zh-cn"_s : u"zh-tw"_s);

        runTask(scene.voiceTyping().handleAppleSpeechLiveUpdate(
            scene.session, AppleSpeechLiveTranscriptionUpdate::display(simplified, {})));

        EXPECT_EQ(scene.inserter->updates, QStringList{c.typed});
    }
}

// A teardown while the text was being typed is not undone by the update's
// write-back.
TEST(VirevidStateLiveStreamStart, aTeardownDuringAnUpdateStaysDone) {
    StateHarness harness;
    LiveStartScene scene(harness);
    streamOf(scene, 2.0);
    scene.inserter->holdUpdates = true;
    LiveStreamTask updating(scene.voiceTyping().handleAppleSpeechLiveUpdate(
        scene.session, AppleSpeechLiveTranscriptionUpdate::display(u"hello"_s, {})));
    ASSERT_TRUE(spinUntil([&] { return !scene.inserter->updates.isEmpty(); }));

    runTask(scene.voiceTyping().cancelVoiceTypingCapture(scene.session));
    scene.inserter->releaseUpdates();
    ASSERT_TRUE(spinUntil([&] { return updating.done; }));

    EXPECT_FALSE(updating.error);
    EXPECT_EQ(scene.voiceTyping().appleSpeechLiveVoiceTypingState, nullptr);
    EXPECT_TRUE(scene.finalOnly());
}

// Through the engine: the analyser's results reach the handler as they come,
// and within the first second of the hold only the milestones are kept.
TEST(VirevidStateLiveStreamStart, theEnginesUpdatesWithinTheFirstSecondRecordMilestonesAndTypeNothing) {
    StateHarness harness;
    LiveStartScene scene(harness);
    harness.clock.setNowSeconds(1'000.0);
    scene.voiceTyping().fnKeyPressTime = 999.5;
    auto& script = scene.speech.script({{u"hel"_s, false, 0, 0}, FakeSystemSpeech::finalResult(u"hello"_s, 0, 1)});
    script.holdResults = true;
    scene.start();
    ASSERT_TRUE(scene.streaming());

    scene.speech.analyzers.analyzers.front()->release();
    ASSERT_TRUE(spinUntil([&] { return scene.voiceTyping().appleSpeechLiveVoiceTypingState->firstConfirmedRecorded; }));

    EXPECT_TRUE(scene.inserter->updates.isEmpty());
    EXPECT_EQ(scene.stages(), (QStringList{u"live_stream_started:started"_s, u"first_partial_ready:started"_s,
                                           u"first_confirmed_ready:started"_s}));
    runTask(scene.voiceTyping().cancelVoiceTypingCapture(scene.session));
}

// --- A key-held dictation over PocketSphinx ---------------------------------------------

namespace live_stream_start_test {

// The trigger key over the fake tap and recorders, with the system speech
// backend over the machine's PocketSphinx models in English.
class LiveStreamDictation : public FnKeySessionScene {
protected:
    void SetUp() override {
        harness.settings.seed(u"activeASRBackend"_s, u"appleSpeechTranscriber"_s);
        VirevidStateServices services = harness.services();
        services.appleSpeechCapabilityService = speech.service;
        services.appleSpeechEngine = speech.engine;
        setUpState(std::make_unique<VirevidState>(services, true));
        state->setActiveBackend(u"appleSpeechTranscriber"_s);
        state->setSelectedLanguageCode(u"en"_s);
        state->voiceTyping().installFnKeyHandlers();
        harness.keyMonitor.start();
        settle();
        log.clear();
    }
    void TearDown() override {
        // The engine's sessions end before the fakes they report to.
        runTask(speech.engine->cancelActiveSession());
        state.reset();
    }

    PocketSphinxSystemSpeech speech{harness};
};

} // namespace live_stream_start_test

// Held past a second, the dictation types the analyser's finalized text as
// it comes; after release its final transcript completes the typed text
// through the same inserter, and the session ends as inserted live.
TEST_F(LiveStreamDictation, aKeyHeldDictationTypesLiveAndEndsInsertedLive) {
    if (!PocketSphinxSystemSpeech::englishModelAvailable())
        GTEST_SKIP() << "no English PocketSphinx model";
    const QString wav = speech.temp.file(u"dictation.wav"_s);
    REQUIRE_SPEECH_FIXTURE(SpeechFixtures::makeSpeechWav(wav, SpeechFixtures::kSentence, 1.5));
    harness.virevidRuns.probeAnswer = std::optional<double>(SpeechFixtures::wavSeconds(wav));

    pressTrigger();
    ASSERT_TRUE(spinUntil([&] { return state->isRecording(); }, std::chrono::seconds(90)));
    const QUuid session = *state->voiceTyping().fnSessionID;
    ASSERT_TRUE(state->voiceTyping().appleSpeechLiveVoiceTypingState) << log.lines().join(u'\n').toStdString();
    ASSERT_EQ(harness.liveInserters.made.size(), 1);
    const std::shared_ptr<FakeVoiceTypingStreamingTextInserter> inserter = harness.liveInserters.made.front();
    ASSERT_TRUE(harness.streamingRecorder.callback);
    advance(1.5);

    // The recorder's live blocks, as it hands them out.
    const std::vector<float> samples = SpeechFixtures::wavSamples(wav);
    for (std::size_t at = 0; at < samples.size(); at += 800) {
        const auto end = samples.begin() + static_cast<std::ptrdiff_t>(std::min(at + 800, samples.size()));
        harness.streamingRecorder.callback(std::vector<float>(samples.begin() + static_cast<std::ptrdiff_t>(at), end));
    }
    ASSERT_TRUE(spinUntil([&] { return !inserter->updates.isEmpty(); }, std::chrono::seconds(90)))
        << "no finalized text was typed during the hold";
    EXPECT_TRUE(std::any_of(inserter->updates.first().cbegin(), inserter->updates.first().cend(),
                            [](QChar c) { return c.isLetter(); }));
    EXPECT_TRUE(harness.voiceTypingDiagnostics.stages(session).contains(u"first_text_inserted:started"_s));

    releaseTrigger();
    ASSERT_TRUE(spinUntil([&] { return !inserter->commits.isEmpty(); }, std::chrono::seconds(90)))
        << log.lines().join(u'\n').toStdString();
    ASSERT_TRUE(spinUntil([&] { return harness.voiceTypingDiagnostics.stages(session).contains(u"cleanup:started"_s); },
                          std::chrono::seconds(90)))
        << harness.voiceTypingDiagnostics.stages(session).join(u' ').toStdString();
    // An insertion closes the session after 0.3 s.
    advance(0.3);
    EXPECT_EQ(harness.voiceTypingDiagnostics.stages(session).last(), u"completed:inserted_live"_s);
    EXPECT_FALSE(fnSessionOpen());
    ASSERT_EQ(state->messages().size(), 1);
    EXPECT_EQ(state->messages().front()->text(), inserter->commits.first());
    EXPECT_TRUE(harness.textInserter.requests.isEmpty()) << "nothing was pasted";
}

namespace live_stream_start_test {

// The trigger key over the fake tap and recorders, with the system speech
// backend over fake analysers in English.
class LiveStreamFallbackDictation : public FnKeySessionScene {
protected:
    void SetUp() override {
        speech.offer({kLocale}, {kLocale});
        harness.settings.seed(u"activeASRBackend"_s, u"appleSpeechTranscriber"_s);
        harness.virevidRuns.probeAnswer = std::optional<double>(3.0);
        setUpState(std::make_unique<VirevidState>(speech.services(), true));
        state->setActiveBackend(u"appleSpeechTranscriber"_s);
        state->setSelectedLanguageCode(u"en"_s);
        state->voiceTyping().installFnKeyHandlers();
        harness.keyMonitor.start();
        settle();
        log.clear();
    }
    void TearDown() override { state.reset(); }

    FakeSystemSpeech speech{harness};
};

} // namespace live_stream_start_test

// A dictation whose stream could not start goes on final-only: nothing is
// typed during the hold, and after release its recording is transcribed and
// the text pasted.
TEST_F(LiveStreamFallbackDictation, aDictationWhoseStreamCouldNotStartIsPastedAfterRelease) {
    speech.script().prepareError =
        SpeechAnalyzerError(SpeechAnalyzerError::Code::modelLoadFailed, u"The speech model could not be loaded."_s);
    speech.script({FakeSystemSpeech::finalResult(u"hello world"_s, 0, 1)});

    pressTrigger();
    ASSERT_TRUE(spinUntil([&] { return state->isRecording(); }));
    const QUuid session = *state->voiceTyping().fnSessionID;
    EXPECT_TRUE(log.contains(kUnavailableLine + u": The speech model could not be loaded."_s));
    EXPECT_FALSE(state->voiceTyping().appleSpeechLiveInserterBySession.contains(session));
    advance(2.0);
    releaseTrigger();
    ASSERT_TRUE(spinUntil([&] { return harness.voiceTypingDiagnostics.stages(session).contains(u"cleanup:started"_s); }))
        << harness.voiceTypingDiagnostics.stages(session).join(u' ').toStdString();
    advance(0.3);

    ASSERT_EQ(harness.textInserter.requests.size(), 1);
    EXPECT_EQ(harness.textInserter.requests.front().text, u"hello world"_s);
    ASSERT_EQ(harness.liveInserters.made.size(), 1);
    EXPECT_TRUE(harness.liveInserters.made.front()->updates.isEmpty());
    EXPECT_TRUE(harness.liveInserters.made.front()->commits.isEmpty());
    EXPECT_EQ(harness.voiceTypingDiagnostics.stages(session).last(), u"completed:inserted"_s);
}
