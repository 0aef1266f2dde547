// The system speech backend's locale assets in the app-wide state: the
// installation, its cancellation, the record of observed asset states and
// the background re-probe after a transient loss, over the real capability
// service and engine on fake layers and the fake clock.
#include "state/VirevidState.h"
#include "state/systemspeech/SystemSpeechState.h"

#include "SystemSpeechCapabilityScene.h"
#include "core/TaskHandle.h"
#include "recognition/applespeech/AppleSpeechCapabilityError.h"
#include "recognition/dispatch/TranscriptionOperationGate.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

using Reason = AppleSpeechCapabilityReason;
using Asset = AppleSpeechAssetState;

namespace {

// The same key is used for the fake inventory's statuses, the state's history and its round
// counters, so the spelling has to match in all of them.
const QString kAssetsTestLocale = u"en_US"_s;

// Gives the whole line, with the outcome in the middle, so the tests can count how often a round
// ended in a given way.
QString assetsRoundFinishedLine(const QString& outcome) {
    return u"[Apple Speech] transient re-probe round finished: "_s + outcome +
           u" (a later Fn stop still re-probes on its own)"_s;
}

// Round 2 gives "round 2/3". The line states five attempts over 67 s, which is the sum of the
// delays in runWholeRound().
QString assetsRoundStartedLine(int round) {
    return u"[Apple Speech] transient asset loss: en_US was installed in this launch, system now reports supported "
           u"\u2014 background re-probe round %1/3 (5\u00d7 over 67s) instead of locking transcription"_s.arg(round);
}

// A state whose English locale was seen installed and is now only
// downloadable: the refresh that sees it starts a background round.
struct AssetsTransientLossScene : SystemSpeechCapabilityScene {
    // The refresh has to run while the locale is still installed. It puts the locale into the
    // history of installed ones, and without that a later loss would not count as transient.
    AssetsTransientLossScene() {
        make();
        runTask(state->systemSpeech().refreshAppleSpeechCapability(true));
        // EXPECT rather than ASSERT, because gtest's fatal assertions return from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(state->systemSpeech().appleSpeechCapabilityStorage.isReady());
    }
    // Changes the fake system alone. The state learns of it at its next refresh, so a test has to
    // refresh after calling this.
    void loseEnglish() { speech.inventory.statuses.insert(kAssetsTestLocale, SpeechAssetStatus::supported); }
    void healEnglish() { speech.inventory.statuses.insert(kAssetsTestLocale, SpeechAssetStatus::installed); }
    // One attempt of the round: its sleep, then its refresh.
    void advanceTo(double seconds) {
        // The order matters: the first call lets the round reach its sleep, so that the clock's
        // advance ends that sleep, and the last call runs the refresh that follows. If the clock
        // moved first, the sleep would begin afterwards and still be pending.
        runPostedWork();
        harness.clock.advance(seconds);
        runPostedWork();
    }
    void runWholeRound() {
        // The delays match the round's own five sleeps, 2 + 5 + 10 + 20 + 30 = 67 s. A change to
        // the schedule under test has to be repeated here, or the round will not have finished on
        // return.
        for (const double delay : {2.0, 5.0, 10.0, 20.0, 30.0})
            advanceTo(delay);
    }
};

} // namespace

// --- Installation ----------------------------------------------------------------------

TEST(VirevidStateAppleSpeechAssets, anInstallationReportsProgressAndEndsWithAConfirmedSnapshot) {
    SystemSpeechCapabilityScene scene;
    scene.speech.offer({kAssetsTestLocale}, {});
    // Holding the download keeps the installation in flight until finishDownloads(), so the states
    // in between can be checked.
    scene.speech.inventory.holdDownloads = true;
    scene.make();
    VirevidState& state = *scene.state;
    runTask(state.systemSpeech().refreshAppleSpeechCapability(true));
    ASSERT_EQ(state.systemSpeech().appleSpeechCapabilityStorage.assetState, Asset::availableToDownload);
    // Leftovers from an earlier failure, set by hand so that the checks below can see them
    // cleared.
    state.setAppleSpeechAssetErrorMessage(u"an old error"_s);
    state.setAppleSpeechCanReleaseReservations(true);

    state.systemSpeech().startAppleSpeechAssetInstallation();
    // Nothing has run the posted work since the start, so these values must be set by the starting
    // call itself. The interface can then show progress at once, from 0.0 rather than from
    // nullopt.
    EXPECT_TRUE(state.isInstallingAppleSpeechAsset());
    EXPECT_EQ(state.appleSpeechDownloadProgress(), 0.0);
    EXPECT_EQ(state.appleSpeechAssetErrorMessage(), std::nullopt);
    EXPECT_EQ(state.systemSpeech().appleSpeechCapabilityStorage.reason, Reason::downloading);
    EXPECT_EQ(state.systemSpeech().appleSpeechCapabilityStorage.assetState, Asset::downloading);
    // The first entry comes from the refresh above and the second from the start, so the chain
    // keeps the observed states in order.
    EXPECT_EQ(state.systemSpeech().appleSpeechAssetHistory.chains.value(kAssetsTestLocale),
              (QList<Asset>{Asset::availableToDownload, Asset::downloading}));
    // The progress object appears once the installation has reached the inventory. It has to exist
    // before the test can set a fraction on it.
    ASSERT_TRUE(spinUntil([&] { return scene.speech.inventory.lastProgress != nullptr; }));
    EXPECT_NE(state.systemSpeech().appleSpeechInstallationTask, nullptr);

    // The service's poller samples the progress every 150 ms.
    scene.speech.inventory.lastProgress->setFractionCompleted(0.5);
    // 0.2 s is past one 150 ms tick, so the poller reads the 0.5 that was set just before.
    scene.harness.clock.advance(0.2);
    ASSERT_TRUE(spinUntil([&] { return state.appleSpeechDownloadProgress() == 0.5; }));

    // Set before the download is let go, so that the confirming refresh finds the locale
    // installed.
    scene.speech.locales.installed = {kAssetsTestLocale};
    scene.speech.inventory.finishDownloads();
    // The task handle is cleared when the installation is over, so a null handle marks the point
    // from which the final values can be read.
    ASSERT_TRUE(spinUntil([&] { return state.systemSpeech().appleSpeechInstallationTask == nullptr; }));
    EXPECT_FALSE(state.isInstallingAppleSpeechAsset());
    EXPECT_EQ(state.appleSpeechDownloadProgress(), std::nullopt);
    EXPECT_FALSE(state.appleSpeechCanReleaseReservations());
    EXPECT_TRUE(state.systemSpeech().appleSpeechAssetHistory.everInstalledLocales.contains(kAssetsTestLocale));
    EXPECT_TRUE(state.systemSpeech().appleSpeechCapabilityStorage.isReady());
    EXPECT_TRUE(state.canTranscribe());
    // The confirmation pre-warmed the engine.
    EXPECT_FALSE(scene.speech.analyzers.analyzers.empty());
}

TEST(VirevidStateAppleSpeechAssets, startingWhileOneRunsDoesNothing) {
    SystemSpeechCapabilityScene scene;
    scene.speech.offer({kAssetsTestLocale}, {});
    scene.speech.inventory.holdDownloads = true;
    scene.make();
    VirevidState& state = *scene.state;
    state.systemSpeech().startAppleSpeechAssetInstallation();
    ASSERT_TRUE(spinUntil([&] { return scene.speech.inventory.lastProgress != nullptr; }));
    // Both are copies taken before the second start: comparing against live references would hold
    // even if that start had changed them.
    const std::shared_ptr<TaskHandle> running = state.systemSpeech().appleSpeechInstallationTask;
    const AppleSpeechAssetStateHistory history = state.systemSpeech().appleSpeechAssetHistory;

    state.systemSpeech().startAppleSpeechAssetInstallation();
    runPostedWork();

    // The same handle, an unchanged history and a single request to the inventory together show
    // that the second start returned early, without restarting or queueing anything.
    EXPECT_EQ(state.systemSpeech().appleSpeechInstallationTask, running);
    EXPECT_EQ(state.systemSpeech().appleSpeechAssetHistory, history);
    EXPECT_EQ(scene.speech.inventory.calls.count(u"installationRequest(en_US)"_s), 1);
    // The held download is finished and awaited so that no installation is still running when the
    // scene is destroyed.
    scene.speech.inventory.finishDownloads();
    ASSERT_TRUE(spinUntil([&] { return !state.isInstallingAppleSpeechAsset(); }));
}

TEST(VirevidStateAppleSpeechAssets, aFailedInstallationEndsInAFailedSnapshotAndAnAssetError) {
    SystemSpeechCapabilityScene scene;
    scene.speech.offer({kAssetsTestLocale}, {});
    scene.speech.inventory.install = FakeSpeechAssetInventory::Install::fail;
    scene.make();
    VirevidState& state = *scene.state;
    runTask(state.systemSpeech().refreshAppleSpeechCapability(true));

    state.systemSpeech().startAppleSpeechAssetInstallation();
    ASSERT_TRUE(spinUntil([&] { return state.systemSpeech().appleSpeechInstallationTask == nullptr; }));

    const AppleSpeechCapabilitySnapshot& stored = state.systemSpeech().appleSpeechCapabilityStorage;
    EXPECT_EQ(stored.reason, Reason::failed);
    // The failed snapshot keeps the asset state it had when the error came, here downloading, so
    // the reason and not the asset state tells that the installation is over.
    EXPECT_EQ(stored.assetState, Asset::downloading);
    ASSERT_TRUE(stored.diagnosticMessage);
    EXPECT_FALSE(stored.diagnosticMessage->isEmpty());
    // Snapshot and asset error carry the same text, so the two places that show a failure cannot
    // disagree.
    EXPECT_EQ(state.appleSpeechAssetErrorMessage(), stored.diagnosticMessage);
    // This failure is not about the reservation limit, so releasing reservations is not offered as
    // a remedy.
    EXPECT_FALSE(state.appleSpeechCanReleaseReservations());
    EXPECT_FALSE(state.isInstallingAppleSpeechAsset());
    EXPECT_EQ(state.appleSpeechDownloadProgress(), std::nullopt);
    EXPECT_FALSE(state.systemSpeech().appleSpeechAssetHistory.everInstalledLocales.contains(kAssetsTestLocale));
}

TEST(VirevidStateAppleSpeechAssets, anInstallationWithThePreviewOffFailsWithoutAskingTheSystem) {
    SystemSpeechCapabilityScene scene;
    // Seeded before make(), so that the state is built with the preview already off.
    scene.harness.settings.seed(u"appleSpeechTranscriberPreviewEnabled"_s, false);
    scene.make();
    VirevidState& state = *scene.state;
    state.systemSpeech().startAppleSpeechAssetInstallation();
    ASSERT_TRUE(spinUntil([&] { return state.systemSpeech().appleSpeechInstallationTask == nullptr; }));
    // The message is built from the error kind instead of being spelled out, so a new wording does
    // not break the test.
    EXPECT_EQ(state.appleSpeechAssetErrorMessage(),
              AppleSpeechCapabilityError(AppleSpeechCapabilityError::Kind::rolloutDisabled).userText());
    EXPECT_EQ(state.systemSpeech().appleSpeechCapabilityStorage.reason, Reason::failed);
    // The setting is checked before the inventory is asked: the error is published although no
    // installation request was made.
    EXPECT_TRUE(scene.speech.inventory.calls.filter(u"installationRequest"_s).isEmpty());
}

TEST(VirevidStateAppleSpeechAssets, aCancelledInstallationChangesNothingMoreAndReadsTheSystemAgain) {
    SystemSpeechCapabilityScene scene;
    scene.speech.offer({kAssetsTestLocale}, {});
    scene.speech.inventory.holdDownloads = true;
    scene.make();
    VirevidState& state = *scene.state;
    state.systemSpeech().startAppleSpeechAssetInstallation();
    ASSERT_TRUE(spinUntil([&] { return scene.speech.inventory.lastProgress != nullptr; }));

    // The cancellation clears the handle, the flag and the progress before it returns, so the next
    // three checks need no posted work. The system's own progress is cancelled later, once posted
    // work has run.
    state.systemSpeech().cancelAppleSpeechAssetInstallation();
    EXPECT_EQ(state.systemSpeech().appleSpeechInstallationTask, nullptr);
    EXPECT_FALSE(state.isInstallingAppleSpeechAsset());
    EXPECT_EQ(state.appleSpeechDownloadProgress(), std::nullopt);
    runPostedWork();
    EXPECT_TRUE(scene.speech.inventory.lastProgress->isCancelled());

    // The download now ends with the cancellation's error: the state keeps
    // what the cancellation and the refresh set.
    scene.speech.inventory.finishDownloads();
    runPostedWork();
    // Half a second covers several 150 ms poll ticks, so a late progress sample or a late failure
    // from the cancelled task would show up in the checks below.
    scene.harness.clock.advance(0.5);
    runPostedWork();
    // The cancelled task's error must not be stored as a failure. The asset state available to
    // download comes from the refresh after the cancellation, as this test made no refresh of its
    // own before.
    EXPECT_NE(state.systemSpeech().appleSpeechCapabilityStorage.reason, Reason::failed);
    EXPECT_EQ(state.systemSpeech().appleSpeechCapabilityStorage.assetState, Asset::availableToDownload);
    EXPECT_EQ(state.appleSpeechAssetErrorMessage(), std::nullopt);
    EXPECT_FALSE(state.isInstallingAppleSpeechAsset());
}

TEST(VirevidStateAppleSpeechAssets, releasingReservationsKeepsTheActiveLanguagesLocale) {
    SystemSpeechCapabilityScene scene;
    // Three locales are offered but English alone is installed, and all three are reserved. After
    // the release just the active language's reservation should be left.
    scene.speech.offer({kAssetsTestLocale, u"fr_FR"_s, u"de_DE"_s}, {kAssetsTestLocale});
    scene.speech.inventory.reserved = {kAssetsTestLocale, u"fr_FR"_s, u"de_DE"_s};
    scene.make();
    VirevidState& state = *scene.state;
    // Publishing an error of this kind is what makes the release available. Compare the failed
    // installation above, which leaves the flag false.
    state.systemSpeech().publishAppleSpeechAssetError(AppleSpeechCapabilityError(AppleSpeechCapabilityError::Kind::reservationLimit));
    ASSERT_TRUE(state.appleSpeechCanReleaseReservations());

    runTask(state.systemSpeech().releaseUnusedAppleSpeechReservations());

    // French and German lose their reservations. The flag and the message go with them, since the
    // limit that caused both no longer holds.
    EXPECT_EQ(scene.speech.inventory.reserved, QStringList{kAssetsTestLocale});
    EXPECT_FALSE(state.appleSpeechCanReleaseReservations());
    EXPECT_EQ(state.appleSpeechAssetErrorMessage(), std::nullopt);
    // The refresh afterwards confirmed the active backend's locale.
    EXPECT_TRUE(state.systemSpeech().appleSpeechCapabilityStorage.isReady());
    EXPECT_FALSE(scene.speech.analyzers.analyzers.empty());
}

// --- Recording observed states -----------------------------------------------------------

TEST(VirevidStateAppleSpeechAssets, recordingLogsEachTransitionAndClearsRestartSuggestionsOnceReady) {
    SystemSpeechCapabilityScene scene;
    scene.make();
    VirevidState& state = *scene.state;
    // One suggestion and a round count of 2 are planted so the test can tell which observation
    // clears them: not the downloadable state, but the installed one.
    state.setAppleSpeechRestartSuggestedMessageIDs({QUuid::createUuid()});
    state.systemSpeech().appleSpeechTransientReprobeRounds.insert(kAssetsTestLocale, 2);

    scene.storeObserved(kAssetsTestLocale, Asset::availableToDownload, Reason::assetRequired);
    // The log writes availableToDownload as "supported", and "first_seen" stands in for the
    // previous state when the locale has no history yet.
    EXPECT_TRUE(scene.log.contains(u"[Apple Speech] asset_state locale=en_US first_seen\u2192supported reason=assetRequired"_s));
    EXPECT_EQ(state.appleSpeechRestartSuggestedMessageIDs().size(), 1);
    EXPECT_EQ(state.systemSpeech().appleSpeechTransientReprobeRounds.value(kAssetsTestLocale), 2);
    // Never installed in this launch: no transient loss.
    EXPECT_EQ(state.systemSpeech().appleSpeechTransientReprobeTask, nullptr);

    scene.storeObserved(kAssetsTestLocale, Asset::installed, Reason::ready);
    EXPECT_TRUE(scene.log.contains(u"[Apple Speech] asset_state locale=en_US supported\u2192installed reason=ready"_s));
    EXPECT_TRUE(state.appleSpeechRestartSuggestedMessageIDs().isEmpty());
    // Seeing the locale installed drops its entry altogether instead of setting it to zero, so a
    // later loss begins again at round 1.
    EXPECT_FALSE(state.systemSpeech().appleSpeechTransientReprobeRounds.contains(kAssetsTestLocale));

    // The same state again logs nothing.
    const int lines = static_cast<int>(scene.log.lines().size());
    // Calls the recording again on the unchanged snapshot. Comparing the number of lines catches
    // any output, not just a repeated transition.
    state.systemSpeech().recordAppleSpeechAssetState();
    EXPECT_EQ(scene.log.lines().size(), lines);
}

TEST(VirevidStateAppleSpeechAssets, aLossSeenWhileInstallingStartsNoReprobe) {
    SystemSpeechCapabilityScene scene;
    scene.speech.offer({kAssetsTestLocale}, {});
    scene.speech.inventory.holdDownloads = true;
    scene.make();
    VirevidState& state = *scene.state;
    // Puts the locale among those installed in this launch, which a transient loss requires.
    // Without it the test would pass for the wrong reason.
    scene.storeObserved(kAssetsTestLocale, Asset::installed, Reason::ready);
    state.systemSpeech().startAppleSpeechAssetInstallation();

    // With no installation running, this step from installed to available would start a round.
    // During one, the installation itself is about to settle the state, so a re-probe would
    // compete with it.
    scene.storeObserved(kAssetsTestLocale, Asset::availableToDownload, Reason::assetRequired);
    runPostedWork();

    EXPECT_EQ(state.systemSpeech().appleSpeechTransientReprobeTask, nullptr);
    EXPECT_TRUE(scene.log.lines().filter(u"transient asset loss"_s).isEmpty());
    scene.speech.inventory.finishDownloads();
    ASSERT_TRUE(spinUntil([&] { return !state.isInstallingAppleSpeechAsset(); }));
}

TEST(VirevidStateAppleSpeechAssets, aLossWhileAnotherBackendIsActiveOnlyLogs) {
    SystemSpeechCapabilityScene scene;
    // Another backend is active here, so the same two observations that start a round elsewhere
    // lead to one log line.
    scene.make(u"virevid"_s);
    scene.storeObserved(kAssetsTestLocale, Asset::installed, Reason::ready);
    scene.storeObserved(kAssetsTestLocale, Asset::availableToDownload, Reason::assetRequired);
    EXPECT_TRUE(scene.log.contains(u"[Apple Speech] transient asset loss for en_US observed while virevid is active "
                                   u"\u2014 no background re-probe (next selection re-probes)"_s));
    EXPECT_EQ(scene.state->systemSpeech().appleSpeechTransientReprobeTask, nullptr);
    // The round count is untouched too, so losses seen under another backend do not use up the
    // three rounds.
    EXPECT_TRUE(scene.state->systemSpeech().appleSpeechTransientReprobeRounds.isEmpty());
}

// --- The background re-probe ---------------------------------------------------------

TEST(VirevidStateAppleSpeechAssets, threeRoundsPerLocaleThenOnlyTheExhaustedLine) {
    AssetsTransientLossScene scene;
    VirevidState& state = *scene.state;
    scene.loseEnglish();
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        // A loss starts a new round only when none is running, so every pass lets its round finish
        // before the next refresh.
        runTask(state.systemSpeech().refreshAppleSpeechCapability(true));
        EXPECT_EQ(scene.log.count(assetsRoundStartedLine(round)), 1);
        ASSERT_NE(state.systemSpeech().appleSpeechTransientReprobeTask, nullptr);
        scene.runWholeRound();
        // A finished round clears its own handle. If it stayed set, the next pass would be taken
        // for a loss during a running round.
        EXPECT_EQ(state.systemSpeech().appleSpeechTransientReprobeTask, nullptr);
        EXPECT_EQ(scene.log.count(assetsRoundFinishedLine(u"exhausted"_s)), round);
        // Each attempt asked again, and the losses it saw started nothing.
        EXPECT_EQ(state.systemSpeech().appleSpeechTransientReprobeRounds.value(kAssetsTestLocale), round);
    }

    // The fourth loss is past the limit: it logs the exhausted line and starts no task, so there
    // is no sleep to advance through.
    runTask(state.systemSpeech().refreshAppleSpeechCapability(true));
    runPostedWork();
    EXPECT_EQ(scene.log.count(u"[Apple Speech] transient asset loss for en_US: background re-probe rounds exhausted (3) "
                              u"\u2014 each Fn stop still re-probes"_s),
              1);
    EXPECT_EQ(state.systemSpeech().appleSpeechTransientReprobeTask, nullptr);
    EXPECT_EQ(scene.log.count(assetsRoundStartedLine(4)), 0);

    // Installed again, the locale starts over at round 1.
    scene.healEnglish();
    runTask(state.systemSpeech().refreshAppleSpeechCapability(true));
    EXPECT_FALSE(state.systemSpeech().appleSpeechTransientReprobeRounds.contains(kAssetsTestLocale));
    scene.loseEnglish();
    runTask(state.systemSpeech().refreshAppleSpeechCapability(true));
    // The count is 2 because the line for round 1 was first logged in the loop's first pass and
    // again now, after the heal removed the counter.
    EXPECT_EQ(scene.log.count(assetsRoundStartedLine(1)), 2);
    // Lets the new round run out, so no re-probe is left sleeping when the scene goes.
    scene.runWholeRound();
}

TEST(VirevidStateAppleSpeechAssets, aHealOnTheThirdAttemptReleasesTheParkedParakeetOnceTheGateIsFree) {
    SystemSpeechCapabilityScene scene;
    // The gate on the fake clock, so that its 30-s wait passes in test time.
    TranscriptionOperationGate gate{scene.harness.clock, scene.harness.clock, nullptr};
    // Has to be set before make(), which builds the state that will use this gate.
    scene.harness.transcriptionGateOverride = &gate;
    scene.make();
    VirevidState& state = *scene.state;
    runTask(state.systemSpeech().refreshAppleSpeechCapability(true));
    ASSERT_TRUE(state.systemSpeech().appleSpeechCapabilityStorage.isReady());
    // A loaded fallback engine is placed in the state by hand, as if it had been parked there
    // while the system backend was in use.
    const std::shared_ptr<ParakeetContext> parked = scene.harness.modelLoads.loadedParakeetEngine();
    state.parakeetContext = parked;
    state.setParakeetModelLoaded(true);

    scene.speech.inventory.statuses.insert(kAssetsTestLocale, SpeechAssetStatus::supported);
    runTask(state.systemSpeech().refreshAppleSpeechCapability(true));
    ASSERT_NE(state.systemSpeech().appleSpeechTransientReprobeTask, nullptr);
    // The same stepping as in AssetsTransientLossScene. That scene is not used here because its
    // constructor builds the state at once, too early for the gate override.
    const auto advanceTo = [&](double seconds) {
        runPostedWork();
        scene.harness.clock.advance(seconds);
        runPostedWork();
    };
    advanceTo(2);
    advanceTo(5);
    // Two attempts, at 2 s and 7 s, still saw the loss, so the round must go on.
    EXPECT_EQ(scene.log.lines().filter(u"transient re-probe round finished"_s).size(), 0);

    // A dictation holds the gate when the locale heals.
    const TranscriptionOperationGate::Lease lease =
        runTask(gate.acquire(TranscriptionGateOperation::voiceTyping, 1));
    // Healed before the 10 s sleep ends, so it is the third attempt that finds the locale
    // installed, hence healed_after_attempt_3.
    scene.speech.inventory.statuses.insert(kAssetsTestLocale, SpeechAssetStatus::installed);
    advanceTo(10);
    EXPECT_EQ(scene.log.count(assetsRoundFinishedLine(u"healed_after_attempt_3"_s)), 1);
    // The round is over although the parked engine is still there: the release waits for the gate
    // apart from the round's task, so a busy gate does not keep the round open.
    EXPECT_EQ(state.systemSpeech().appleSpeechTransientReprobeTask, nullptr);
    EXPECT_EQ(state.parakeetContext, parked);

    // 10 s is well within the 30 s wait, so the release is still waiting when the gate becomes
    // free.
    scene.harness.clock.advance(10.0);
    runPostedWork();
    gate.release(lease);
    ASSERT_TRUE(spinUntil([&] { return state.parakeetContext == nullptr; }));
    EXPECT_TRUE(scene.log.contains(u"[Apple Speech] released parked Parakeet fallback context (background_reprobe_healed)"_s));
    EXPECT_FALSE(state.isParakeetModelLoaded());
    // Dropping the pointer is not enough: the same engine must also have been handed to the
    // unloader.
    ASSERT_FALSE(scene.harness.modelLoads.unloadedParakeet().empty());
    EXPECT_EQ(scene.harness.modelLoads.unloadedParakeet().back(), parked);
    EXPECT_TRUE(scene.log.lines().filter(u"parked Parakeet release deferred"_s).isEmpty());
    // The gate was declared after the scene and is therefore destroyed before it. Resetting the
    // state here keeps it from outliving the gate it refers to.
    scene.state.reset();
}

TEST(VirevidStateAppleSpeechAssets, aGateBusyForThirtySecondsDefersTheParkedRelease) {
    SystemSpeechCapabilityScene scene;
    TranscriptionOperationGate gate{scene.harness.clock, scene.harness.clock, nullptr};
    scene.harness.transcriptionGateOverride = &gate;
    scene.make();
    VirevidState& state = *scene.state;
    runTask(state.systemSpeech().refreshAppleSpeechCapability(true));
    const std::shared_ptr<ParakeetContext> parked = scene.harness.modelLoads.loadedParakeetEngine();
    state.parakeetContext = parked;
    const TranscriptionOperationGate::Lease lease =
        runTask(gate.acquire(TranscriptionGateOperation::fileTranscription, 1));

    // The task is kept instead of being awaited, because its wait ends only when the test itself
    // moves the clock. Passing it straight to runTask() would leave nobody to do that.
    QCoro::Task<void> releasing = state.systemSpeech().releaseParkedParakeetAfterHeal();
    runPostedWork();
    // One second past the 30 s limit, while the lease is still held.
    scene.harness.clock.advance(31.0);
    runTask(std::move(releasing));

    // Giving up leaves the engine in place, so whatever holds the gate can go on using it.
    EXPECT_EQ(state.parakeetContext, parked);
    // The line names the gate's current holder in the middle, so its fixed start and end are
    // matched separately.
    EXPECT_EQ(scene.log.lines().filter(u"[Apple Speech] parked Parakeet release deferred (gate busy: "_s).size(), 1);
    EXPECT_EQ(scene.log.lines().filter(u"); the next successful Apple Speech run releases it"_s).size(), 1);
    gate.release(lease);
    scene.state.reset();
}

TEST(VirevidStateAppleSpeechAssets, aRoundEndsWhenTheBackendChangesOrTheLossIsNoLongerTransient) {
    {
        SCOPED_TRACE("backend changed");
        AssetsTransientLossScene scene;
        scene.loseEnglish();
        runTask(scene.state->systemSpeech().refreshAppleSpeechCapability(true));
        scene.advanceTo(2);
        // Changed between two attempts. The running sleep is not cut short: the round notices
        // after the 5 s delay and ends with its own outcome instead of refreshing for a backend
        // that is no longer active.
        scene.state->setActiveBackend(u"virevid"_s);
        scene.advanceTo(5);
        EXPECT_EQ(scene.log.count(assetsRoundFinishedLine(u"backend_changed"_s)), 1);
        EXPECT_EQ(scene.state->systemSpeech().appleSpeechTransientReprobeTask, nullptr);
    }
    {
        SCOPED_TRACE("the locale is no longer supported");
        AssetsTransientLossScene scene;
        scene.loseEnglish();
        runTask(scene.state->systemSpeech().refreshAppleSpeechCapability(true));
        scene.advanceTo(2);
        // Both lists are emptied, so the next refresh reports an unsupported locale. Waiting
        // cannot mend that, and the reason becomes the suffix of the outcome.
        scene.speech.locales.supported = {};
        scene.speech.locales.installed = {};
        scene.advanceTo(5);
        EXPECT_EQ(scene.log.count(assetsRoundFinishedLine(u"no_longer_transient_unsupportedLocale"_s)), 1);
        EXPECT_EQ(scene.state->systemSpeech().appleSpeechTransientReprobeTask, nullptr);
    }
}

// Each attempt's refresh is overtaken by a newer one that has not answered
// yet, so the stored snapshot stays checking through all five attempts.
TEST(VirevidStateAppleSpeechAssets, aSnapshotCheckingThroughAllFiveAttemptsEndsExhausted) {
    SystemSpeechCapabilityScene scene;
    scene.make();
    VirevidState& state = *scene.state;
    // Planted by hand because no refresh has run: one would have ended the checking state that
    // this test depends on.
    state.systemSpeech().appleSpeechAssetHistory.everInstalledLocales.insert(kAssetsTestLocale);
    ASSERT_EQ(state.systemSpeech().appleSpeechCapabilityStorage.reason, Reason::checking);
    // From here on, locale queries stop until the test resolves them, which lets it choose the
    // order in which refreshes answer.
    scene.locales.hold = true;
    std::vector<QCoro::Task<void>> newer;

    // Called directly, since the usual way in is a refresh that sees the loss, and that refresh
    // would replace the checking snapshot.
    state.systemSpeech().handleTransientAppleSpeechAssetLoss(kAssetsTestLocale);
    for (const double delay : {2.0, 5.0, 10.0, 20.0, 30.0}) {
        runPostedWork();
        scene.harness.clock.advance(delay);
        runPostedWork();
        // The attempt's refresh waits behind the newer ones still held.
        ASSERT_EQ(scene.locales.held.size(), newer.size() + 1);
        const std::shared_ptr<OneShotResult<void>> attempt = scene.locales.held.back();
        scene.locales.held.pop_back();
        // The newer refresh must start before the attempt's query is resolved. The attempt's
        // answer is then out of date and is dropped, so the snapshot stays checking. In the other
        // order the answer would be stored.
        newer.push_back(state.systemSpeech().refreshAppleSpeechCapability(true));
        attempt->resolve();
        runPostedWork();
        EXPECT_EQ(state.systemSpeech().appleSpeechCapabilityStorage.reason, Reason::checking);
    }
    // A snapshot still checking counts neither as a heal nor as a lasting loss, so the round uses
    // up its attempts instead of ending early.
    EXPECT_EQ(scene.log.count(assetsRoundFinishedLine(u"exhausted"_s)), 1);
    EXPECT_EQ(state.systemSpeech().appleSpeechTransientReprobeTask, nullptr);

    // Holding is switched off before the release, so that queries made from now on are not caught
    // again and the tasks below can finish.
    scene.locales.hold = false;
    scene.locales.releaseAll();
    for (QCoro::Task<void>& task : newer)
        runTask(std::move(task));
    // Once the held refreshes have answered, the newest result is stored, so the dropped answers
    // did not leave the state stuck in checking.
    EXPECT_TRUE(state.systemSpeech().appleSpeechCapabilityStorage.isReady());
}

TEST(VirevidStateAppleSpeechAssets, theDiagnosticsShowARunningRound) {
    AssetsTransientLossScene scene;
    scene.loseEnglish();
    runTask(scene.state->systemSpeech().refreshAppleSpeechCapability(true));
    ASSERT_NE(scene.state->systemSpeech().appleSpeechTransientReprobeTask, nullptr);
    // The line for the current state comes last and is compared whole, so the names and the order
    // of its fields are fixed here. The re-probe field reads running because the round is in its
    // first sleep.
    EXPECT_EQ(scene.state->systemSpeech().appleSpeechCapabilityDiagnosticsLines().last(),
              u"current: backend_active=true reason=assetRequired asset=supported locale=en_US can_transcribe=false "
              u"background_reprobe=running"_s);
    scene.runWholeRound();
}
