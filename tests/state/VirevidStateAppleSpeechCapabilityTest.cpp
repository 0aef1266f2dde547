// The system speech capability as the app-wide state publishes it: the
// refresh over the real capability service and engine on fake layers, the
// language the backend would use, the way back to Parakeet, the asset error
// and the diagnostics section.
#include "state/VirevidState.h"
#include "state/systemspeech/SystemSpeechState.h"

#include "SystemSpeechCapabilityScene.h"
#include "state/ProgressTicker.h"
#include "state/StateModelLifecycle.h"
#include "library/receipts/ASRRouteReceipt.h"
#include "library/record/Message.h"
#include "recognition/applespeech/AppleSpeechCapabilityError.h"
#include "recognition/applespeech/AppleSpeechCapabilityReasonMessage.h"
#include "recognition/applespeech/AppleSpeechLocaleResolutionLog.h"
#include "recognition/applespeech/AppleSpeechTranscriptionError.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "state/models/ModelsState.h"
#include "state/languages/LanguagesState.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

using Reason = AppleSpeechCapabilityReason;
using Asset = AppleSpeechAssetState;

namespace {

// Counts the recorded calls that read exactly "status(en_US)" when locale is en_US, so questions
// about other locales don't add to the number. The cast brings the container's count down to the
// int the callers store.
int capabilityTestStatusQuestions(const FakeSpeechAssetInventory& inventory, const QString& locale) {
    return static_cast<int>(inventory.calls.count(u"status("_s + locale + u')'));
}

} // namespace

// Follows one confirming refresh from start to end on a scene where en_US is installed: snapshot,
// language mappings, model flags, progress, engine and asset history all have to agree on the same
// locale.
TEST(VirevidStateAppleSpeechCapability, aReadyRefreshConfirmsPrewarmsAndPublishesTheFlags) {
    SystemSpeechCapabilityScene scene;
    scene.make();
    VirevidState& state = *scene.state;
    // The old error is planted so that the nullopt check below proves the refresh clears it.
    // Without it the check would also pass for a refresh that never touches the error.
    state.setModelLoadError(u"stale"_s);

    runTask(state.systemSpeech().refreshAppleSpeechCapability(true));

    EXPECT_TRUE(state.systemSpeech().appleSpeechCapabilityStorage.isReady());
    EXPECT_EQ(state.systemSpeech().appleSpeechCapabilityStorage.resolvedLocaleIdentifier, u"en_US"_s);
    EXPECT_EQ(state.appleSpeechLanguageMappings().value(TranscriptionLanguage::english), u"en_US"_s);
    // Automatic gets an entry of its own beside English, because the system language of this scene
    // has a model.
    EXPECT_TRUE(state.appleSpeechLanguageMappings().contains(TranscriptionLanguage::automatic));
    EXPECT_TRUE(state.isModelLoaded());
    EXPECT_TRUE(state.canTranscribe());
    EXPECT_EQ(state.progressTicker->modelLoadingProgress(), 1.0);
    EXPECT_EQ(state.modelLoadError(), std::nullopt);
    // The engine was pre-warmed for the confirmed locale.
    ASSERT_EQ(scene.speech.analyzers.analyzers.size(), 1u);
    // The ASSERT before this ends the test on an empty list, so front() is reached only when there
    // is an element to look at.
    EXPECT_TRUE(scene.speech.analyzers.analyzers.front()->prepared);
    // The checking snapshot has no locale and leaves no trace in the history.
    EXPECT_EQ(scene.log.count(u"[Apple Speech] asset_state locale=en_US first_seen\u2192installed reason=ready"_s), 1);
    EXPECT_EQ(state.systemSpeech().appleSpeechAssetHistory.transitions.size(), 1);
    EXPECT_EQ(state.systemSpeech().appleSpeechAssetHistory.everInstalledLocales, QSet<QString>{u"en_US"_s});
}

// Runs the same refresh twice on fresh scenes, without and with confirmation. Both end ready; the
// differences are the extra status questions and the one prepared analyzer.
TEST(VirevidStateAppleSpeechCapability, onlyAConfirmingRefreshAsksAgainAndPrewarms) {
    // Indexed by the confirm flag itself: false converts to 0 and true to 1, so questions[false]
    // is the plain probe and questions[true] the confirming one.
    int questions[2] = {0, 0};
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirm" : "no confirm");
        SystemSpeechCapabilityScene scene;
        scene.make();
        runTask(scene.state->systemSpeech().refreshAppleSpeechCapability(confirm));
        questions[confirm] = capabilityTestStatusQuestions(scene.speech.inventory, u"en_US"_s);
        EXPECT_EQ(scene.speech.analyzers.analyzers.size(), confirm ? 1u : 0u);
        // The probe's snapshot is published as it is.
        EXPECT_TRUE(scene.state->systemSpeech().appleSpeechCapabilityStorage.isReady());
        EXPECT_TRUE(scene.state->canTranscribe());
    }
    // Compares the two counts rather than fixed numbers, so the test holds however many times a
    // plain probe asks for the status, as long as confirming asks at least once more.
    EXPECT_GT(questions[true], questions[false]);
}

// The refreshes finish in reverse order: the second is let through and publishes, then the first
// wakes up with different facts around it and must leave the published state alone.
TEST(VirevidStateAppleSpeechCapability, ofTwoRefreshesBackToBackOnlyTheSecondPublishes) {
    SystemSpeechCapabilityScene scene;
    scene.make();
    VirevidState& state = *scene.state;
    // Makes each refresh stop at its locale question, which gives the test control over which of
    // them continues first.
    scene.locales.hold = true;

    // A QCoro task starts running when it is called and goes on until its first real wait, so both
    // refreshes are already held at the locale question before the event loop turns.
    QCoro::Task<void> first = state.systemSpeech().refreshAppleSpeechCapability(true);
    QCoro::Task<void> second = state.systemSpeech().refreshAppleSpeechCapability(true);
    ASSERT_EQ(scene.locales.held.size(), 2u);
    // Both show checking at once, before their first wait.
    EXPECT_EQ(state.systemSpeech().appleSpeechCapabilityStorage.reason, Reason::checking);

    // Holding ends before the answer is given, because the second refresh may ask for locales
    // again; a new held question would leave runTask waiting for an answer nobody sends.
    scene.locales.hold = false;
    // The back of the list belongs to the second refresh. It is resolved and removed by hand, so
    // the entry left for releaseOldest() is the one of the first refresh.
    scene.locales.held.back()->resolve();
    scene.locales.held.pop_back();
    runTask(std::move(second));
    ASSERT_TRUE(state.systemSpeech().appleSpeechCapabilityStorage.isReady());
    // A copy of what the second refresh published, compared at the end with what is there after
    // the first has run out.
    const QHash<TranscriptionLanguage, QString> published = state.appleSpeechLanguageMappings();
    ASSERT_FALSE(published.isEmpty());

    // Whatever the first one would now find is dropped.
    scene.speech.locales.supported = {u"en_GB"_s};
    scene.speech.locales.installed = {};
    // Counting starts after the second refresh has published. The signals also catch a value that
    // is changed and then put back, which comparing the end states would miss.
    int changes = 0;
    QObject::connect(&state, &VirevidState::appleSpeechCapabilityStorageChanged, [&] { ++changes; });
    QObject::connect(&state, &VirevidState::appleSpeechLanguageMappingsChanged, [&] { ++changes; });
    scene.locales.releaseOldest();
    runTask(std::move(first));

    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(state.systemSpeech().appleSpeechCapabilityStorage.isReady());
    EXPECT_EQ(state.appleSpeechLanguageMappings(), published);
    EXPECT_TRUE(state.canTranscribe());
    // Only the second refresh pre-warmed.
    EXPECT_EQ(scene.speech.analyzers.analyzers.size(), 1u);
}

// Unlike a first refresh, which shows checking at once, a repeated one for an unchanged locale
// leaves the ready snapshot up while it waits, so transcription stays possible in the meantime.
TEST(VirevidStateAppleSpeechCapability, aRefreshForTheSameLocaleKeepsShowingReadyUntilItsProbeAnswers) {
    SystemSpeechCapabilityScene scene;
    scene.make();
    VirevidState& state = *scene.state;
    runTask(state.systemSpeech().refreshAppleSpeechCapability(true));
    ASSERT_TRUE(state.systemSpeech().appleSpeechCapabilityStorage.isReady());

    // Set after the first refresh is done, so that only the repeated one is stopped on its way.
    scene.locales.hold = true;
    QCoro::Task<void> again = state.systemSpeech().refreshAppleSpeechCapability(true);
    ASSERT_EQ(scene.locales.held.size(), 1u);
    EXPECT_EQ(state.systemSpeech().appleSpeechCapabilityStorage.reason, Reason::ready);
    EXPECT_TRUE(state.canTranscribe());

    // The answer: the locale is now only downloadable.
    scene.speech.inventory.statuses.insert(u"en_US"_s, SpeechAssetStatus::supported);
    scene.locales.hold = false;
    scene.locales.releaseAll();
    runTask(std::move(again));
    EXPECT_EQ(state.systemSpeech().appleSpeechCapabilityStorage.assetState, Asset::availableToDownload);
    EXPECT_FALSE(state.canTranscribe());
    // The flags follow the new snapshot down as well as up: progress falls from 1.0 to 0.0, and
    // the load error becomes the message for the new reason.
    EXPECT_EQ(state.progressTicker->modelLoadingProgress(), 0.0);
    EXPECT_EQ(state.modelLoadError(), appleSpeechCapabilityReasonMessage(state.systemSpeech().appleSpeechCapabilityStorage.reason));
}

// Two reasons are covered, the preview setting and the system version. With Parakeet's files
// present the backend switches over; without them the selection stays and the reason is shown as
// the load error.
TEST(VirevidStateAppleSpeechCapability, aBackendThatCanNeverRunHereGoesBackToParakeetWhenItIsInstalled) {
    struct Case {
        const char* name;
        bool previewOff;
        bool parakeetInstalled;
        Reason reason;
    };
    const Case cases[] = {
        {"preview off, Parakeet installed", true, true, Reason::rolloutDisabled},
        {"preview off, no Parakeet", true, false, Reason::rolloutDisabled},
        {"older system, no Parakeet", false, false, Reason::unsupportedOS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SystemSpeechCapabilityScene scene;
        // Each case turns off one thing only, so the reason found can be traced to it. Like the
        // Parakeet flag below, it is set before make() so the state starts out with it.
        if (c.previewOff)
            scene.harness.settings.seed(u"appleSpeechTranscriberPreviewEnabled"_s, false);
        else
            scene.harness.osFeatures.systemSpeechAnalyzer = false;
        scene.harness.models.parakeetFilesExist = c.parakeetInstalled;
        scene.make();
        VirevidState& state = *scene.state;
        // A mapping from an earlier, better time. The refresh has to empty it, since none of its
        // languages can be used by a backend that cannot run.
        state.setAppleSpeechLanguageMappings({{TranscriptionLanguage::english, u"en_US"_s}});

        runTask(state.systemSpeech().refreshAppleSpeechCapability(true));

        // The log lines carry the raw name of the reason, while modelLoadError() carries the
        // message written for the user.
        const QString reasonName = appleSpeechCapabilityReasonRawText(c.reason);
        EXPECT_EQ(state.systemSpeech().appleSpeechCapabilityStorage.reason, c.reason);
        EXPECT_TRUE(state.appleSpeechLanguageMappings().isEmpty());
        EXPECT_TRUE(scene.speech.analyzers.analyzers.empty());
        if (c.parakeetInstalled) {
            EXPECT_EQ(state.activeBackend(), u"parakeet"_s);
            // The task is still there right after the refresh, which shows that the refresh starts
            // the Parakeet load and returns without waiting for it.
            EXPECT_NE(state.models().parakeetModelLoadingTask, nullptr);
            EXPECT_TRUE(scene.log.contains(u"[VirevidState] Apple Speech unavailable (%1) \u2014 restored Parakeet"_s.arg(
                reasonName)));
            // The load runs on its own; it ends before the fakes go.
            EXPECT_TRUE(spinUntil([&] { return state.models().parakeetModelLoadingTask == nullptr; }));
        } else {
            EXPECT_EQ(state.activeBackend(), u"appleSpeechTranscriber"_s);
            // Loaded and able to transcribe are separate flags. Here the model counts as loaded
            // although transcription is off, so code that needs to know whether it can record must
            // ask canTranscribe().
            EXPECT_TRUE(state.isModelLoaded());
            EXPECT_FALSE(state.canTranscribe());
            EXPECT_EQ(state.modelLoadError(), appleSpeechCapabilityReasonMessage(c.reason));
            EXPECT_TRUE(scene.log.contains(u"[VirevidState] Apple Speech unavailable (%1) and Parakeet is not "
                                           u"installed \u2014 leaving the selection visible as an error"_s.arg(
                                               reasonName)));
        }
    }
}

// Parakeet is installed throughout, so a false return can come only from the reason and not from a
// missing fallback.
TEST(VirevidStateAppleSpeechCapability, onlyReasonsThatCanNeverRunHereRestoreParakeet) {
    SystemSpeechCapabilityScene scene;
    scene.harness.models.parakeetFilesExist = true;
    scene.make();
    // All six reasons run on one state. They must leave the backend as it is, which the single
    // check after the loop confirms for the whole series.
    for (const Reason reason : {Reason::checking, Reason::ready, Reason::unsupportedLocale, Reason::assetRequired,
                                Reason::downloading, Reason::failed}) {
        EXPECT_FALSE(scene.state->systemSpeech().restoreParakeetIfAppleSpeechUnavailable(reason))
            << appleSpeechCapabilityReasonRawText(reason).toStdString();
    }
    EXPECT_EQ(scene.state->activeBackend(), u"appleSpeechTranscriber"_s);
    // The same call on the same state now returns true and switches the backend, so the refusals
    // above were not caused by the scene.
    EXPECT_TRUE(scene.state->systemSpeech().restoreParakeetIfAppleSpeechUnavailable(Reason::unsupportedHardware));
    EXPECT_EQ(scene.state->activeBackend(), u"parakeet"_s);
    EXPECT_TRUE(spinUntil([&] { return scene.state->models().parakeetModelLoadingTask == nullptr; }));
}

TEST(VirevidStateAppleSpeechCapability, withAnotherBackendActiveOnlyTheSnapshotAndMappingsChange) {
    SystemSpeechCapabilityScene scene;
    scene.make(u"virevid"_s);
    VirevidState& state = *scene.state;
    // These values differ from what a ready refresh writes for the active backend: it would set
    // loaded to true and progress to 1.0 and clear the error. Any such write would therefore show
    // up below.
    state.setModelLoaded(false);
    state.setCanTranscribe(true);
    state.setModelLoadError(u"the Virevid model's own error"_s);
    state.progressTicker->setModelLoadingProgress(0.4);

    runTask(state.systemSpeech().refreshAppleSpeechCapability(true));

    EXPECT_TRUE(state.systemSpeech().appleSpeechCapabilityStorage.isReady());
    EXPECT_FALSE(state.appleSpeechLanguageMappings().isEmpty());
    EXPECT_FALSE(state.isModelLoaded());
    EXPECT_TRUE(state.canTranscribe());
    EXPECT_EQ(state.modelLoadError(), u"the Virevid model's own error"_s);
    EXPECT_EQ(state.progressTicker->modelLoadingProgress(), 0.4);
    // No confirmation or pre-warm for a backend that is not in use.
    EXPECT_TRUE(scene.speech.analyzers.analyzers.empty());
}

// The asset is installed but the engine cannot be prepared, so a probe that looks ready must be
// turned into a failure by the pre-warm.
TEST(VirevidStateAppleSpeechCapability, aFailedPrewarmShowsAsAFailedSnapshotAndAnAssetError) {
    SystemSpeechCapabilityScene scene;
    scene.make();
    VirevidState& state = *scene.state;
    FakeSpeechAnalyzers::Script& script = scene.speech.script();
    // Only the prepare step is scripted to fail; the locale and status answers stay good, so the
    // refresh gets as far as the pre-warm.
    script.prepareError = SpeechAnalyzerError(SpeechAnalyzerError::Code::modelLoadFailed, u"the model folder is empty"_s);

    runTask(state.systemSpeech().refreshAppleSpeechCapability(true));

    EXPECT_EQ(state.systemSpeech().appleSpeechCapabilityStorage.reason, Reason::failed);
    // The asset state stays installed beside the failed reason: the model is present, and it is
    // its preparation that went wrong.
    EXPECT_EQ(state.systemSpeech().appleSpeechCapabilityStorage.assetState, Asset::installed);
    // The next line dereferences the optional, so the test has to stop here when there is no
    // message.
    ASSERT_TRUE(state.systemSpeech().appleSpeechCapabilityStorage.diagnosticMessage);
    EXPECT_FALSE(state.systemSpeech().appleSpeechCapabilityStorage.diagnosticMessage->isEmpty());
    EXPECT_EQ(state.appleSpeechAssetErrorMessage(), state.systemSpeech().appleSpeechCapabilityStorage.diagnosticMessage);
    EXPECT_FALSE(state.appleSpeechCanReleaseReservations());
    EXPECT_FALSE(state.canTranscribe());
    // Two texts come out of one failure: the asset error holds the diagnostic message, and the
    // load error holds the general message for the failed reason.
    EXPECT_EQ(state.modelLoadError(), appleSpeechCapabilityReasonMessage(Reason::failed));
}

// Errors are published one after another on the same state, so each step also checks that the
// release offer of the one before is withdrawn.
TEST(VirevidStateAppleSpeechCapability, onlyTheReservationLimitOffersTheRelease) {
    SystemSpeechCapabilityScene scene;
    scene.make();
    VirevidState& state = *scene.state;
    const AppleSpeechCapabilityError limit(AppleSpeechCapabilityError::Kind::reservationLimit);
    state.systemSpeech().publishAppleSpeechAssetError(limit);
    EXPECT_TRUE(state.appleSpeechCanReleaseReservations());
    EXPECT_EQ(state.appleSpeechAssetErrorMessage(), limit.userText());

    const AppleSpeechCapabilityError failed(AppleSpeechCapabilityError::Kind::installationFailed, u"disk full"_s);
    state.systemSpeech().publishAppleSpeechAssetError(failed);
    EXPECT_FALSE(state.appleSpeechCanReleaseReservations());
    EXPECT_EQ(state.appleSpeechAssetErrorMessage(), failed.userText());

    // Turns the offer on again, since the error before it had already cleared it; otherwise the
    // check after the transcription error would pass without proving anything.
    state.systemSpeech().publishAppleSpeechAssetError(limit);
    state.systemSpeech().publishAppleSpeechAssetError(AppleSpeechTranscriptionError::assetNotInstalled(u"en_US"_s));
    EXPECT_FALSE(state.appleSpeechCanReleaseReservations());
}

// The system's own language has no model here: English, which has one, is
// the language until the user stores one.
TEST(VirevidStateAppleSpeechCapability, englishIsTheLanguageWhileNoneIsStoredAndTheSystemsHasNoModel) {
    // The key ends in the backend's name, so this language is stored apart from the one chosen for
    // other backends.
    const QString key = u"selectedLanguageCode_appleSpeechTranscriber"_s;
    {
        SCOPED_TRACE("a German system, nothing stored");
        SystemSpeechCapabilityScene scene;
        scene.speech.system = {{u"de-DE"_s}, u"de_DE"_s, u"DE"_s};
        scene.make();
        runTask(scene.state->systemSpeech().refreshAppleSpeechCapability(true));
        EXPECT_EQ(scene.state->languages().selectedLanguage(), TranscriptionLanguage::english);
        EXPECT_EQ(scene.state->systemSpeech().appleSpeechLanguage(), TranscriptionLanguage::english);
        EXPECT_TRUE(scene.state->systemSpeech().appleSpeechCapabilityStorage.isReady());
        EXPECT_TRUE(scene.state->canTranscribe());
        // A default, not a choice: nothing is written.
        EXPECT_FALSE(scene.harness.settings.contains(key));
    }
    {
        SCOPED_TRACE("a German system, automatic stored");
        SystemSpeechCapabilityScene scene;
        scene.speech.system = {{u"de-DE"_s}, u"de_DE"_s, u"DE"_s};
        // Automatic is now a stored choice, so English does not step in: it resolves to German,
        // which has no model, and the refresh ends with unsupportedLocale.
        scene.harness.settings.seed(key, u"auto"_s);
        scene.make();
        runTask(scene.state->systemSpeech().refreshAppleSpeechCapability(true));
        EXPECT_EQ(scene.state->languages().selectedLanguage(), TranscriptionLanguage::automatic);
        EXPECT_EQ(scene.state->systemSpeech().appleSpeechCapabilityStorage.reason, Reason::unsupportedLocale);
        EXPECT_FALSE(scene.state->canTranscribe());
    }
    {
        SCOPED_TRACE("an English system, nothing stored");
        SystemSpeechCapabilityScene scene;
        scene.make();
        runTask(scene.state->systemSpeech().refreshAppleSpeechCapability(true));
        // Where the system's language has a model, automatic remains the default, and English is
        // not put in its place.
        EXPECT_EQ(scene.state->languages().selectedLanguage(), TranscriptionLanguage::automatic);
        EXPECT_TRUE(scene.state->systemSpeech().appleSpeechCapabilityStorage.isReady());
    }
    {
        SCOPED_TRACE("another backend active, a German system, nothing stored");
        SystemSpeechCapabilityScene scene;
        scene.speech.system = {{u"de-DE"_s}, u"de_DE"_s, u"DE"_s};
        // The English default also holds for a backend that is not in use: the probe resolves
        // en_US although selectedLanguage() belongs to another backend.
        scene.make(u"virevid"_s);
        runTask(scene.state->systemSpeech().refreshAppleSpeechCapability(false));
        EXPECT_EQ(scene.state->systemSpeech().appleSpeechLanguage(), TranscriptionLanguage::english);
        EXPECT_EQ(scene.state->systemSpeech().appleSpeechCapabilityStorage.resolvedLocaleIdentifier, u"en_US"_s);
    }
}

// Checks the order in which a language is picked. The active backend takes the selected one as it
// is; an inactive one tries selected, then stored, and falls back to automatic or English
// depending on the mappings.
TEST(VirevidStateAppleSpeechCapability, appleSpeechLanguage) {
    struct Case {
        const char* name;
        QString backend;
        QString selected;
        // nullopt leaves the setting unwritten, which is a different case from a stored "auto".
        std::optional<QString> storedForAppleSpeech;
        // An empty table means that nothing is known yet about the models, not that no language
        // has one; a stored French is then kept instead of being replaced.
        QHash<TranscriptionLanguage, QString> mappings;
        TranscriptionLanguage expected;
    };
    // The automatic entry tells whether the system's language has a model. With selected de and
    // stored fr, neither is in this table, so the answer is automatic; with the English-only table
    // and nothing stored it is English.
    const QHash<TranscriptionLanguage, QString> englishAndAuto{{TranscriptionLanguage::english, u"en_US"_s},
                                                               {TranscriptionLanguage::automatic, u"en_US"_s}};
    const QHash<TranscriptionLanguage, QString> englishOnly{{TranscriptionLanguage::english, u"en_US"_s}};
    const std::vector<Case> cases{
        {"active: the selected language", u"appleSpeechTranscriber"_s, u"de"_s, std::nullopt, englishAndAuto,
         TranscriptionLanguage::german},
        {"inactive: a selected language it has", u"virevid"_s, u"en"_s, u"auto"_s, englishAndAuto,
         TranscriptionLanguage::english},
        {"inactive: the stored language it has", u"virevid"_s, u"de"_s, u"en"_s, englishAndAuto,
         TranscriptionLanguage::english},
        {"inactive: automatic for a stored language it lacks", u"virevid"_s, u"de"_s, u"fr"_s, englishAndAuto,
         TranscriptionLanguage::automatic},
        {"inactive: the stored language while nothing is known", u"virevid"_s, u"de"_s, u"fr"_s, {},
         TranscriptionLanguage::french},
        {"inactive: English while nothing is stored and only English has a model", u"virevid"_s, u"de"_s,
         std::nullopt, englishOnly, TranscriptionLanguage::english},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SystemSpeechCapabilityScene scene;
        if (c.storedForAppleSpeech)
            scene.harness.settings.seed(u"selectedLanguageCode_appleSpeechTranscriber"_s, *c.storedForAppleSpeech);
        scene.make(c.backend);
        scene.state->setSelectedLanguageCode(c.selected);
        // The mappings are set by hand and no refresh runs, so the result depends on the table row
        // alone.
        scene.state->setAppleSpeechLanguageMappings(c.mappings);
        EXPECT_EQ(scene.state->systemSpeech().appleSpeechLanguage(), c.expected);
    }
}

TEST(VirevidStateAppleSpeechCapability, seedLocalesAreTheInstalledOnesAndThoseOfTheLatestNotes) {
    SystemSpeechCapabilityScene scene;
    scene.make();
    VirevidState& state = *scene.state;
    // Written straight into the history, so en_US is expected in each result below whatever the
    // notes contain.
    state.systemSpeech().appleSpeechAssetHistory.everInstalledLocales = {u"en_US"_s};
    // Builds a note whose receipt names a backend and, optionally, the locale it resolved to. The
    // locale is filled in after atDispatch(), and the receipt must be complete before it is handed
    // to the message.
    const auto note = [](const QString& backend, std::optional<QString> locale) {
        auto message = std::make_shared<Message>(QUuid::createUuid(), u"t"_s, 1.0, MessageSourceType::recorded,
                                                 std::nullopt);
        ASRRouteReceipt receipt = ASRRouteReceipt::atDispatch(0, backend, u"m"_s, u"en"_s, u"en"_s, true);
        receipt.resolvedLocaleIdentifier = std::move(locale);
        message->setAsrRouteReceipt(receipt);
        return message;
    };
    state.setMessages({note(u"appleSpeechTranscriber"_s, u"fr_FR"_s), note(u"appleSpeechTranscriber"_s, u"en_GB"_s),
                       note(u"parakeet"_s, u"de_DE"_s), note(u"appleSpeechTranscriber"_s, std::nullopt),
                       note(u"appleSpeechTranscriber"_s, u"es_ES"_s)});

    // The limit exceeds the five notes, so all are read. de_DE is missing because its note was
    // made by Parakeet, and the note without a locale adds nothing.
    EXPECT_EQ(state.systemSpeech().appleSpeechSeedLocales(50), (QSet<QString>{u"en_US"_s, u"fr_FR"_s, u"en_GB"_s, u"es_ES"_s}));
    // The last four notes: the first one's locale is left out.
    EXPECT_EQ(state.systemSpeech().appleSpeechSeedLocales(4), (QSet<QString>{u"en_US"_s, u"en_GB"_s, u"es_ES"_s}));
    EXPECT_EQ(state.systemSpeech().appleSpeechSeedLocales(0), QSet<QString>{u"en_US"_s});
}

// The section is built from the asset history, the locale resolution log and a current line. A
// debug line follows that one only when the simulation setting is above 0 in these scenes.
TEST(VirevidStateAppleSpeechCapability, theDiagnosticsSectionEndsWithTheCurrentLine) {
    const QString initialLine =
        u"current: backend_active=true reason=checking asset=unknown locale=none can_transcribe=false "
        u"background_reprobe=idle"_s;
    {
        SCOPED_TRACE("before the first refresh");
        SystemSpeechCapabilityScene scene;
        scene.make();
        const QStringList lines = scene.state->systemSpeech().appleSpeechCapabilityDiagnosticsLines();
        QStringList expected = historyReportLines({}, {}, {});
        // This log is shared beyond the scene and may hold lines from tests that ran earlier in
        // the process, so the expected lines are read from it instead of being written out.
        expected.append(AppleSpeechLocaleResolutionLog::shared().reportLines());
        expected.append(initialLine);
        EXPECT_EQ(lines, expected);
    }
    {
        SCOPED_TRACE("ready, the debug setting at 0");
        SystemSpeechCapabilityScene scene;
        // A stored 0 must count as off: the current line is still the last one, with no debug line
        // after it.
        scene.harness.settings.seed(u"appleSpeechDebugSimulateSupportedProbes"_s, 0);
        scene.make();
        runTask(scene.state->systemSpeech().refreshAppleSpeechCapability(true));
        const QStringList lines = scene.state->systemSpeech().appleSpeechCapabilityDiagnosticsLines();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.first(), historyReportLines({}, {}, {}).first());
        EXPECT_TRUE(lines.contains(u"en_US: installed"_s));
        EXPECT_EQ(lines.last(), u"current: backend_active=true reason=ready asset=installed locale=en_US "
                                u"can_transcribe=true background_reprobe=idle"_s);
    }
    {
        SCOPED_TRACE("another backend, a locale without a model, the debug setting on");
        SystemSpeechCapabilityScene scene;
        scene.harness.settings.seed(u"appleSpeechDebugSimulateSupportedProbes"_s, 2);
        scene.speech.system = {{u"de-DE"_s}, u"de_DE"_s, u"DE"_s};
        // Storing automatic keeps the English default out of the way, so the German system leads
        // to unsupportedLocale and no resolved locale.
        scene.harness.settings.seed(u"selectedLanguageCode_appleSpeechTranscriber"_s, u"auto"_s);
        scene.make(u"virevid"_s);
        runTask(scene.state->systemSpeech().refreshAppleSpeechCapability(false));
        const QStringList lines = scene.state->systemSpeech().appleSpeechCapabilityDiagnosticsLines();
        // Guards the index below, which reaches for the line before the last.
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines.at(lines.size() - 2),
                  u"current: backend_active=false reason=unsupportedLocale asset=unsupported locale=none "
                  u"can_transcribe=false background_reprobe=idle"_s);
        EXPECT_EQ(lines.last(), u"debug_simulate_supported_probes=2"_s);
    }
}

// Takes the lifecycle object through its three situations: no state yet, a state attached, and a
// state destroyed while a refresh is still waiting.
TEST(VirevidStateAppleSpeechCapability, theShellsRefreshRequestStartsTheStatesRefreshOnceAttached) {
    SystemSpeechCapabilityScene scene;
    scene.make();
    StateModelLifecycle lifecycle;
    lifecycle.refreshAppleSpeechCapability(true);
    EXPECT_TRUE(scene.log.contains(
        u"[ModelLifecycle] operation=refreshAppleSpeechCapability skipped reason=state_not_attached"_s));
    // The skipped request has not reached the state, which still shows the reason it started with.
    EXPECT_EQ(scene.state->systemSpeech().appleSpeechCapabilityStorage.reason, Reason::checking);

    lifecycle.attach(scene.state.get());
    lifecycle.refreshAppleSpeechCapability(true);
    // The request hands back no task to wait for, so the test polls the state until the refresh
    // has taken effect.
    ASSERT_TRUE(spinUntil([&] { return scene.state->canTranscribe(); }));
    EXPECT_TRUE(scene.state->systemSpeech().appleSpeechCapabilityStorage.isReady());
    EXPECT_EQ(scene.speech.analyzers.analyzers.size(), 1u);

    // A refresh left waiting when the state goes ends without it.
    scene.locales.hold = true;
    lifecycle.refreshAppleSpeechCapability(true);
    ASSERT_EQ(scene.locales.held.size(), 1u);
    // Destroys the state while its refresh is suspended at the locale question. Releasing the
    // question and running the posted work then lets the refresh continue, which must not touch
    // the state that is gone.
    scene.state.reset();
    scene.locales.releaseAll();
    runPostedWork();
    lifecycle.refreshAppleSpeechCapability(true);
    // One line comes from the request before attaching and one from the request after the state
    // was destroyed. The two made while it was attached add none, so the lifecycle has noticed by
    // itself that the state is gone.
    EXPECT_EQ(scene.log.count(
                  u"[ModelLifecycle] operation=refreshAppleSpeechCapability skipped reason=state_not_attached"_s),
              2);
}
