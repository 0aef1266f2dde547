/*
 * Drives VirevidState through a StateHarness and checks what start-up leaves behind: the ordered
 * call names the harness records, the settings, the captured log lines and the state's own flags.
 * A typical test seeds settings and availability flags, calls makeState(), then
 * completeInitialization(), and then runPostedWork(), because part of the work is posted and shows
 * up only once that has run. Holding or failing the library reload covers the asynchronous middle
 * of the start-up. Table-driven tests cover the choice of speech backend, the model swap migration
 * and the conditions for an automatic library reload. The remaining tests follow files opened from
 * outside and model selections sent through the shared notifier, before and after start-up.
 */
#include "state/VirevidState.h"

#include "models/ModelSelectionNotifier.h"
#include "StateHarness.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"
#include "state/library/LibraryState.h"
#include "state/meeting/MeetingState.h"
#include "state/textservices/TextServicesState.h"
#include "state/models/ModelsState.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Keeps the order and any duplicates of the matching calls, and gives an empty list when none
// match. Comparing the result with a full expected list therefore also catches an extra or
// repeated call under the same prefix, while calls of other families are left out of the
// comparison.
QStringList startingWith(const QStringList& calls, const QString& prefix) {
    QStringList kept;
    for (const QString& call : calls) {
        if (call.startsWith(prefix))
            kept.append(call);
    }
    return kept;
}

// Fails unless every expected line appears, in this order, among the lines.
void expectInOrder(const QStringList& lines, const QStringList& expected) {
    // Each search starts just past the previous hit, so other lines may stand in between, but one
    // line cannot satisfy two expectations. With lines a, b, c and expected a, c, the first hit at
    // 0 moves the start to 1, and the second is found at 2. Expecting c, a would fail, because the
    // search for a starts at 3.
    qsizetype from = 0;
    for (const QString& line : expected) {
        const qsizetype at = lines.indexOf(line, from);
        // ASSERT_GE returns from this helper only, which is why the helper must return void. The
        // calling test is marked as failed but goes on with its next statement.
        ASSERT_GE(at, 0) << "missing or out of order: " << line.toStdString();
        from = at + 1;
    }
}

} // namespace

// Nothing holds the library load here, so the first call has finished the whole start-up by the
// time it returns, and the second call meets the completed state. The refusal during a start-up
// still in progress is covered by the test that holds the reload.
TEST(VirevidState, secondInitializationOnlyLogsItsSkip) {
    StateHarness harness;
    auto state = harness.makeState();
    LogCapture log;
    state->completeInitialization();
    state->completeInitialization();

    EXPECT_EQ(log.count(u"Completing deferred VirevidState initialization"_s), 1);
    EXPECT_EQ(log.count(u"VirevidState initialization already completed or in progress, skipping"_s), 1);
    // Comparing the whole list, not just looking for the entry, proves that the second call
    // created no second status bar.
    EXPECT_EQ(harness.statusBar.calls(), QStringList{u"statusBar.create"_s});
    EXPECT_TRUE(state->isInitializationCompleted());
    EXPECT_FALSE(state->isInitializationInProgress());
}

TEST(VirevidState, initializationRunsEveryStepInOrder) {
    StateHarness harness;
    harness.settings.seed(u"launchAtLoginDesired"_s, true);
    harness.settings.seed(u"appleSpeechTranscriberPreviewEnabled"_s, true);
    harness.settings.seed(u"fnKeyDictationEnabled"_s, true);
    // Opens the container gate, which is why the expected calls contain the early
    // loadMessages(false) and the container migration. With the gate shut a single
    // recordContainerMigrationNotNeeded call is recorded instead.
    harness.library.needsContainerMigration = true;
    harness.models.parakeetFilesExist = true;
    harness.osFeatures.meetingCapture = true;
    harness.osFeatures.systemSpeechAnalyzer = true;
    auto state = harness.makeState();
    // Fixes the language list so that the migration line reads compatible=true whatever languages
    // the machine running the test prefers.
    state->textServices().translationPreferredLanguages = [] { return QStringList{u"en-US"_s}; };
    state->meetings().meetingRecoveryNotice.present = [&](const QString&) { harness.recorder.record(u"notice.present"_s); };
    // The notice has to be pending before start-up begins. It is then presented as the last of the
    // synchronous calls, after the persistence summary.
    state->meetings().meetingRecoveryNotice.markPending();
    // Opened before start-up, so the file is only stashed. Its import must be missing from the
    // first list of calls and come last among the posted tasks.
    state->openExternalFiles({QUrl::fromLocalFile(u"/tmp/a.wav"_s)}, ExternalImportEntry::dock);

    LogCapture log;
    state->completeInitialization();

    // The exact comparison fixes the order and also fails on any additional call. Adding, moving
    // or removing a recorded start-up step means changing this list with it.
    EXPECT_EQ(harness.calls(), (QStringList{
                                   u"library.migrateLegacyEditionDefaults"_s,
                                   u"library.syncStoredPathWithBookmark"_s,
                                   u"library.loadMessages(false)"_s,
                                   u"library.migrateFromLegacyContainerIfNeeded"_s,
                                   u"library.migrateLegacyStoredMessages"_s,
                                   u"library.reloadMessagesFromStorage"_s,
                                   u"diagnostics.checkCrashReportsAtLaunch"_s,
                                   u"statusBar.create"_s,
                                   u"api.configure"_s,
                                   u"library.startAutoDeleteSchedule"_s,
                                   u"voiceTyping.startFnKeyMonitor"_s,
                                   u"voiceTyping.repairStaleAccessibilityGrantIfNeeded"_s,
                                   u"meeting.configure"_s,
                                   u"meeting.startDetection"_s,
                                   u"diagnostics.printPersistenceSummary(startup complete)"_s,
                                   u"notice.present"_s,
                               }));
    // The login-item check was queued, not run.
    EXPECT_EQ(harness.background.pendingJobs(), 1);
    EXPECT_EQ(harness.loginItem.statusReads.load(), 0);
    EXPECT_TRUE(state->isInitializationCompleted());
    EXPECT_FALSE(state->isInitializationInProgress());
    // The key monitor's events reach the dictation controller.
    EXPECT_TRUE(harness.keyMonitor.onFnKeyDown);
    EXPECT_TRUE(harness.keyMonitor.onFnKeyUp);
    EXPECT_TRUE(harness.keyMonitor.onFnChordDetected);
    EXPECT_EQ(harness.settings.values().value(u"fnKeyDictationEnabled"_s).toBool(), true);
    // The value was seeded as true, so reading it back could not tell a restored setting from an
    // untouched one. The recorded write shows that start-up stored it again.
    EXPECT_TRUE(harness.settings.writes().contains(u"fnKeyDictationEnabled"_s));
    EXPECT_TRUE(state->hasCompletedModelSwapMigration());

    // No backend was seeded, hence hadBackend=false. Other lines may appear between these, since
    // only their relative order is checked.
    expectInOrder(log.lines(), {
                                   u"Completing deferred VirevidState initialization"_s,
                                   u"[VirevidState] Registered observer for modelSelectionChanged"_s,
                                   u"[VirevidState] Model swap migration: hadBackend=false, compatible=true, "
                                   u"small=false, large=false"_s,
                                   u"Creating StatusBarController in completeInitialization"_s,
                                   u"VirevidState initialization completed"_s,
                                   u"Restoring Fn key dictation setting (was enabled)"_s,
                               });

    // The tasks it started run on later turns, in the order they were started.
    harness.recorder.clear();
    // The recorder was cleared just before, so the next list holds only what the posted tasks did
    // and nothing from the synchronous part of the start-up.
    runPostedWork();
    EXPECT_EQ(harness.calls(), (QStringList{
                                   u"library.relinkLegacyAudio"_s,
                                   // A fresh profile starts on the system speech backend.
                                   u"models.prewarmRecorder(true)"_s,
                                   u"models.refreshAppleSpeechCapability(true)"_s,
                                   u"imports.importFiles"_s,
                               }));
}

// The library is read off the GUI thread: the steps after the load wait for
// its list, the initialisation stays in progress meanwhile, and a second
// call is still refused.
TEST(VirevidState, initializationGoesOnOnlyOnceTheLibraryLoadHasPublished) {
    StateHarness harness;
    // The harness still records the reload call but withholds its completion until
    // finishHeldReload(), which freezes the start-up in the middle.
    harness.library.holdReloads = true;
    auto state = harness.makeState();
    state->openExternalFiles({QUrl::fromLocalFile(u"/tmp/a.wav"_s)}, ExternalImportEntry::dock);

    state->completeInitialization();

    // With the reload as the last recorded call, no recorded step after it has run yet. The
    // start-up is waiting for the completion and has not simply gone on.
    EXPECT_EQ(harness.calls().last(), u"library.reloadMessagesFromStorage"_s);
    EXPECT_TRUE(state->isInitializationInProgress());
    EXPECT_FALSE(state->isInitializationCompleted());
    // Created after the first call, so the line found below can only come from the second one.
    LogCapture log;
    state->completeInitialization();
    EXPECT_TRUE(log.contains(u"VirevidState initialization already completed or in progress, skipping"_s));
    runPostedWork();
    EXPECT_EQ(harness.imports.calls(), QStringList{}) << "stashed files wait for the end of the start-up";

    // Delivering the completion runs the remaining steps before this call returns: the flags and
    // the auto-delete call are checked without another turn. Only the import of the stashed file
    // needs the runPostedWork() that follows.
    ASSERT_TRUE(harness.library.finishHeldReload());
    EXPECT_TRUE(state->isInitializationCompleted());
    EXPECT_FALSE(state->isInitializationInProgress());
    EXPECT_TRUE(harness.calls().contains(u"library.startAutoDeleteSchedule"_s));
    runPostedWork();
    EXPECT_EQ(harness.imports.calls(), QStringList{u"imports.importFiles"_s});
}

// What a cold start asks of the state before its start-up has ended (the
// launcher's action) waits for the end, in the order asked; once started
// up, it runs at once.
TEST(VirevidState, workAskedForDuringStartUpRunsAtItsEnd) {
    StateHarness harness;
    harness.library.holdReloads = true;
    auto state = harness.makeState();
    QStringList ran;
    state->openExternalFiles({QUrl::fromLocalFile(u"/tmp/a.wav"_s)}, ExternalImportEntry::dock);
    // One callback is handed over before completeInitialization() and the next while the reload is
    // held. Both must end up in the same queue, because the test expects them to run in the order
    // they were given.
    state->afterInitialization([&] { ran.append(u"first"_s); });
    state->completeInitialization();
    state->afterInitialization([&] { ran.append(u"second"_s); });
    // Running the posted work while the load is still held shows that the callbacks wait for the
    // end of the start-up and not merely for a later turn.
    runPostedWork();
    EXPECT_TRUE(ran.isEmpty());

    ASSERT_TRUE(harness.library.finishHeldReload());
    EXPECT_TRUE(state->isInitializationCompleted());
    EXPECT_EQ(ran, (QStringList{u"first"_s, u"second"_s}));
    // No runPostedWork() stands between this call and the check, so after start-up the callback
    // has to run inside afterInitialization() itself.
    state->afterInitialization([&] { ran.append(u"third"_s); });
    EXPECT_EQ(ran, (QStringList{u"first"_s, u"second"_s, u"third"_s}));
}

// A reload that throws before it starts never calls back: the start-up goes on.
TEST(VirevidState, initializationGoesOnWhenTheLibraryLoadCannotStart) {
    StateHarness harness;
    harness.library.reloadThrows = true;
    // Combined with reloadThrows this leaves no completion to deliver: the test never calls
    // finishHeldReload(). If the start-up waited for a callback after the exception, it would stay
    // in progress for good.
    harness.library.holdReloads = true;
    auto state = harness.makeState();

    state->completeInitialization();

    EXPECT_TRUE(state->isInitializationCompleted());
    EXPECT_TRUE(harness.calls().contains(u"library.startAutoDeleteSchedule"_s));
}

TEST(VirevidState, initializationOnOlderSystemsOnlyNotesTheMeetingRequirement) {
    StateHarness harness;
    harness.osFeatures.meetingCapture = false;
    harness.osFeatures.systemSpeechAnalyzer = false;
    harness.settings.seed(u"appleSpeechTranscriberPreviewEnabled"_s, true);
    auto state = harness.makeState();
    state->completeInitialization();
    runPostedWork();

    // The exact one-entry list also proves that neither meeting.configure nor
    // meeting.startDetection ran, both of which appear when meetingCapture is true.
    EXPECT_EQ(startingWith(harness.calls(), u"meeting."_s), QStringList{u"meeting.logSystemRequirementNote"_s});
    EXPECT_FALSE(harness.modelLifecycle.calls().contains(u"models.refreshAppleSpeechCapability(false)"_s));
    // Without the container gate only the outcome is recorded.
    EXPECT_EQ(harness.library.count(u"library.recordContainerMigrationNotNeeded"_s), 1);
    // The early load belongs to the container gate. With the gate shut, messages are read only by
    // the later reload step.
    EXPECT_EQ(harness.library.count(u"library.loadMessages(false)"_s), 0);
}

TEST(VirevidState, systemAnalyserPreviewCountsAsOnWhenItsSettingIsAbsent) {
    StateHarness harness;
    // The argument of the refresh call follows the active backend. With Parakeet stored the
    // expected call carries false, while the system speech backend gives true.
    harness.settings.seed(u"activeASRBackend"_s, u"parakeet"_s);
    harness.osFeatures.systemSpeechAnalyzer = true;
    auto state = harness.makeState();
    state->completeInitialization();
    runPostedWork();
    EXPECT_TRUE(harness.modelLifecycle.calls().contains(u"models.refreshAppleSpeechCapability(false)"_s));

    StateHarness switchedOff;
    switchedOff.settings.seed(u"appleSpeechTranscriberPreviewEnabled"_s, false);
    auto other = switchedOff.makeState();
    other->completeInitialization();
    runPostedWork();
    EXPECT_FALSE(switchedOff.modelLifecycle.calls().contains(u"models.refreshAppleSpeechCapability(false)"_s));
}

TEST(VirevidState, disabledPersistenceOptimizationsAlsoOpenTheContainerGate) {
    StateHarness harness;
    // needsContainerMigration is left alone here, so the gate is opened by this setting and not by
    // a pending migration.
    harness.settings.seed(u"persistenceOptimizationsDisabled"_s, true);
    auto state = harness.makeState();
    state->completeInitialization();
    EXPECT_EQ(startingWith(harness.library.calls(), u"library.loadMessages"_s),
              QStringList{u"library.loadMessages(false)"_s});
    EXPECT_EQ(harness.library.count(u"library.migrateFromLegacyContainerIfNeeded"_s), 1);
    // Running the migration and recording that none was needed exclude each other, so a count of 1
    // for the first goes with 0 for the second.
    EXPECT_EQ(harness.library.count(u"library.recordContainerMigrationNotNeeded"_s), 0);
}

// Each row stores a backend, declares which models are present and runs a full start-up. The rows
// fix the order of preference: the retired 0.6B backend goes to SenseVoice if that is installed
// and otherwise to Parakeet, whereas a tripped crash breaker takes Parakeet first, then
// SenseVoice, then Virevid. The other rows cover a backend whose model is present, missing or
// unknown.
TEST(VirevidState, initializationMigratesAndGuardsTheStoredBackend) {
    struct Case {
        const char* name;
        QString storedBackend;
        // Any value above zero trips the breaker in these rows: 1 and 2 both replace the backend
        // and show the dialog, while 0 lets a verified Qwen3-ASR load normally.
        qint64 qwenFailCount;
        bool senseVoice;
        bool parakeet;
        bool qwen3Verified;
        bool virevidFile;
        QString expectedBackend;
        QStringList expectedLoads;
        bool expectedCrashDialog;
        // True in exactly the rows whose expectedLoads is empty: when no usable model is found,
        // nothing is loaded and the missing-file message is set instead.
        bool expectedError;
        // A line that identifies the decision taken. Rows whose path is already settled by the
        // backend and the loads use the general completion line.
        QString expectedLine;
    };
    // Two rows are easy to misread. For the stored backend foo, Parakeet is loaded and named in
    // the log, yet activeBackend() still returns foo, so the stored value is not rewritten. For
    // Parakeet without its files, SenseVoice is installed but is not chosen as a substitute, and
    // the result is an error with no load.
    const Case cases[] = {
        {"retired 0.6B with SenseVoice installed", u"qwen3Asr"_s, 0, true, false, false, false, u"senseVoice"_s,
         {u"models.loadSenseVoiceModel"_s}, false, false,
         u"[VirevidState] Migrated from Qwen3-ASR 0.6B to senseVoice"_s},
        {"retired 0.6B without SenseVoice", u"qwen3Asr"_s, 0, false, true, false, false, u"parakeet"_s,
         {u"models.loadParakeetModel(false)"_s}, false, false,
         u"[VirevidState] Migrated from Qwen3-ASR 0.6B to parakeet"_s},
        {"crash breaker picks SenseVoice without Parakeet", u"qwen3Asr17BMLX8Bit"_s, 1, true, false, true, false,
         u"senseVoice"_s, {u"models.loadSenseVoiceModel"_s}, true, false,
         u"[VirevidState] Qwen3-ASR 1.7B crash breaker tripped — restored safe backend senseVoice"_s},
        {"crash breaker prefers Parakeet", u"qwen3Asr17BMLX8Bit"_s, 2, true, true, true, false, u"parakeet"_s,
         {u"models.loadParakeetModel(false)"_s}, true, false,
         u"[VirevidState] Qwen3-ASR 1.7B crash breaker tripped — restored safe backend parakeet"_s},
        {"crash breaker with nothing else installed", u"qwen3Asr17BMLX8Bit"_s, 1, false, false, true, false,
         u"virevid"_s, {}, true, true,
         u"[VirevidState] Qwen3-ASR 1.7B crash breaker tripped — restored safe backend virevid"_s},
        {"healthy Qwen3-ASR loads", u"qwen3Asr17BMLX8Bit"_s, 0, false, false, true, false, u"qwen3Asr17BMLX8Bit"_s,
         {u"models.loadQwen3ASRModel(false)"_s}, false, false, u"VirevidState initialization completed"_s},
        {"unverified Qwen3-ASR falls back to Virevid", u"qwen3Asr17BMLX8Bit"_s, 0, false, false, false, true,
         u"virevid"_s, {u"models.loadVirevidModel"_s}, false, false,
         u"Selected transcription language (virevid): Auto (auto)"_s},
        {"Virevid without any model", u"virevid"_s, 0, false, false, false, false, u"virevid"_s, {}, false, true,
         u"VirevidState initialization completed"_s},
        {"Virevid without its file uses Parakeet", u"virevid"_s, 0, false, true, false, false, u"parakeet"_s,
         {u"models.loadParakeetModel(false)"_s}, false, false,
         u"Selected transcription language (parakeet): Auto (auto)"_s},
        {"Virevid with its file", u"virevid"_s, 0, false, true, false, true, u"virevid"_s,
         {u"models.loadVirevidModel"_s}, false, false, u"VirevidState initialization completed"_s},
        {"missing SenseVoice model falls back to Virevid", u"senseVoice"_s, 0, false, false, false, true,
         u"virevid"_s, {u"models.loadVirevidModel"_s}, false, false,
         u"Selected transcription language (virevid): Auto (auto)"_s},
        {"unknown backend loads Parakeet", u"foo"_s, 0, false, true, false, false, u"foo"_s,
         {u"models.loadParakeetModel(false)"_s}, false, false,
         u"Selected transcription language (parakeet): Auto (auto)"_s},
        {"Parakeet without its files and no Virevid file", u"parakeet"_s, 0, true, false, false, false,
         u"parakeet"_s, {}, false, true, u"VirevidState initialization completed"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        // Keeps the model swap migration out of the way. It would otherwise run first and could
        // move a stored virevid to Parakeet before the rules under test see it, as the migration
        // table below shows.
        harness.settings.seed(u"hasCompletedModelSwapMigration"_s, true);
        harness.settings.seed(u"activeASRBackend"_s, c.storedBackend);
        // A count of zero leaves the key absent. The later check still holds, because an invalid
        // QVariant converts to 0.
        if (c.qwenFailCount > 0)
            harness.settings.seed(u"qwenMLXFailCount"_s, c.qwenFailCount);
        // The availability flags are set before the start-up that consults them. They decide
        // whether the stored backend stays or a fallback is taken.
        harness.models.senseVoiceInstalled = c.senseVoice;
        harness.models.parakeetFilesExist = c.parakeet;
        harness.models.qwen3Verified = c.qwen3Verified;
        harness.models.largeFileExists = c.virevidFile;
        auto state = harness.makeState();
        LogCapture log;
        state->completeInitialization();

        EXPECT_EQ(state->activeBackend(), c.expectedBackend);
        // The prefix leaves out prewarm and refresh calls. What remains must match exactly, so
        // loading a second model besides the expected one fails the row.
        EXPECT_EQ(startingWith(harness.modelLifecycle.calls(), u"models.load"_s), c.expectedLoads);
        EXPECT_EQ(state->showQwenCrashRecoveryDialog(), c.expectedCrashDialog);
        EXPECT_EQ(state->modelLoadError().has_value(), c.expectedError);
        if (c.expectedError) {
            EXPECT_EQ(*state->modelLoadError(),
                      u"The speech model file could not be found. Download it again to use it."_s);
        }
        EXPECT_TRUE(log.contains(c.expectedLine));
        // The breaker leaves its counter for the model store.
        EXPECT_EQ(harness.settings.values().value(u"qwenMLXFailCount"_s).toLongLong(), c.qwenFailCount);
        // Whatever the models, the services still start.
        EXPECT_EQ(harness.statusBar.calls(), QStringList{u"statusBar.create"_s});
        EXPECT_TRUE(harness.calls().contains(u"api.configure"_s));
    }
}

TEST(VirevidState, systemAnalyserBackendPrewarmsAndRefreshesInsteadOfLoading) {
    StateHarness harness;
    harness.settings.seed(u"hasCompletedModelSwapMigration"_s, true);
    harness.settings.seed(u"activeASRBackend"_s, u"appleSpeechTranscriber"_s);
    // Shows up as the argument of prewarmRecorder below. A profile without this setting gives true
    // there.
    harness.settings.seed(u"useAUHALRecorder"_s, false);
    harness.settings.seed(u"appleSpeechTranscriberPreviewEnabled"_s, true);
    auto state = harness.makeState();
    state->completeInitialization();
    // Checked before the posted work runs: this backend triggers no model load during the
    // synchronous part, and its prewarm and refresh are both posted.
    EXPECT_TRUE(harness.modelLifecycle.calls().isEmpty());
    runPostedWork();
    EXPECT_EQ(harness.modelLifecycle.calls(), (QStringList{u"models.prewarmRecorder(false)"_s,
                                                           u"models.refreshAppleSpeechCapability(true)"_s}));
}

// The decision depends on the preferred languages and on whether a Virevid model is present.
// Compatible users go to Parakeet without a dialog. Incompatible users keep Virevid if a model is
// there, and otherwise get Parakeet together with the dialog.
TEST(VirevidState, modelSwapMigrationChoosesTheBackendOnce) {
    struct Case {
        const char* name;
        std::optional<QString> storedBackend;
        // An empty list counts as compatible, and so does de-DE followed by ja, so a later
        // language outside the Parakeet set does not undo the match. A list holding only ja-JP is
        // incompatible.
        QStringList preferredLanguages;
        bool smallDownloaded;
        QString expectedBackend;
        bool expectedDialog;
        QString expectedSummary;
        QString expectedDecision;
    };
    const Case cases[] = {
        {"upgrade, language outside the Parakeet set, no Virevid model", u"virevid"_s, {u"ja-JP"_s}, false,
         u"parakeet"_s, true,
         u"[VirevidState] Model swap migration: hadBackend=true, compatible=false, small=false, large=false"_s,
         u"[VirevidState] Migration: incompatible user with no Virevid model → Parakeet + dialog"_s},
        {"upgrade, language outside the Parakeet set, Virevid model present", u"virevid"_s, {u"ja-JP"_s}, true,
         u"virevid"_s, false,
         u"[VirevidState] Model swap migration: hadBackend=true, compatible=false, small=true, large=false"_s,
         u"[VirevidState] Migration: keeping incompatible user on Virevid (model available)"_s},
        {"upgrade, Parakeet language", u"virevid"_s, {u"de-DE"_s, u"ja"_s}, true, u"parakeet"_s, false,
         u"[VirevidState] Model swap migration: hadBackend=true, compatible=true, small=true, large=false"_s,
         u"[VirevidState] Migration: auto-switching compatible user to Parakeet"_s},
        {"upgrade, no preferred language", u"senseVoice"_s, {}, false, u"parakeet"_s, false,
         u"[VirevidState] Model swap migration: hadBackend=true, compatible=true, small=false, large=false"_s,
         u"[VirevidState] Migration: auto-switching compatible user to Parakeet"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        if (c.storedBackend)
            harness.settings.seed(u"activeASRBackend"_s, *c.storedBackend);
        harness.models.smallDownloaded = c.smallDownloaded;
        auto state = harness.makeState();
        // The init capture gives the lambda its own copy of the row's list, and every call returns
        // that same list. It has to be in place before the migration asks for the languages.
        state->textServices().translationPreferredLanguages = [languages = c.preferredLanguages] { return languages; };
        LogCapture log;
        // Called directly instead of through completeInitialization(), so the backend checks of
        // the start-up cannot change the result. The values below are the migration's own outcome.
        state->migrateAfterModelSwap();

        EXPECT_EQ(state->activeBackend(), c.expectedBackend);
        EXPECT_EQ(state->showModelMigrationDialog(), c.expectedDialog);
        EXPECT_TRUE(log.contains(c.expectedSummary));
        EXPECT_TRUE(log.contains(c.expectedDecision));
    }
}

TEST(VirevidState, freshInstallKeepsTheDefaultBackendAndMarksTheMigrationDone) {
    StateHarness harness;
    auto state = harness.makeState();
    // An incompatible language, which on an upgrade without a Virevid model would bring up the
    // dialog. With no stored backend the same language has no such effect.
    state->textServices().translationPreferredLanguages = [] { return QStringList{u"ja-JP"_s}; };
    LogCapture log;
    state->completeInitialization();

    EXPECT_TRUE(log.contains(
        u"[VirevidState] Model swap migration: hadBackend=false, compatible=false, small=false, large=false"_s));
    // The summary line starts with "Model swap migration" and does not match this prefix. A count
    // of zero therefore means that the facts were logged but no decision was taken.
    EXPECT_EQ(log.countStartingWith(u"[VirevidState] Migration:"_s), 0);
    // The key must stay absent, not merely hold the default value: a stored backend is what makes
    // a profile count as an upgrade (hadBackend=true).
    EXPECT_FALSE(harness.settings.values().contains(u"activeASRBackend"_s));
    EXPECT_FALSE(state->showModelMigrationDialog());
    EXPECT_TRUE(state->hasCompletedModelSwapMigration());
}

TEST(VirevidState, completedMigrationIsNotRunAgain) {
    StateHarness harness;
    harness.settings.seed(u"hasCompletedModelSwapMigration"_s, true);
    harness.settings.seed(u"activeASRBackend"_s, u"virevid"_s);
    auto state = harness.makeState();
    LogCapture log;
    state->completeInitialization();
    // The summary line is written even on a fresh install where nothing is switched, so its
    // absence shows that the migration did not run at all.
    EXPECT_EQ(log.countStartingWith(u"[VirevidState] Model swap migration"_s), 0);
}

TEST(VirevidState, filesOpenedBeforeStartUpAreImportedOnceWithTheFirstEntry) {
    StateHarness harness;
    auto state = harness.makeState();
    QStringList openedWindows;
    state->openWindowByID = [&](const QString& id) { openedWindows.append(id); };
    const QUrl first = QUrl::fromLocalFile(u"/tmp/first.m4a"_s);
    const QUrl second = QUrl::fromLocalFile(u"/tmp/second.mov"_s);

    LogCapture log;
    // An empty list must leave no trace. If it were stashed, its api entry would come first and
    // replace dock in the checks below, and a third stash line would be logged.
    state->openExternalFiles({}, ExternalImportEntry::api);
    state->openExternalFiles({first}, ExternalImportEntry::dock);
    state->openExternalFiles({second}, ExternalImportEntry::finder);
    // Each line reports the files of its own call, not the total held so far, so two calls with
    // one file each give the same text twice.
    EXPECT_EQ(log.count(u"[VirevidState] Stashed 1 externally opened file(s) until init completes"_s), 2);
    EXPECT_EQ(state->pendingExternalOpenURLs, (QList<QUrl>{first, second}));
    // The first call that brought files decides the entry for the whole batch. The finder entry of
    // the second call is dropped, although its file is kept.
    EXPECT_EQ(state->pendingExternalOpenEntry, ExternalImportEntry::dock);
    // Shows that the files are really held back. Had the import only been posted, it would run
    // here, before start-up.
    runPostedWork();
    EXPECT_TRUE(harness.imports.requests.isEmpty());
    EXPECT_TRUE(openedWindows.isEmpty());

    state->completeInitialization();
    // The repeated call must not hand the stash over again. The single request and the single
    // opened window below prove that it was consumed once.
    state->completeInitialization();
    runPostedWork();

    EXPECT_EQ(harness.imports.requests,
              (QList<FakeExternalImports::Request>{{{first, second}, ExternalImportEntry::dock}}));
    EXPECT_EQ(openedWindows, QStringList{u"main"_s});
    EXPECT_TRUE(state->pendingExternalOpenURLs.isEmpty());
    EXPECT_FALSE(state->pendingExternalOpenEntry.has_value());
}

TEST(VirevidState, filesOpenedAfterStartUpOpenTheMainWindowAndImport) {
    StateHarness harness;
    auto state = harness.makeState();
    state->completeInitialization();
    QStringList openedWindows;
    state->openWindowByID = [&](const QString& id) { openedWindows.append(id); };
    const QUrl file = QUrl::fromLocalFile(u"/tmp/talk.wav"_s);

    LogCapture log;
    state->openExternalFiles({}, ExternalImportEntry::dock);
    state->openExternalFiles({file}, ExternalImportEntry::api);
    // The window is opened inside the call, before any posted work, whereas the import is checked
    // only after runPostedWork(). One entry also shows that the empty call opened nothing.
    EXPECT_EQ(openedWindows, QStringList{u"main"_s});
    runPostedWork();
    EXPECT_EQ(harness.imports.requests, (QList<FakeExternalImports::Request>{{{file}, ExternalImportEntry::api}}));
    EXPECT_EQ(log.countStartingWith(u"[VirevidState] Stashed"_s), 0);
}

TEST(VirevidState, twoQuickModelSelectionsAreCountedUntilBothSwitchesFinish) {
    StateHarness harness;
    auto state = harness.makeState();
    // The observer is registered by completeInitialization(), so a selection posted before that
    // reaches no one and is not kept for later.
    ModelSelectionNotifier::shared().post(QVariant::fromValue(VirevidModel::small));
    EXPECT_EQ(state->models().pendingModelSwitchCount, 0);

    state->completeInitialization();
    LogCapture log;
    ModelSelectionNotifier::shared().post(QVariant::fromValue(VirevidModel::small));
    ModelSelectionNotifier::shared().post(QVariant::fromValue(VirevidModel::largeTurbo));
    // The count goes up as each selection arrives, before either switch has run, and falls back to
    // 0 only after the posted switches are done.
    EXPECT_EQ(state->models().pendingModelSwitchCount, 2);
    runPostedWork();
    EXPECT_EQ(state->models().pendingModelSwitchCount, 0);
    // The later selection does not cancel the earlier one: both switches run, in the order they
    // were posted.
    EXPECT_EQ(startingWith(harness.modelLifecycle.calls(), u"models.changeModel"_s),
              (QStringList{u"models.changeModel(ggml-small)"_s, u"models.changeModel(ggml-large-v3-turbo)"_s}));
    EXPECT_EQ(log.lines(), (QStringList{
                               u"[VirevidState] Received model selection notification"_s,
                               u"[VirevidState] Notification object: small"_s,
                               u"[VirevidState] Will change to model: Virevid Small"_s,
                               u"[VirevidState] Received model selection notification"_s,
                               u"[VirevidState] Notification object: largeTurbo"_s,
                               u"[VirevidState] Will change to model: Virevid Large V3 Turbo"_s,
                           }));
}

TEST(VirevidState, modelSelectionOfAnotherTypeIsIgnored) {
    StateHarness harness;
    auto state = harness.makeState();
    state->completeInitialization();
    LogCapture log;
    // The text matches the argument of the changeModel call for the small model, but only a
    // QVariant holding a VirevidModel is accepted. The invalid QVariant on the next line is
    // refused in the same way and is logged as none.
    state->handleModelSelectionChanged(QVariant(u"ggml-small"_s));
    state->handleModelSelectionChanged(QVariant());
    runPostedWork();
    EXPECT_EQ(log.count(u"[VirevidState] Failed to cast notification object to VirevidModel"_s), 2);
    EXPECT_TRUE(log.contains(u"[VirevidState] Notification object: none"_s));
    EXPECT_EQ(state->models().pendingModelSwitchCount, 0);
    EXPECT_TRUE(startingWith(harness.modelLifecycle.calls(), u"models.changeModel"_s).isEmpty());
}

namespace {

// A library on a volume that was missing at start: the index needs a reload
// and its file can be found now.
struct ReappearingLibrary {
    TempDir folder;
    StateHarness harness;
    // Declared last so that it is destroyed first, while the harness it was made from and the
    // folder still exist.
    std::unique_ptr<VirevidState> state;

    ReappearingLibrary() {
        QFile index(folder.file(u"messages.json"_s));
        // Throws instead of using ASSERT_TRUE, because fatal assertions contain a return and
        // cannot be used in a constructor. The comparison with 2 also catches an incomplete write.
        if (!index.open(QIODevice::WriteOnly) || index.write("[]") != 2)
            throw std::runtime_error("cannot write the index fixture");
        index.close();
        harness.library.requiresReload = true;
        harness.library.folderUnreachable = false;
        harness.library.baseDirectory = folder.path();
        state = harness.makeState();
        state->completeInitialization();
        // Start-up makes its own reload call. Clearing the record afterwards lets reloads() count
        // only the attempts caused by the events a test delivers.
        harness.library.clearCalls();
    }

    int reloads() const { return harness.library.count(u"library.reloadMessagesFromStorage"_s); }
    // The handler only posts its check, so the event and the posted work belong together here.
    // Without the second step reloads() would still show the old count.
    void deliver(VirevidState::LibraryReappearance reappearance) {
        state->handleLibraryMayHaveReappeared(reappearance);
        runPostedWork();
    }
};

} // namespace

TEST(VirevidState, failedReloadRetriesOnceOnActivationThenWaitsForTheNextMount) {
    using R = VirevidState::LibraryReappearance;
    ReappearingLibrary library;
    LogCapture log;

    // reloadLoadsIndex has not been set yet, so the reload is attempted but the index stays
    // unloaded. The policy sees this as a failed attempt.
    library.deliver(R::volumeMounted);
    EXPECT_EQ(library.reloads(), 1);
    EXPECT_EQ(log.lines(), (QStringList{
                               u"[Storage] library reachable again after an unavailable load — reloading messages"_s,
                               u"[Storage] automatic reload did not load the index — one retry on the next app "
                               u"activation, then the next volume mount"_s,
                           }));
    // The first failure sets one flag and leaves the other clear, which allows a single retry on
    // activation. Once that retry has failed too, further activations are ignored.
    EXPECT_EQ(library.state->library().libraryAutoReloadRetry, (LibraryAutoReloadRetryPolicy{true, false}));

    log.clear();
    library.deliver(R::applicationBecameActive);
    EXPECT_EQ(library.reloads(), 2);
    EXPECT_EQ(log.lines(), (QStringList{
                               u"[Storage] retrying the failed library reload once on app activation"_s,
                               u"[Storage] library reachable again after an unavailable load — reloading messages"_s,
                               u"[Storage] automatic reload did not load the index — waiting for the next volume "
                               u"mount"_s,
                           }));

    log.clear();
    // While access is blocked, switching to another application would normally start a reload, as
    // the table in the next test shows. After the retry has been used up, even this does nothing
    // and logs nothing.
    library.harness.library.blockedByDocumentsPermission = true;
    library.deliver(R::applicationBecameActive);
    library.deliver(R::otherApplicationActivated);
    EXPECT_EQ(library.reloads(), 2);
    EXPECT_TRUE(log.lines().isEmpty());

    // A mount always gets a fresh attempt, and a successful one clears both flags.
    library.harness.library.reloadLoadsIndex = true;
    library.deliver(R::volumeMounted);
    EXPECT_EQ(library.reloads(), 3);
    EXPECT_EQ(library.state->library().libraryAutoReloadRetry, LibraryAutoReloadRetryPolicy{});
    EXPECT_EQ(log.countStartingWith(u"[Storage] automatic reload did not load the index"_s), 0);
}

TEST(VirevidState, reloadCheckStopsWhileTheLibraryCannotBeReloaded) {
    using R = VirevidState::LibraryReappearance;
    struct Case {
        const char* name;
        // Runs after the fixture has started up and changes at most one condition. The untouched
        // fixture would reload on a volume mount, so a count of 0 for that event comes from the
        // row's own change.
        std::function<void(ReappearingLibrary&)> arrange;
        R reappearance;
        int expectedReloads;
    };
    const Case cases[] = {
        {"nothing to reload", [](ReappearingLibrary& l) { l.harness.library.requiresReload = false; },
         R::volumeMounted, 0},
        {"folder unreachable", [](ReappearingLibrary& l) { l.harness.library.folderUnreachable = true; },
         R::volumeMounted, 0},
        {"index file missing",
         [](ReappearingLibrary& l) { QFile::remove(l.folder.file(u"messages.json"_s)); }, R::volumeMounted, 0},
        {"no library folder", [](ReappearingLibrary& l) { l.harness.library.baseDirectory.reset(); },
         R::applicationBecameActive, 0},
        {"recording", [](ReappearingLibrary& l) { l.state->setRecording(true); }, R::volumeMounted, 0},
        {"transcribing", [](ReappearingLibrary& l) { l.state->setTranscribing(true); }, R::volumeMounted, 0},
        {"another application while not blocked", [](ReappearingLibrary&) {}, R::otherApplicationActivated, 0},
        {"another application while blocked",
         [](ReappearingLibrary& l) { l.harness.library.blockedByDocumentsPermission = true; },
         R::otherApplicationActivated, 1},
        {"own activation before any failure", [](ReappearingLibrary&) {}, R::applicationBecameActive, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each row, so that a failed reload or a removed index file cannot
        // influence the retry state of the next row.
        ReappearingLibrary library;
        c.arrange(library);
        library.deliver(c.reappearance);
        EXPECT_EQ(library.reloads(), c.expectedReloads);
    }
}

TEST(VirevidState, libraryEventsBeforeStartUpAreNotObserved) {
    StateHarness harness;
    harness.library.requiresReload = true;
    auto state = harness.makeState();
    // completeInitialization() is never called in this test. An event delivered before then causes
    // no reload, even though the library is marked as needing one.
    state->handleLibraryMayHaveReappeared(VirevidState::LibraryReappearance::volumeMounted);
    runPostedWork();
    EXPECT_EQ(harness.library.count(u"library.reloadMessagesFromStorage"_s), 0);
}

TEST(VirevidState, reloadCheckDoesNothingOnceTheStateIsGone) {
    ReappearingLibrary library;
    library.state->handleLibraryMayHaveReappeared(VirevidState::LibraryReappearance::volumeMounted);
    // Destroys the state while the check is still queued. The posted work must notice this and not
    // touch the destroyed object. The count can still be read afterwards because it comes from the
    // harness, which outlives the state.
    library.state.reset();
    runPostedWork();
    EXPECT_EQ(library.reloads(), 0);
}

TEST(VirevidState, aFailingStartupStepLeavesTheLaterStepsToRun) {
    StateHarness harness;
    harness.library.reloadThrows = true;
    auto state = harness.makeState();
    LogCapture log;
    state->completeInitialization();
    EXPECT_TRUE(state->isInitializationCompleted());
    // The failure is logged once, with the name of the step and an error code, instead of leaving
    // completeInitialization() as an exception.
    EXPECT_EQ(log.countStartingWith(u"[Startup] step=reloadMessagesFromStorage failed code=stored_record_invalid"_s), 1);
    // The reload call is recorded even though it throws, so it can serve as the starting point:
    // both service steps must come after it and keep their usual order.
    expectInOrder(harness.calls(), {u"library.reloadMessagesFromStorage"_s, u"api.configure"_s,
                                    u"library.startAutoDeleteSchedule"_s});
    EXPECT_TRUE(log.contains(u"VirevidState initialization completed"_s));
}
