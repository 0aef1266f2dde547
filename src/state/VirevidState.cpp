/*
 * Builds the app-wide state, announces changes of its published fields and reads and writes the
 * stored settings. The constructor creates the slices, fills the settings mirrors and then either
 * leaves start-up for later or runs it in full. A published setter usually goes through
 * assignPublished, which compares, stores and emits in the caller's stack, so a direct observer
 * runs before the setter returns. Plain stored settings have no field and go to the SettingsStore
 * at each access. The destructor starts the stop of the recorders that exist and does not wait for
 * it.
 */
#include "state/VirevidState.h"

#include "state/KeyboardShortcutManager.h"
#include "state/ProgressTicker.h"
#include "state/VirevidStateSettings.h"
#include "state/dispatch/DispatchState.h"
#include "state/engines/EngineRunsState.h"
#include "state/import/MediaImportState.h"
#include "state/languages/LanguagesState.h"
#include "state/loginitem/LoginItemState.h"
#include "state/library/LibraryState.h"
#include "state/meeting/MeetingState.h"
#include "state/models/ModelsState.h"
#include "state/recording/RecordingState.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/textservices/TextServicesState.h"
#include "state/voicetyping/VoiceTypingState.h"
#include "audio/IdleSystemSleepHold.h"
#include "audio/capture/AudioRecorderDelegate.h"
#include "audio/playback/AudioPlayer.h"
#include "audio/capture/RecorderControl.h"
#include "audio/recorder/AUHALRecorderControl.h"
#include "core/Log.h"
#include "library/record/Message.h"
#include "models/ModelInstallQueries.h"
#include "platform/settings/SettingsStore.h"
#include "state/statusbar/StatusBarControl.h"
#include "voicetyping/VoiceTypingControl.h"

#include <QMetaObject>

using namespace Qt::Literals::StringLiterals;

namespace Settings = VirevidStateSettings;

// The gates are bound from the parameter, because m_services is declared after them and does not
// exist yet at that point. The slices are then built in declaration order and receive a state that
// is still under construction: their constructors may keep the reference, but must not reach a
// slice or a field declared later, such as m_messages.
VirevidState::VirevidState(VirevidStateServices services, bool deferInitialization, QObject* parent)
    : QObject(parent), progressTicker(std::make_shared<ProgressTicker>()), transcriptionGate(services.transcriptionGate),
      modelSwitchGate(services.modelSwitchGate), m_services(services),
      m_library(std::make_unique<LibraryState>(*this, m_services)),
      m_recording(std::make_unique<RecordingState>(*this, m_services)),
      m_dispatch(std::make_unique<DispatchState>(*this, m_services)),
      m_models(std::make_unique<ModelsState>(*this, m_services)),
      m_engineRuns(std::make_unique<EngineRunsState>(*this, m_services)),
      m_systemSpeech(std::make_unique<SystemSpeechState>(*this, m_services)),
      m_mediaImport(std::make_unique<MediaImportState>(*this, m_services)),
      m_meetings(std::make_unique<MeetingState>(*this, m_services)),
      m_textServices(std::make_unique<TextServicesState>(*this, m_services)),
      m_languages(std::make_unique<LanguagesState>(*this, m_services)),
      m_voiceTyping(std::make_unique<VoiceTypingState>(*this, m_services)),
      m_loginItem(std::make_unique<LoginItemState>(m_services)) {
    // The objects of subsystems that exist are created here in the order the
    // constructor owes; the others stay null until their subsystem is built.
    m_keyboardShortcutManager = std::make_unique<KeyboardShortcutManager>(m_services.settings);
    // Set before readSettingsMirrors, which looks up the stored language code for this model.
    m_currentModel = m_services.models.currentVirevidModel();
    // The services outlive the state, so this handle owns nothing.
    completedTranscriptionPasteboard = std::shared_ptr<Pasteboard>(std::shared_ptr<void>(), &m_services.pasteboard);

    // Both readers assign the fields directly, so nothing is announced; they need the settings and
    // the languages slice, which exist by now.
    readSettingsMirrors();
    readStorageSettings();

    if (deferInitialization) {
        logLine(u"Deferring VirevidState initialization to improve app launch speed");
        setModelLoaded(false);
        setCanTranscribe(false);
        setMessages({});
        // Called separately because setMessages does not touch the caches; without it the counts
        // and visible ids would stay unbuilt until the next refresh.
        refreshMessageIndexCaches();
    } else {
        performFullInitialization();
    }
}

namespace {

// Nobody awaits these stops: the recorders outlive the state through the
// shared handles, and the capture recorder's delegate through its own.
QCoro::Task<> stopRecorderDetached(std::shared_ptr<RecorderControl> recorder,
                                   std::shared_ptr<AudioRecorderDelegate> delegate) {
    // An exception has no receiver here, since the destructor drops the task, so it ends in the
    // log.
    try {
        // The parameters are copies held in the coroutine frame, so the recorder stays alive while
        // the stop is suspended, even after the state and its slices are gone.
        QCoro::Task<> stopping = recorder->stopRecording();
        co_await std::move(stopping);
    } catch (...) {
        logLine(u"VirevidState: recorder stop at teardown failed"_s);
    }
    // Reached after a stop that worked and after one that threw: the delegate is kept until the
    // stop has ended either way.
    delegate.reset();
}

QCoro::Task<> stopAUHALRecorderDetached(std::shared_ptr<AUHALRecorderControl> recorder) {
    try {
        QCoro::Task<> stopping = recorder->stopRecording();
        co_await std::move(stopping);
    } catch (...) {
        logLine(u"VirevidState: AUHAL recorder stop at teardown failed"_s);
    }
}

} // namespace

// Observers are disconnected with the object; both recorders are stopped
// without keeping the state alive.
VirevidState::~VirevidState() {
    // The slices still exist in this body and are destroyed after it, so the handles have to be
    // copied into the coroutines now. QCoro starts a coroutine at the call, which means a stop has
    // begun before the members go. There may be one recorder, both or none.
    if (m_recording->recorder)
        stopRecorderDetached(m_recording->recorder, m_recording->recorderDelegate);
    if (m_recording->auhalRecorder)
        stopAUHALRecorderDetached(m_recording->auhalRecorder);
}

void VirevidState::readSettingsMirrors() {
    const SettingsStore& settings = m_services.settings;
    m_isSoundEffectsEnabled = Settings::soundEffectsEnabled.read(settings);
    // The stored text goes through the enum and back, so the mirror holds a text that
    // transcriptionModeRawText produces even when the key is absent or holds something unknown;
    // the stored text is not corrected here.
    m_transcriptionMode = transcriptionModeRawText(
        transcriptionModeFromStoredValue(settings.stringValue(Settings::transcriptionMode.name, QString())));
    m_autoCopyToClipboard = Settings::autoCopyToClipboard.read(settings);

    // An identifier that names no backend is looked up as Parakeet; the
    // stored identifier itself stays as it is.
    const ASRBackend backend =
        asrBackendFromRaw(Settings::activeASRBackend.read(settings)).value_or(ASRBackend::parakeet);
    // The language is looked up per backend and model, so the backend has to be resolved first. A
    // later change of either does not redo this lookup by itself.
    m_selectedLanguageCode = languages().storedLanguageCode(backend, m_currentModel);

    m_keyboardShortcutsEnabled = Settings::keyboardShortcutsEnabled.read(settings);
}

// Reads the clean-up settings and settles the period in the store. Three cases for the period: an
// absent key gets the default written, a known text such as "One Week" is written back unchanged,
// and anything else sets m_autoDeletePeriodUnread and leaves the store alone.
void VirevidState::readStorageSettings() {
    const SettingsStore& settings = m_services.settings;
    m_isAutoDeleteEnabled = Settings::autoDeleteEnabled.read(settings);
    // The only key the constructor writes: afterwards it holds a valid raw
    // value, unless it held one that cannot be read. Such a value is left as
    // it is, since taking the default would delete notes the user may have
    // meant to keep.
    const std::optional<QString> storedPeriod = settings.stringValue(Settings::autoDeletePeriod.name);
    // An empty storedPeriod alone would not tell an absent key from a value that cannot be read as
    // text; contains does. Without it, a first start would count as unreadable and the default
    // would not be written.
    if (settings.contains(Settings::autoDeletePeriod.name) &&
        !(storedPeriod && autoDeletePeriodFromRawValue(*storedPeriod))) {
        m_autoDeletePeriodUnread = true;
        logLine(u"VirevidState",
                u"stored autoDeletePeriod cannot be read; no automatic deletion until a period is chosen"_s);
    } else {
        setAutoDeletePeriod(autoDeletePeriod());
    }
    m_isDeleteOversizedFilesEnabled = Settings::deleteOversizedFilesEnabled.read(settings);
    // The fallback 0 lets one test cover an absent key and a value too small to be a limit: 0 and
    // -5 both give the default, 1 is kept. The store keeps what it held.
    const qint64 storedLimit = settings.intValue(Settings::maxAudioFileSizeMB.name, 0);
    m_maxAudioFileSizeMB = storedLimit < 1 ? Settings::maxAudioFileSizeMB.defaultValue : storedLimit;
}

void VirevidState::postToEventLoop(std::function<void()> work) {
    // With this as the context object Qt discards the call if the state is destroyed first, and
    // the queued connection keeps the work out of the caller's stack even on the GUI thread.
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

// --- Note list ---------------------------------------------------------------

void VirevidState::setMessages(QList<std::shared_ptr<Message>> messages) {
    // Lists are compared by pointer, in order. Passing the same notes again emits nothing even
    // when a note's contents have changed, and the index caches are not rebuilt here.
    assignPublished(m_messages, std::move(messages), &VirevidState::messagesChanged);
}

// --- Published properties ------------------------------------------------------

void VirevidState::setStatusBarController(std::unique_ptr<StatusBarControl> controller) {
    // Two live unique_ptrs do not own the same object, so in effect this catches null set over
    // null. Otherwise the assignment destroys the old controller before the signal, and pointers
    // taken earlier from statusBarController() are no longer valid.
    if (m_statusBarController == controller)
        return;
    m_statusBarController = std::move(controller);
    Q_EMIT statusBarControllerChanged();
}

void VirevidState::setPendingNavigation(std::optional<NavigationItem> item) {
    // Asking for the item that is already pending emits nothing; it has to be reset to nullopt
    // before the same request can be announced again.
    assignPublished(m_pendingNavigation, item, &VirevidState::pendingNavigationChanged);
}

void VirevidState::setPendingSettingsScrollTarget(std::optional<QString> target) {
    assignPublished(m_pendingSettingsScrollTarget, std::move(target), &VirevidState::pendingSettingsScrollTargetChanged);
}

void VirevidState::setRecording(bool value) {
    // The old value is taken before the assignment, so that setting false when no recording runs
    // does not stop the preview again. Observers connected directly run inside assignPublished,
    // before the preview is stopped.
    const bool wasRecording = m_isRecording;
    assignPublished(m_isRecording, value, &VirevidState::isRecordingChanged);
    // Read back: an observer of the change may have started a recording again.
    if (wasRecording && !m_isRecording)
        voiceTyping().stopVoiceTypingLivePreview(std::nullopt, u"recording_ended"_s);
}

void VirevidState::setRecordingPaused(bool value) {
    assignPublished(m_isRecordingPaused, value, &VirevidState::isRecordingPausedChanged);
}

void VirevidState::setRecordingPauseTransitionInProgress(bool value) {
    assignPublished(m_isRecordingPauseTransitionInProgress, value,
                    &VirevidState::isRecordingPauseTransitionInProgressChanged);
}

void VirevidState::setRecordingDeviceToast(std::optional<QString> text) {
    assignPublished(m_recordingDeviceToast, std::move(text), &VirevidState::recordingDeviceToastChanged);
}

void VirevidState::updateStatusText(const QString& text) {
    // Without a controller the text is dropped, not kept: one installed later does not get it from
    // here.
    if (StatusBarControl* status = statusBarController())
        status->updateStatusText(text);
}

void VirevidState::setHasRecordedAudio(bool value) {
    assignPublished(m_hasRecordedAudio, value, &VirevidState::hasRecordedAudioChanged);
}

void VirevidState::setAutoRecord(bool value) {
    assignPublished(m_autoRecord, value, &VirevidState::autoRecordChanged);
}

void VirevidState::setCurrentlyPlayingMessageID(std::optional<QUuid> id) {
    assignPublished(m_currentlyPlayingMessageID, id, &VirevidState::currentlyPlayingMessageIDChanged);
}

void VirevidState::setCanTranscribe(bool value) {
    assignPublished(m_canTranscribe, value, &VirevidState::canTranscribeChanged);
}

void VirevidState::setTranscribing(bool value) {
    assignPublished(m_isTranscribing, value, &VirevidState::isTranscribingChanged);
}

void VirevidState::setShowPercentage(bool value) {
    assignPublished(m_showPercentage, value, &VirevidState::showPercentageChanged);
}

void VirevidState::setCanCancelTranscription(bool value) {
    assignPublished(m_canCancelTranscription, value, &VirevidState::canCancelTranscriptionChanged);
}

void VirevidState::setSmoothedETA(std::optional<double> value) {
    assignPublished(m_smoothedETA, value, &VirevidState::smoothedETAChanged);
}

void VirevidState::setCurrentTranscribingMessage(std::shared_ptr<Message> message) {
    // Identity decides here too: another Message object for the same note counts as a change,
    // edits inside the current one do not. The state shares ownership until the field is replaced.
    assignPublished(m_currentTranscribingMessage, std::move(message), &VirevidState::currentTranscribingMessageChanged);
}

void VirevidState::setFinalTextReadyMessageID(std::optional<QUuid> id) {
    assignPublished(m_finalTextReadyMessageID, id, &VirevidState::finalTextReadyMessageIDChanged);
}

void VirevidState::setCompletedStreamingPreviewMessageID(std::optional<QUuid> id) {
    assignPublished(m_completedStreamingPreviewMessageID, id, &VirevidState::completedStreamingPreviewMessageIDChanged);
}

void VirevidState::setLastCopiedMessageId(std::optional<QUuid> id) {
    assignPublished(m_lastCopiedMessageId, id, &VirevidState::lastCopiedMessageIdChanged);
}

void VirevidState::setLastTranscribedText(const QString& text) {
    assignPublished(m_lastTranscribedText, text, &VirevidState::lastTranscribedTextChanged);
}

void VirevidState::setStreamingTranscription(bool value) {
    assignPublished(m_isStreamingTranscription, value, &VirevidState::isStreamingTranscriptionChanged);
}

void VirevidState::setStreamingMessageId(std::optional<QUuid> id) {
    assignPublished(m_streamingMessageId, id, &VirevidState::streamingMessageIdChanged);
}

void VirevidState::setStreamingAccumulatedText(const QString& text) {
    // The text given replaces the old one; it is not appended. Qt treats a null and an empty
    // string as equal, so clearing a preview that is already empty emits nothing.
    assignPublished(m_streamingAccumulatedText, text, &VirevidState::streamingAccumulatedTextChanged);
}

void VirevidState::setStreamingTimestampedText(const QString& text) {
    assignPublished(m_streamingTimestampedText, text, &VirevidState::streamingTimestampedTextChanged);
}

void VirevidState::setCurrentModel(VirevidModel model) {
    // Sets the field and tells the observers. The model is not loaded here, and this method leaves
    // the load flags and the language code as they are.
    assignPublished(m_currentModel, model, &VirevidState::currentModelChanged);
}

void VirevidState::setModelLoaded(bool value) {
    assignPublished(m_isModelLoaded, value, &VirevidState::isModelLoadedChanged);
}

// The load flags of the engines are independent fields: raising this one does not lower
// isModelLoaded or the others.
void VirevidState::setParakeetModelLoaded(bool value) {
    assignPublished(m_isParakeetModelLoaded, value, &VirevidState::isParakeetModelLoadedChanged);
}

void VirevidState::setSenseVoiceModelLoaded(bool value) {
    assignPublished(m_isSenseVoiceModelLoaded, value, &VirevidState::isSenseVoiceModelLoadedChanged);
}

void VirevidState::setQwen3ModelLoaded(bool value) {
    assignPublished(m_isQwen3ModelLoaded, value, &VirevidState::isQwen3ModelLoadedChanged);
}

void VirevidState::setShowModelMigrationDialog(bool value) {
    assignPublished(m_showModelMigrationDialog, value, &VirevidState::showModelMigrationDialogChanged);
}

void VirevidState::setShowQwenCrashRecoveryDialog(bool value) {
    assignPublished(m_showQwenCrashRecoveryDialog, value, &VirevidState::showQwenCrashRecoveryDialogChanged);
}

void VirevidState::setModelLoadError(std::optional<QString> error) {
    assignPublished(m_modelLoadError, std::move(error), &VirevidState::modelLoadErrorChanged);
}

void VirevidState::setRetryingModelLoad(bool value) {
    assignPublished(m_isRetryingModelLoad, value, &VirevidState::isRetryingModelLoadChanged);
}

void VirevidState::setVirevidModelNeedingRedownload(std::optional<VirevidModel> model) {
    assignPublished(m_virevidModelNeedingRedownload, model, &VirevidState::virevidModelNeedingRedownloadChanged);
}

void VirevidState::setRedownloadingVirevidModel(bool value) {
    assignPublished(m_isRedownloadingVirevidModel, value, &VirevidState::isRedownloadingVirevidModelChanged);
}

void VirevidState::setModelLoadTakingLong(bool value) {
    assignPublished(m_modelLoadTakingLong, value, &VirevidState::modelLoadTakingLongChanged);
}

void VirevidState::setModelLoadDiagnosticPhase(ModelLoadDiagnosticPhase phase) {
    assignPublished(m_modelLoadDiagnosticPhase, phase, &VirevidState::modelLoadDiagnosticPhaseChanged);
}

void VirevidState::setModelLoadDiskSpaceNotice(std::optional<ModelLoadDiskSpaceNotice> notice) {
    assignPublished(m_modelLoadDiskSpaceNotice, std::move(notice), &VirevidState::modelLoadDiskSpaceNoticeChanged);
}

void VirevidState::setSelectedLanguageCode(const QString& code) {
    assignPublished(m_selectedLanguageCode, code, &VirevidState::selectedLanguageCodeChanged);
}

void VirevidState::setAppleSpeechRestartSuggestedMessageIDs(QSet<QUuid> ids) {
    assignPublished(m_appleSpeechRestartSuggestedMessageIDs, std::move(ids),
                    &VirevidState::appleSpeechRestartSuggestedMessageIDsChanged);
}

void VirevidState::setAppleSpeechLanguageMappings(QHash<TranscriptionLanguage, QString> mappings) {
    assignPublished(m_appleSpeechLanguageMappings, std::move(mappings),
                    &VirevidState::appleSpeechLanguageMappingsChanged);
}

void VirevidState::setAppleSpeechDownloadProgress(std::optional<double> progress) {
    assignPublished(m_appleSpeechDownloadProgress, progress, &VirevidState::appleSpeechDownloadProgressChanged);
}

void VirevidState::setInstallingAppleSpeechAsset(bool value) {
    assignPublished(m_isInstallingAppleSpeechAsset, value, &VirevidState::isInstallingAppleSpeechAssetChanged);
}

void VirevidState::setAppleSpeechAssetErrorMessage(std::optional<QString> text) {
    assignPublished(m_appleSpeechAssetErrorMessage, std::move(text), &VirevidState::appleSpeechAssetErrorMessageChanged);
}

void VirevidState::setAppleSpeechCanReleaseReservations(bool value) {
    assignPublished(m_appleSpeechCanReleaseReservations, value, &VirevidState::appleSpeechCanReleaseReservationsChanged);
}

void VirevidState::setActiveVideoImportIDs(QSet<QUuid> ids) {
    assignPublished(m_activeVideoImportIDs, std::move(ids), &VirevidState::activeVideoImportIDsChanged);
    // Runs even when the set did not change, and reads both sets after the signal, so that a
    // change made by an observer counts. Audio and video imports share the one source: with the
    // last video gone but one audio import left, the condition is still true and the hold stays.
    m_services.idleSleepHold.setActive(!mediaImport().activeAudioImportIDs.isEmpty() || !m_activeVideoImportIDs.isEmpty(),
                                       IdleSystemSleepHold::Source::imports, this);
}

void VirevidState::setExtractionProgress(double value) {
    assignPublished(m_extractionProgress, value, &VirevidState::extractionProgressChanged);
}

void VirevidState::setTranslationConfiguration(QVariant configuration) {
    assignPublished(m_translationConfiguration, std::move(configuration), &VirevidState::translationConfigurationChanged);
}

void VirevidState::setPendingTranslationMessageId(std::optional<QUuid> id) {
    assignPublished(m_pendingTranslationMessageId, id, &VirevidState::pendingTranslationMessageIdChanged);
}

void VirevidState::setTranslating(bool value) {
    assignPublished(m_isTranslating, value, &VirevidState::isTranslatingChanged);
}

void VirevidState::setTranslationFailures(QHash<QUuid, TranslationFailureKind> failures) {
    assignPublished(m_translationFailures, std::move(failures), &VirevidState::translationFailuresChanged);
}

void VirevidState::setSoundEffectsEnabled(bool value) {
    // Updates the mirror without storing; a value set here alone is lost at the next start, when
    // readSettingsMirrors takes the stored one.
    assignPublished(m_isSoundEffectsEnabled, value, &VirevidState::isSoundEffectsEnabledChanged);
}

void VirevidState::setAutoCopyToClipboard(bool value) {
    assignPublished(m_autoCopyToClipboard, value, &VirevidState::autoCopyToClipboardChanged);
}

void VirevidState::setSpokenPunctuationEnabled(bool value) {
    assignPublished(m_isSpokenPunctuationEnabled, value, &VirevidState::isSpokenPunctuationEnabledChanged);
}

void VirevidState::setAutoDeleteEnabled(bool value) {
    assignPublished(m_isAutoDeleteEnabled, value, &VirevidState::isAutoDeleteEnabledChanged);
}

void VirevidState::setLastClearedStorage(double value) {
    assignPublished(m_lastClearedStorage, value, &VirevidState::lastClearedStorageChanged);
}

void VirevidState::setDeleteOversizedFilesEnabled(bool value) {
    assignPublished(m_isDeleteOversizedFilesEnabled, value, &VirevidState::isDeleteOversizedFilesEnabledChanged);
}

void VirevidState::setMaxAudioFileSizeMB(qint64 value) {
    assignPublished(m_maxAudioFileSizeMB, value, &VirevidState::maxAudioFileSizeMBChanged);
}

// --- Stored settings -----------------------------------------------------------

bool VirevidState::isModelFirstTimeLoad() const {
    return Settings::isModelFirstTimeLoad.read(m_services.settings);
}

void VirevidState::setModelFirstTimeLoad(bool value) {
    // No signal follows the write, unlike in setActiveBackend, setAiChatEnabled and the
    // translation setters; code that displays such a setting has to read it again.
    Settings::isModelFirstTimeLoad.write(m_services.settings, value);
}

bool VirevidState::hasCompletedModelSwapMigration() const {
    return Settings::hasCompletedModelSwapMigration.read(m_services.settings);
}

void VirevidState::setHasCompletedModelSwapMigration(bool value) {
    Settings::hasCompletedModelSwapMigration.write(m_services.settings, value);
}

bool VirevidState::useAUHALRecorder() const {
    return Settings::useAUHALRecorder.read(m_services.settings);
}

void VirevidState::setUseAUHALRecorder(bool value) {
    Settings::useAUHALRecorder.write(m_services.settings, value);
}

QString VirevidState::lastRecordingDeviceId() const {
    return Settings::lastRecordingDeviceId.read(m_services.settings);
}

void VirevidState::setLastRecordingDeviceId(const QString& value) {
    Settings::lastRecordingDeviceId.write(m_services.settings, value);
}

MaxRecordingDuration VirevidState::maxRecordingDuration() const {
    return maxRecordingDurationFromRaw(Settings::maxRecordingDuration.read(m_services.settings))
        .value_or(MaxRecordingDuration::unlimited);
}

void VirevidState::setMaxRecordingDuration(MaxRecordingDuration value) {
    Settings::maxRecordingDuration.write(m_services.settings, maxRecordingDurationRawText(value));
}

bool VirevidState::disableParakeetProgressStream() const {
    return Settings::disableParakeetProgressStream.read(m_services.settings);
}

void VirevidState::setDisableParakeetProgressStream(bool value) {
    Settings::disableParakeetProgressStream.write(m_services.settings, value);
}

QString VirevidState::activeBackend() const {
    return Settings::activeASRBackend.read(m_services.settings);
}

void VirevidState::setActiveBackend(const QString& rawIdentifier) {
    // Compared before the write, since afterwards the read would return the new value. Emitting
    // last means an observer that calls activeBackend() gets the new identifier. The same
    // identifier is written again but not announced, and no check is made that it names a backend.
    const bool changed = activeBackend() != rawIdentifier;
    Settings::activeASRBackend.write(m_services.settings, rawIdentifier);
    if (changed)
        Q_EMIT activeBackendChanged();
}

bool VirevidState::appleSpeechVolatileHUDPreviewEnabled() const {
    return Settings::appleSpeechVolatileHUDPreviewEnabled.read(m_services.settings);
}

void VirevidState::setAppleSpeechVolatileHUDPreviewEnabled(bool value) {
    Settings::appleSpeechVolatileHUDPreviewEnabled.write(m_services.settings, value);
}

bool VirevidState::useSourceFilenameForImportedFiles() const {
    return Settings::useSourceFilenameForImportedFiles.read(m_services.settings);
}

void VirevidState::setUseSourceFilenameForImportedFiles(bool value) {
    Settings::useSourceFilenameForImportedFiles.write(m_services.settings, value);
}

bool VirevidState::removeFillerWordsEnabled() const {
    return Settings::removeFillerWordsEnabled.read(m_services.settings);
}

void VirevidState::setRemoveFillerWordsEnabled(bool value) {
    Settings::removeFillerWordsEnabled.write(m_services.settings, value);
}

bool VirevidState::autoGenerateTitleEnabled() const {
    return Settings::autoGenerateTitleEnabled.read(m_services.settings);
}

void VirevidState::setAutoGenerateTitleEnabled(bool value) {
    Settings::autoGenerateTitleEnabled.write(m_services.settings, value);
}

bool VirevidState::aiChatEnabled() const {
    return Settings::aiChatEnabled.read(m_services.settings);
}

void VirevidState::setAiChatEnabled(bool value) {
    // Stored at every write, as before; only a change is announced.
    const bool changed = value != aiChatEnabled();
    Settings::aiChatEnabled.write(m_services.settings, value);
    if (changed)
        Q_EMIT aiChatEnabledChanged();
}

bool VirevidState::translationEnabled() const {
    return Settings::translationEnabled.read(m_services.settings);
}

void VirevidState::setTranslationEnabled(bool value) {
    if (value == translationEnabled())
        return;
    // Written first, so that resetTranslationState and the observers of the signal already read
    // the new switch. From on to off the order is write, reset, signal; from off to on the reset
    // is skipped.
    Settings::translationEnabled.write(m_services.settings, value);
    // Switched off: the running attempt ends at once and every remembered
    // failure goes.
    if (!value)
        textServices().resetTranslationState();
    Q_EMIT translationSettingsChanged();
}

QString VirevidState::translationTargetLanguage() const {
    return Settings::translationTargetLanguage.read(m_services.settings);
}

void VirevidState::setTranslationTargetLanguage(const QString& code) {
    if (code == translationTargetLanguage())
        return;
    // A new target leaves the translation state as it is: a running attempt and the remembered
    // failures are not reset here, as they are when translation is switched off.
    Settings::translationTargetLanguage.write(m_services.settings, code);
    Q_EMIT translationSettingsChanged();
}

VirevidState::AutoDeletePeriod VirevidState::autoDeletePeriod() const {
    // Has to come before the read. A stored "Two Weeks" is no raw value; without this test it
    // would fall through to value_or and count as one year, a period the user did not choose.
    if (m_autoDeletePeriodUnread)
        return AutoDeletePeriod::never;
    return autoDeletePeriodFromRawValue(Settings::autoDeletePeriod.read(m_services.settings))
        .value_or(AutoDeletePeriod::oneYear);
}

void VirevidState::setAutoDeletePeriod(AutoDeletePeriod period) {
    // The flag must fall together with the write that replaces the unreadable text; if it stayed
    // set, autoDeletePeriod() would go on returning never whatever was chosen. readStorageSettings
    // comes here too, with the flag already false. oneWeek is stored as "One Week".
    m_autoDeletePeriodUnread = false;
    Settings::autoDeletePeriod.write(m_services.settings, rawValue(period));
}
