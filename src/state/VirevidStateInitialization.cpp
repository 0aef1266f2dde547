/*
 * Brings the application state up in two stages, then keeps model switches and library reloads
 * running. completeInitialization runs the steps that need no message list and starts the load;
 * its callback enters completeInitializationAfterLoad, which settles the active backend, loads
 * that backend's model, starts the services and drains what was queued meanwhile. Two flags carry
 * the progress: one blocks a second start, the other decides whether openExternalFiles and
 * afterInitialization act at once or queue. Later signals come in through
 * handleModelSelectionChanged and handleLibraryMayHaveReappeared. Work posted to the event loop
 * holds a QPointer, because the state object may be gone when it runs.
 */
#include "state/VirevidState.h"

#include "api/LocalApiControl.h"
#include "state/VirevidStateSettings.h"
#include "state/StateLogTexts.h"
#include "state/StateUserTexts.h"
#include "core/Error.h"
#include "core/LocalizedText.h"
#include "core/Log.h"
#include "diagnostics/DiagnosticsHooks.h"
#include "library/LibraryLifecycle.h"
#include "library/storage/TranscriptStorage.h"
#include "meeting/MeetingControl.h"
#include "models/ModelInstallQueries.h"
#include "models/ModelSelectionNotifier.h"
#include "platform/os/OsFeatures.h"
#include "platform/settings/SettingsStore.h"
#include "recognition/applespeech/AppleSpeechSettings.h"
#include "recognition/ModelLifecycle.h"
#include "state/models/ModelsState.h"
#include "state/statusbar/StatusBarControl.h"
#include "voicetyping/VoiceTypingControl.h"
#include "state/library/LibraryState.h"
#include "state/meeting/MeetingState.h"
#include "state/textservices/TextServicesState.h"
#include "state/languages/LanguagesState.h"
#include "state/loginitem/LoginItemState.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QCoro/QCoroTask>

#include <algorithm>
#include <exception>
#include <sys/stat.h>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace Settings = VirevidStateSettings;

namespace {

const QString kStorageTag = u"Storage"_s;
// The identifier of the retired Qwen3-ASR 0.6B backend.
const QString kRetiredQwen3Backend = u"qwen3Asr"_s;

QString modelFileNotFoundText() {
    return kModelFileNotFoundText.text();
}

// Builds log text only. An invalid variant gives "none", an int holding 3 gives "int(3)", and a
// type with no string conversion gives its bare type name. A VirevidModel other than small is
// reported as largeTurbo.
QString describeNotificationObject(const QVariant& object) {
    if (!object.isValid())
        return u"none"_s;
    if (object.metaType() == QMetaType::fromType<VirevidModel>())
        return object.value<VirevidModel>() == VirevidModel::small ? u"small"_s : u"largeTurbo"_s;
    const QString typeName = QString::fromLatin1(object.typeName());
    // The two-argument arg replaces both markers in one pass, so a "%1" inside the value is
    // printed as it stands.
    if (object.canConvert<QString>())
        return u"%1(%2)"_s.arg(typeName, object.toString());
    return typeName;
}

// Exceptions must not escape a task nobody awaits.
QCoro::Task<> runModelChange(QPointer<VirevidState> self, ModelLifecycle* lifecycle, VirevidModel model) {
    try {
        QCoro::Task<> changing = lifecycle->changeModel(model);
        co_await std::move(changing);
    } catch (const std::exception& error) {
        logLine(kStateTag, u"changeModel failed: %1"_s.arg(QString::fromUtf8(error.what())));
    } catch (...) {
        logLine(kStateTag, u"changeModel failed"_s);
    }
    // Reached after success and after either catch, so a failed switch also gives back the count
    // that handleModelSelectionChanged added. The state object can be destroyed while the change
    // is awaited, hence the test here and not earlier. The floor keeps a count of 0 at 0 instead
    // of -1.
    if (self)
        self->models().pendingModelSwitchCount = std::max<qint64>(0, self->models().pendingModelSwitchCount - 1);
}

// A failing step is logged and the later steps still run: start-up has no
// way back and no retry.
template <typename Step>
void runStartupStep(QStringView name, Step&& step) {
    try {
        step();
    } catch (const Error& error) {
        logLine(u"Startup", u"step=%1 failed code=%2 detail=%3"_s.arg(name, error.code(), error.logDetail()));
    } catch (const std::exception&) {
        logLine(u"Startup", u"step=%1 failed"_s.arg(name));
    } catch (...) {
        logLine(u"Startup", u"step=%1 failed"_s.arg(name));
    }
}

} // namespace

// The in-progress flag stays set across the asynchronous load and is cleared only at the end of
// completeInitializationAfterLoad. A second call made while the list is still loading therefore
// returns at the guard instead of running the migrations again.
void VirevidState::completeInitialization() {
    if (m_isInitializationCompleted || m_isInitializationInProgress) {
        logLine(u"VirevidState initialization already completed or in progress, skipping");
        return;
    }
    m_isInitializationInProgress = true;
    logLine(u"Completing deferred VirevidState initialization");

    LibraryLifecycle& library = m_services.library;
    runStartupStep(u"migrateLegacyEditionDefaults", [&] { library.migrateLegacyEditionDefaults(); });
    runStartupStep(u"syncStoredPathWithBookmark", [&] { library.syncStoredPathWithBookmark(); });
    runStartupStep(u"verifyLoginItemAtLaunch", [&] { m_loginItem->verifyLoginItemAtLaunch(); });
    runStartupStep(u"registerObservers", [&] { registerObservers(); });
    runStartupStep(u"containerMigration", [&] { runContainerMigrationGate(); });
    runStartupStep(u"migrateLegacyStoredMessages", [&] { library.migrateLegacyStoredMessages(); });
    // The index is decoded off the GUI thread; the rest of the start-up
    // continues once the list is published, so every later step sees it.
    QPointer<VirevidState> self(this);
    // Shared on the heap because the callback can run after this function has returned. The
    // started flag is read only here, so a local is enough for it.
    const auto continued = std::make_shared<bool>(false);
    bool started = false;
    runStartupStep(u"reloadMessagesFromStorage", [&] {
        library.reloadMessagesFromStorage([self, continued] {
            *continued = true;
            if (self)
                self->completeInitializationAfterLoad();
        });
        // Reached only if the call returned normally. If the load calls back at once and then
        // throws, started stays false but continued is already true, and the test below does not
        // run the second stage twice.
        started = true;
    });
    // A load that failed before it started never calls back.
    if (!started && !*continued)
        completeInitializationAfterLoad();
}

// Second stage, entered from the load callback or directly when the load could not start. It must
// run once per start-up, since it creates the status bar controller and drains the queues.
void VirevidState::completeInitializationAfterLoad() {
    LibraryLifecycle& library = m_services.library;
    QPointer<VirevidState> self(this);

    // The guard sits inside the lambda because the work happens when the event loop runs it; a
    // runStartupStep around the posting would not catch what relinkLegacyAudio throws.
    postToEventLoop([self] {
        if (self)
            runStartupStep(u"relinkLegacyAudio", [&] { self->m_services.library.relinkLegacyAudio(); });
    });

    // This step and the next two may replace the active backend. They have to come before
    // loadActiveBackendModel, which reads the backend once and loads a model for it.
    runStartupStep(u"migrateAfterModelSwap", [&] {
        if (!hasCompletedModelSwapMigration()) {
            migrateAfterModelSwap();
            // Set only after the migration returned. If it throws, runStartupStep logs the
            // failure, the flag stays unset and the next launch tries again.
            setHasCompletedModelSwapMigration(true);
        }
    });
    runStartupStep(u"migrateRetiredQwen3Backend", [&] { migrateRetiredQwen3Backend(); });
    runStartupStep(u"qwen3CrashBreaker", [&] { applyQwen3CrashBreaker(); });
    runStartupStep(u"checkCrashReportsAtLaunch", [&] { m_services.diagnostics.checkCrashReportsAtLaunch(); });
    runStartupStep(u"loadActiveBackendModel", [&] { loadActiveBackendModel(); });

    runStartupStep(u"refreshAppleSpeechCapability", [&] {
        // An identifier that names no backend gives an empty optional, which also compares unequal
        // and passes this test. With Apple speech active the step is skipped, because
        // loadActiveBackendModel has already posted a refresh with true.
        if (asrBackendFromRaw(activeBackend()) != ASRBackend::appleSpeechTranscriber &&
            isAppleSpeechTranscriberPreviewEnabled(m_services.settings) &&
            m_services.osFeatures.systemSpeechAnalyzerAvailable()) {
            postToEventLoop([self] {
                if (self)
                    self->m_services.modelLifecycle.refreshAppleSpeechCapability(false);
            });
        }
    });

    runStartupStep(u"createStatusBarController",
                   [&] { createStatusBarController(u"Creating StatusBarController in completeInitialization"); });
    runStartupStep(u"configureLocalApi", [&] { configureLocalApi(); });
    logLine(u"VirevidState initialization completed");
    runStartupStep(u"startAutoDeleteSchedule", [&] { library.startAutoDeleteSchedule(); });
    runStartupStep(u"restoreVoiceTyping", [&] { restoreVoiceTyping(); });
    runStartupStep(u"startMeetings", [&] { startMeetings(); });
    // Must be set before the queues are drained: openExternalFiles tests this flag and would
    // otherwise put the same URLs back into the pending list.
    m_isInitializationCompleted = true;
    runStartupStep(u"printPersistenceSummary",
                   [&] { m_services.diagnostics.printPersistenceSummary(u"startup complete"_s); });
    runStartupStep(u"markStartupDone", [&] { meetings().meetingRecoveryNotice.markStartupDone(); });

    if (!pendingExternalOpenURLs.isEmpty()) {
        // The list is emptied before the call, so the replay works on its own copy and the URLs
        // are handed over once.
        const QList<QUrl> urls = std::exchange(pendingExternalOpenURLs, {});
        const ExternalImportEntry entry = pendingExternalOpenEntry.value_or(ExternalImportEntry::finder);
        pendingExternalOpenEntry.reset();
        runStartupStep(u"openExternalFiles", [&] { openExternalFiles(urls, entry); });
    }
    // Each queued action gets its own guard, so one that throws does not hold back the next. An
    // action that calls afterInitialization runs the new one on the spot, since the completed flag
    // is already set.
    for (std::function<void()>& action : std::exchange(pendingAfterInitialization, {}))
        runStartupStep(u"afterInitialization", action);
    // From here the completed flag alone turns away another completeInitialization call.
    m_isInitializationInProgress = false;
}

// The steps are called directly and not through runStartupStep, so an exception leaves the
// function and the steps after it do not run.
void VirevidState::performFullInitialization() {
    LibraryLifecycle& library = m_services.library;
    library.migrateLegacyEditionDefaults();
    library.syncStoredPathWithBookmark();
    registerObservers();

    QPointer<VirevidState> self(this);
    if (asrBackendFromRaw(activeBackend()) == ASRBackend::appleSpeechTranscriber) {
        postToEventLoop([self] {
            if (self)
                self->m_services.modelLifecycle.refreshAppleSpeechCapability(true);
        });
    } else {
        m_services.modelLifecycle.loadVirevidModel();
        if (isAppleSpeechTranscriberPreviewEnabled(m_services.settings) &&
            m_services.osFeatures.systemSpeechAnalyzerAvailable()) {
            postToEventLoop([self] {
                if (self)
                    self->m_services.modelLifecycle.refreshAppleSpeechCapability(false);
            });
        }
    }
    library.loadMessages(true);

    setTranscribing(false);
    setCanTranscribe(false);
    setShowPercentage(false);
    setCurrentTranscribingMessage(nullptr);

    createStatusBarController(u"Creating StatusBarController in performFullInitialization");
    configureLocalApi();
    library.startAutoDeleteSchedule();
}

// Both initialization paths call this. The flag makes a repeated call harmless; without it the
// connections would be made twice and one model selection would start two switches.
void VirevidState::registerObservers() {
    if (m_observersRegistered)
        return;
    connect(&ModelSelectionNotifier::shared(), &ModelSelectionNotifier::modelSelectionChanged, this,
            &VirevidState::handleModelSelectionChanged);
    logLine(kStateTag, u"Registered observer for modelSelectionChanged"_s);
    // An automatic reload put off by a recording or a transcription runs once
    // both have ended, for the reappearance it came for.
    const auto resumeWaitingLibraryReload = [this] {
        // An empty optional means that no reload is waiting. The value inside is the
        // otherApplication argument of the check that was put off, so the test below asks whether
        // there is a value and lets a stored false through.
        const std::optional<bool> otherApplication = this->library().libraryReloadWaitingForIdle;
        if (!otherApplication || this->library().notesBeingWritten())
            return;
        // Cleared before posting, so that another of the connected signals firing in the meantime
        // does not post a second check. If writing has begun again by then, runLibraryReloadCheck
        // stores the value anew.
        this->library().libraryReloadWaitingForIdle.reset();
        QPointer<VirevidState> self(this);
        // resetRetry is false here because a volume mount already cleared the retry state in the
        // check that was put off, before that check began to wait.
        postToEventLoop([self, other = *otherApplication] {
            if (self)
                self->runLibraryReloadCheck(false, other);
        });
    };
    // None of these signals alone proves that the library is idle: a recording may end while a
    // transcription goes on. The lambda therefore asks notesBeingWritten each time, and the last
    // one to end lets the reload through.
    connect(this, &VirevidState::isRecordingChanged, this, resumeWaitingLibraryReload);
    connect(this, &VirevidState::recordingStopFinished, this, resumeWaitingLibraryReload);
    connect(this, &VirevidState::isTranscribingChanged, this, resumeWaitingLibraryReload);
    connect(this, &VirevidState::currentTranscribingMessageChanged, this, resumeWaitingLibraryReload);
    // Volume mounts and activations arrive through handleLibraryMayHaveReappeared
    // from the shell; they count from here on.
    m_observersRegistered = true;
}

// Runs before the message load of completeInitialization. The setting forces the migration branch
// even when needsLegacyContainerMigration answers false.
void VirevidState::runContainerMigrationGate() {
    LibraryLifecycle& library = m_services.library;
    if (library.needsLegacyContainerMigration() ||
        Settings::persistenceOptimizationsDisabled.read(m_services.settings)) {
        library.loadMessages(false);
        library.migrateFromLegacyContainerIfNeeded();
    } else {
        library.recordContainerMigrationNotNeeded();
    }
}

// SenseVoice is taken only if it is installed; Parakeet is the fallback without a check of its
// files. loadActiveBackendModel, which runs later, deals with files that are missing.
void VirevidState::migrateRetiredQwen3Backend() {
    if (activeBackend() != kRetiredQwen3Backend)
        return;
    const ASRBackend replacement =
        m_services.models.senseVoiceModelInstalled() ? ASRBackend::senseVoice : ASRBackend::parakeet;
    // Despite its name this call also makes the replacement the active backend, which is why the
    // log line below prints the new identifier. With no preferred language given, the remembered
    // one is tried.
    languages().restoreLanguageForBackend(replacement, std::nullopt);
    logLine(kStateTag, u"Migrated from Qwen3-ASR 0.6B to %1"_s.arg(activeBackend()));
}

// Trips on a fail count of 1 or more, and only while the 1.7B backend is the active one. It runs
// before loadActiveBackendModel, so the model that failed is not loaded again in this start-up.
void VirevidState::applyQwen3CrashBreaker() {
    if (asrBackendFromRaw(activeBackend()) != ASRBackend::qwen3Asr17BMLX8Bit ||
        Settings::qwenMLXFailCount.read(m_services.settings) <= 0)
        return;
    const ModelInstallQueries& models = m_services.models;
    // Parakeet comes first, then SenseVoice. Virevid remains when neither is installed, without a
    // check of its own file; loadActiveBackendModel makes that check.
    ASRBackend safe = ASRBackend::virevid;
    if (models.parakeetModelFilesExist())
        safe = ASRBackend::parakeet;
    else if (models.senseVoiceModelInstalled())
        safe = ASRBackend::senseVoice;
    languages().restoreLanguageForBackend(safe, std::nullopt);
    setShowQwenCrashRecoveryDialog(true);
    // The counter stays: the model store decides when a run has healed.
    logLine(kStateTag, u"Qwen3-ASR 1.7B crash breaker tripped — restored safe backend %1"_s.arg(activeBackend()));
}

// Each branch that can serve the backend returns. A backend whose model is missing falls through
// to the Virevid checks at the end. Example: the 1.7B backend is active but not verified, and the
// current Virevid file exists, so Virevid becomes the active backend and is loaded.
void VirevidState::loadActiveBackendModel() {
    const ModelInstallQueries& models = m_services.models;
    ModelLifecycle& lifecycle = m_services.modelLifecycle;
    const std::optional<ASRBackend> backend = asrBackendFromRaw(activeBackend());

    if (backend == ASRBackend::appleSpeechTranscriber) {
        QPointer<VirevidState> self(this);
        // Read now and captured by value, so the posted call uses the setting as it was at this
        // point.
        const bool useAUHAL = useAUHALRecorder();
        postToEventLoop([self, useAUHAL] {
            if (self)
                self->m_services.modelLifecycle.prewarmRecorder(useAUHAL);
        });
        postToEventLoop([self] {
            if (self)
                self->m_services.modelLifecycle.refreshAppleSpeechCapability(true);
        });
        return;
    }
    if (backend == ASRBackend::qwen3Asr17BMLX8Bit && models.qwen3ModelVerified()) {
        // The language is reset only when it lies outside the backend's set; a fitting choice of
        // the user survives the launch. The SenseVoice branch below follows the same rule.
        if (!isInQwen3LanguageSet(languages().selectedLanguage()))
            languages().selectLanguage(TranscriptionLanguage::automatic);
        lifecycle.loadQwen3ASRModel(false);
        return;
    }
    if (backend == ASRBackend::senseVoice && models.senseVoiceModelInstalled()) {
        if (!isInSenseVoiceLanguageSet(languages().selectedLanguage()))
            languages().selectLanguage(TranscriptionLanguage::automatic);
        lifecycle.loadSenseVoiceModel();
        return;
    }
    // An unknown identifier counts as Parakeet, in line with backendOrParakeet, which
    // selectLanguage uses to find the backend.
    if ((!backend || backend == ASRBackend::parakeet) && models.parakeetModelFilesExist()) {
        // Unlike the two branches above, this one asks for automatic whatever language was
        // selected before.
        languages().selectLanguage(TranscriptionLanguage::automatic);
        lifecycle.loadParakeetModel(false);
        return;
    }
    // Looks only at the current model; another installed Virevid size does not count here.
    const bool virevidFileExists = models.virevidModelFileExists(m_currentModel);
    // Also reached by an unknown identifier when the Parakeet files are missing.
    if (backend != ASRBackend::virevid) {
        // A backend whose model is missing falls back to a usable Virevid model.
        if (virevidFileExists) {
            languages().restoreLanguageForBackend(ASRBackend::virevid, std::nullopt);
            lifecycle.loadVirevidModel();
        } else {
            setModelLoadError(modelFileNotFoundText());
        }
        return;
    }
    if (virevidFileExists) {
        lifecycle.loadVirevidModel();
    } else if (models.parakeetModelFilesExist()) {
        // Switches the active backend as well as the language, so the next launch can take the
        // Parakeet branch directly. It clears the model error too, and so has to come before the
        // load, which may report a new one.
        languages().restoreLanguageForBackend(ASRBackend::parakeet, std::nullopt);
        lifecycle.loadParakeetModel(false);
    } else {
        // The download is offered beside the notice, where the user reads it.
        setVirevidModelNeedingRedownload(m_currentModel);
        setModelLoadError(modelFileNotFoundText());
    }
}

void VirevidState::createStatusBarController(QStringView line) {
    logLine(line);
    setStatusBarController(m_services.statusBar.create());
}

void VirevidState::configureLocalApi() {
    // The server itself starts only when "localAPIEnabled" is on.
    m_services.localApi.configure();
}

void VirevidState::restoreVoiceTyping() {
    if (!Settings::fnKeyDictationEnabled.read(m_services.settings))
        return;
    logLine(u"Restoring Fn key dictation setting (was enabled)");
    Settings::fnKeyDictationEnabled.write(m_services.settings, true);
    // The handlers go in before the monitor starts, so they are in place for its first event.
    this->voiceTyping().installFnKeyHandlers();
    VoiceTypingControl& voiceTyping = m_services.voiceTyping;
    voiceTyping.startFnKeyMonitor();
    voiceTyping.repairStaleAccessibilityGrantIfNeeded();
}

void VirevidState::startMeetings() {
    MeetingControl& meetings = m_services.meetings;
    if (m_services.osFeatures.meetingCaptureAvailable()) {
        meetings.configure();
        meetings.startDetection();
    } else {
        meetings.logSystemRequirementNote();
    }
}

// Runs until it has once finished without an exception. A compatible language leads to Parakeet;
// an incompatible one keeps Virevid if either size is downloaded, and otherwise gets Parakeet with
// a dialog. Example: incompatible, small=false, large=true ends on Virevid.
void VirevidState::migrateAfterModelSwap() {
    const bool hadBackend = m_services.settings.contains(Settings::activeASRBackend.name);
    // The language source is a callable that may be unset. The list is then empty, no system
    // language is found, and the user counts as compatible.
    const QStringList preferred = textServices().translationPreferredLanguages ? textServices().translationPreferredLanguages() : QStringList();
    const std::optional<TranscriptionLanguage> systemLanguage =
        preferred.isEmpty() ? std::nullopt : transcriptionLanguageFromSystemPreferredLanguage(preferred.first());
    const bool compatible = !systemLanguage || *systemLanguage == TranscriptionLanguage::automatic ||
                            isInParakeetLanguageSet(*systemLanguage);
    const bool small = m_services.models.virevidModelDownloaded(VirevidModel::small);
    const bool large = m_services.models.virevidModelDownloaded(VirevidModel::largeTurbo);
    logLine(kStateTag, u"Model swap migration: hadBackend=%1, compatible=%2, small=%3, large=%4"_s.arg(
                           boolText(hadBackend), boolText(compatible), boolText(small), boolText(large)));
    // With no stored backend there is no earlier choice to move, so nothing changes. The caller
    // still records the migration as done.
    if (!hadBackend)
        return;
    if (compatible) {
        languages().restoreLanguageForBackend(ASRBackend::parakeet, std::nullopt);
        logLine(kStateTag, u"Migration: auto-switching compatible user to Parakeet"_s);
    } else if (small || large) {
        languages().restoreLanguageForBackend(ASRBackend::virevid, std::nullopt);
        logLine(kStateTag, u"Migration: keeping incompatible user on Virevid (model available)"_s);
    } else {
        languages().restoreLanguageForBackend(ASRBackend::parakeet, std::nullopt);
        setShowModelMigrationDialog(true);
        logLine(kStateTag, u"Migration: incompatible user with no Virevid model → Parakeet + dialog"_s);
    }
}

// Calls made before start-up has finished are collected and replayed as one import by
// completeInitializationAfterLoad.
void VirevidState::openExternalFiles(const QList<QUrl>& urls, ExternalImportEntry entry) {
    if (urls.isEmpty())
        return;
    if (!m_isInitializationCompleted) {
        pendingExternalOpenURLs.append(urls);
        // The first entry wins for the whole batch: two files from one entry and then one from
        // another are imported as three files under the first.
        if (!pendingExternalOpenEntry)
            pendingExternalOpenEntry = entry;
        logLine(kStateTag, u"Stashed %1 externally opened file(s) until init completes"_s.arg(urls.size()));
        return;
    }
    if (openWindowByID)
        openWindowByID(u"main"_s);
    QPointer<VirevidState> self(this);
    // The list and the entry are captured by value, since the references of the caller may be gone
    // when the lambda runs.
    postToEventLoop([self, urls, entry] {
        if (self)
            self->m_services.imports.importFiles(urls, entry);
    });
}

// Once start-up is complete the action runs inside this call and its exceptions reach the caller.
// A queued action runs later under runStartupStep, which catches and logs them.
void VirevidState::afterInitialization(std::function<void()> action) {
    if (m_isInitializationCompleted) {
        action();
        return;
    }
    pendingAfterInitialization.push_back(std::move(action));
}

void VirevidState::handleModelSelectionChanged(const QVariant& object) {
    logLine(kStateTag, u"Received model selection notification"_s);
    logLine(kStateTag, u"Notification object: %1"_s.arg(describeNotificationObject(object)));
    // The type must match exactly; a string "small" is refused, although it could be read as a
    // model name.
    if (object.metaType() != QMetaType::fromType<VirevidModel>()) {
        logLine(kStateTag, u"Failed to cast notification object to VirevidModel"_s);
        return;
    }
    const VirevidModel model = object.value<VirevidModel>();
    logLine(kStateTag, u"Will change to model: %1"_s.arg(ModelsState::virevidModelDisplayName(model)));
    // Raised before posting, so the pending switch is visible at once. runModelChange lowers it
    // when the change has ended, whether it succeeded or not.
    ++models().pendingModelSwitchCount;
    QPointer<VirevidState> self(this);
    ModelLifecycle* lifecycle = &m_services.modelLifecycle;
    postToEventLoop([self, lifecycle, model] { runModelChange(self, lifecycle, model); });
}

// Turns a reappearance into the two flags of the check. Activation of another application matters
// only while the Documents permission blocks the library; only a volume mount renews the retry
// allowance.
void VirevidState::handleLibraryMayHaveReappeared(LibraryReappearance reappearance) {
    if (!m_observersRegistered)
        return;
    const bool otherApplication = reappearance == LibraryReappearance::otherApplicationActivated;
    if (otherApplication && !m_services.library.libraryBlockedByDocumentsPermission())
        return;
    const bool resetRetry = reappearance == LibraryReappearance::volumeMounted;
    QPointer<VirevidState> self(this);
    postToEventLoop([self, resetRetry, otherApplication] {
        if (self)
            self->runLibraryReloadCheck(resetRetry, otherApplication);
    });
}

// The local name library hides the member function of that name. The local is the lifecycle
// service, while this->library() reaches the state object that holds the retry and waiting fields.
void VirevidState::runLibraryReloadCheck(bool resetRetry, bool otherApplication) {
    LibraryLifecycle& library = m_services.library;
    // Done ahead of the early returns, so a mount renews the allowance even when the reload itself
    // has to wait.
    if (resetRetry)
        this->library().libraryAutoReloadRetry = {};
    if (!library.requiresIndexReloadAfterUnavailableLoad())
        return;
    // Returns without touching the retry state: an attempt that could not find the index yet does
    // not use up the one activation retry.
    if (library.isLibraryFolderUnreachable() || !indexFileStatusReadable())
        return;
    if (this->library().notesBeingWritten()) {
        if (!this->library().libraryReloadWaitingForIdle)
            logLine(kStorageTag, u"library reachable again — the reload waits until the recording and the "
                                 u"transcription have ended"_s);
        // Set on each call, while the message above is logged only for the first. A later
        // reappearance therefore replaces the stored value of an earlier one.
        this->library().libraryReloadWaitingForIdle = otherApplication;
        return;
    }
    // Example: a reload after a mount fails and sets waitsForMount. The next activation of this
    // application marks the retry as used and reloads; if that fails too, further activations
    // return here until a mount clears both fields.
    if (this->library().libraryAutoReloadRetry.waitsForMount) {
        if (otherApplication || this->library().libraryAutoReloadRetry.activationRetryUsed)
            return;
        this->library().libraryAutoReloadRetry.activationRetryUsed = true;
        logLine(kStorageTag, u"retrying the failed library reload once on app activation"_s);
    }
    logLine(kStorageTag, u"library reachable again after an unavailable load — reloading messages"_s);
    QPointer<VirevidState> self(this);
    library.reloadMessagesFromStorage([self] {
        if (self)
            self->finishLibraryReloadCheck();
    });
}

// The load reports no result of its own; success is read from the lifecycle no longer asking for a
// reload. On failure activationRetryUsed is left as it is, because it tells whether the single
// retry is still to come.
void VirevidState::finishLibraryReloadCheck() {
    LibraryLifecycle& library = m_services.library;
    if (!library.requiresIndexReloadAfterUnavailableLoad()) {
        this->library().libraryAutoReloadRetry = {};
        return;
    }
    this->library().libraryAutoReloadRetry.waitsForMount = true;
    if (this->library().libraryAutoReloadRetry.activationRetryUsed)
        logLine(kStorageTag, u"automatic reload did not load the index — waiting for the next volume mount"_s);
    else
        logLine(kStorageTag, u"automatic reload did not load the index — one retry on the next app activation, "
                             u"then the next volume mount"_s);
}

// The status call fails for a missing file as for any other error.
bool VirevidState::indexFileStatusReadable() const {
    const std::optional<QString> base = m_services.library.baseDirectoryPath();
    if (!base)
        return false;
    // The encoded path is kept in a named variable so that the pointer given to stat stays valid
    // during the call.
    const QByteArray path = QFile::encodeName(QDir(*base).filePath(QStringView(TranscriptStorage::messagesFileName).toString()));
    struct stat status {};
    return ::stat(path.constData(), &status) == 0;
}
