#pragma once

#include "state/ManagedAudioStorageCategory.h"
#include "state/MaxRecordingDuration.h"
#include "state/MessageBubbleObservedState.h"
#include "state/MessageFilterOption.h"
#include "state/VirevidStateRecords.h"
#include "state/VirevidStateServices.h"
#include "core/Clock.h"
#include "import/ExternalImports.h"
#include "models/VirevidModel.h"
#include "recognition/applespeech/AppleSpeechCapabilitySnapshot.h"
#include "recognition/applespeech/AppleSpeechTransientAssetPolicy.h"
#include "recognition/catalog/ASRBackend.h"
#include "text/TranscriptionLanguage.h"
#include "recognition/catalog/TranscriptionMode.h"
#include "recognition/dispatch/TranscriptionGateOperation.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariant>
#include <QCoro/QCoroFwd>

#include <functional>
#include <vector>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

class DiarizationActivity;
class DispatchState;
class EngineRunsState;
class KeyboardShortcutManager;
class LanguagesState;
class LibraryState;
class LoginItemState;
class MediaImportState;
class MeetingState;
class Message;
class ModelsState;
class ParakeetContext;
class Pasteboard;
enum class TranscriptExportFormat;
class ProgressTicker;
class Qwen3ASR17BContext;
class RecordingState;
class SenseVoiceContext;
class StatusBarControl;
class SystemSpeechState;
class TaskHandle;
class TextServicesState;
class TranscriptionBackendWatchdog;
class TranscriptionOperationGate;
class Updater;
class VirevidContext;
class VoiceTypingState;

// The one app-wide state object: stored state, settings mirrors and the
// deferred start-up. GUI thread only. Design notes: docs/design/state.md.
//
// Kinds of member: a published property has a getter, a setter that notifies
// only on a real change and a `<name>Changed` signal; a stored setting reads
// its key on every access and writes it at once; plain and constant members
// are public fields that the subsystems' components work on directly. Objects
// of subsystems that do not exist yet are held as null pointers.
class VirevidState final : public QObject {
    Q_OBJECT

    Q_PROPERTY(bool isRecording READ isRecording WRITE setRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(bool isRecordingPaused READ isRecordingPaused NOTIFY isRecordingPausedChanged)
    Q_PROPERTY(bool isRecordingPauseTransitionInProgress READ isRecordingPauseTransitionInProgress NOTIFY
                   isRecordingPauseTransitionInProgressChanged)
    Q_PROPERTY(bool hasRecordedAudio READ hasRecordedAudio NOTIFY hasRecordedAudioChanged)
    Q_PROPERTY(bool autoRecord READ autoRecord WRITE setAutoRecord NOTIFY autoRecordChanged)
    Q_PROPERTY(bool canTranscribe READ canTranscribe NOTIFY canTranscribeChanged)
    Q_PROPERTY(bool isTranscribing READ isTranscribing NOTIFY isTranscribingChanged)
    Q_PROPERTY(bool showPercentage READ showPercentage NOTIFY showPercentageChanged)
    Q_PROPERTY(bool canCancelTranscription READ canCancelTranscription NOTIFY canCancelTranscriptionChanged)
    Q_PROPERTY(QString lastTranscribedText READ lastTranscribedText NOTIFY lastTranscribedTextChanged)
    Q_PROPERTY(bool isStreamingTranscription READ isStreamingTranscription NOTIFY isStreamingTranscriptionChanged)
    Q_PROPERTY(QString streamingAccumulatedText READ streamingAccumulatedText NOTIFY streamingAccumulatedTextChanged)
    Q_PROPERTY(QString streamingTimestampedText READ streamingTimestampedText NOTIFY streamingTimestampedTextChanged)
    Q_PROPERTY(bool isModelLoaded READ isModelLoaded NOTIFY isModelLoadedChanged)
    Q_PROPERTY(bool isParakeetModelLoaded READ isParakeetModelLoaded NOTIFY isParakeetModelLoadedChanged)
    Q_PROPERTY(bool isSenseVoiceModelLoaded READ isSenseVoiceModelLoaded NOTIFY isSenseVoiceModelLoadedChanged)
    Q_PROPERTY(bool isQwen3ModelLoaded READ isQwen3ModelLoaded NOTIFY isQwen3ModelLoadedChanged)
    Q_PROPERTY(bool showModelMigrationDialog READ showModelMigrationDialog WRITE setShowModelMigrationDialog NOTIFY
                   showModelMigrationDialogChanged)
    Q_PROPERTY(bool showQwenCrashRecoveryDialog READ showQwenCrashRecoveryDialog WRITE setShowQwenCrashRecoveryDialog
                   NOTIFY showQwenCrashRecoveryDialogChanged)
    Q_PROPERTY(bool isRetryingModelLoad READ isRetryingModelLoad NOTIFY isRetryingModelLoadChanged)
    Q_PROPERTY(bool isRedownloadingVirevidModel READ isRedownloadingVirevidModel NOTIFY
                   isRedownloadingVirevidModelChanged)
    Q_PROPERTY(bool modelLoadTakingLong READ modelLoadTakingLong NOTIFY modelLoadTakingLongChanged)
    Q_PROPERTY(QString selectedLanguageCode READ selectedLanguageCode NOTIFY selectedLanguageCodeChanged)
    Q_PROPERTY(bool isInstallingAppleSpeechAsset READ isInstallingAppleSpeechAsset NOTIFY
                   isInstallingAppleSpeechAssetChanged)
    Q_PROPERTY(bool appleSpeechCanReleaseReservations READ appleSpeechCanReleaseReservations NOTIFY
                   appleSpeechCanReleaseReservationsChanged)
    Q_PROPERTY(double extractionProgress READ extractionProgress NOTIFY extractionProgressChanged)
    Q_PROPERTY(bool isTranslating READ isTranslating NOTIFY isTranslatingChanged)
    Q_PROPERTY(bool isSoundEffectsEnabled READ isSoundEffectsEnabled WRITE setSoundEffectsEnabled NOTIFY
                   isSoundEffectsEnabledChanged)
    Q_PROPERTY(QString transcriptionModeRawValue READ transcriptionModeRawValue NOTIFY transcriptionModeChanged)
    Q_PROPERTY(bool autoCopyToClipboard READ autoCopyToClipboard WRITE setAutoCopyToClipboard NOTIFY
                   autoCopyToClipboardChanged)
    Q_PROPERTY(bool keyboardShortcutsEnabled READ keyboardShortcutsEnabled WRITE setKeyboardShortcutsEnabled NOTIFY
                   keyboardShortcutsEnabledChanged)
    Q_PROPERTY(bool isSpokenPunctuationEnabled READ isSpokenPunctuationEnabled WRITE setSpokenPunctuationEnabled NOTIFY
                   isSpokenPunctuationEnabledChanged)
    Q_PROPERTY(bool isAutoDeleteEnabled READ isAutoDeleteEnabled WRITE setAutoDeleteEnabled NOTIFY
                   isAutoDeleteEnabledChanged)
    Q_PROPERTY(double lastClearedStorage READ lastClearedStorage NOTIFY lastClearedStorageChanged)
    Q_PROPERTY(bool isDeleteOversizedFilesEnabled READ isDeleteOversizedFilesEnabled WRITE
                   setDeleteOversizedFilesEnabled NOTIFY isDeleteOversizedFilesEnabledChanged)
    Q_PROPERTY(qint64 maxAudioFileSizeMB READ maxAudioFileSizeMB WRITE setMaxAudioFileSizeMB NOTIFY
                   maxAudioFileSizeMBChanged)

public:
    // Retention period of the automatic deletion.
    enum class AutoDeletePeriod { never, oneWeek, oneMonth, threeMonths, sixMonths, oneYear };
    // "Never", "One Week", "One Month", "Three Months", "Six Months", "One Year".
    static QString rawValue(AutoDeletePeriod period);
    // Exact, case-sensitive raw values only.
    static std::optional<AutoDeletePeriod> autoDeletePeriodFromRawValue(QStringView raw);

    // What made the library possibly reachable again. The caller classifies:
    // an activation of another application is only passed as
    // otherApplicationActivated, never for this process.
    enum class LibraryReappearance { volumeMounted, applicationBecameActive, otherApplicationActivated };

    VirevidState(VirevidStateServices services, bool deferInitialization, QObject* parent = nullptr);
    ~VirevidState() override;

    // --- Slices ------------------------------------------------------------------
    // Each subsystem's members and operations; they live as long as the state.
    LibraryState& library() { return *m_library; }
    const LibraryState& library() const { return *m_library; }
    RecordingState& recording() { return *m_recording; }
    const RecordingState& recording() const { return *m_recording; }
    DispatchState& dispatch() { return *m_dispatch; }
    const DispatchState& dispatch() const { return *m_dispatch; }
    ModelsState& models() { return *m_models; }
    const ModelsState& models() const { return *m_models; }
    EngineRunsState& engineRuns() { return *m_engineRuns; }
    const EngineRunsState& engineRuns() const { return *m_engineRuns; }
    SystemSpeechState& systemSpeech() { return *m_systemSpeech; }
    const SystemSpeechState& systemSpeech() const { return *m_systemSpeech; }
    MediaImportState& mediaImport() { return *m_mediaImport; }
    const MediaImportState& mediaImport() const { return *m_mediaImport; }
    MeetingState& meetings() { return *m_meetings; }
    const MeetingState& meetings() const { return *m_meetings; }
    TextServicesState& textServices() { return *m_textServices; }
    const TextServicesState& textServices() const { return *m_textServices; }
    LanguagesState& languages() { return *m_languages; }
    const LanguagesState& languages() const { return *m_languages; }
    VoiceTypingState& voiceTyping() { return *m_voiceTyping; }
    const VoiceTypingState& voiceTyping() const { return *m_voiceTyping; }
    LoginItemState& loginItem() { return *m_loginItem; }

    // --- Shared with the slices --------------------------------------------------
    // Runs on a later turn of the GUI event loop; dropped when the state is gone.
    void postToEventLoop(std::function<void()> work);
    // The services the state was made with; they outlive it.
    VirevidStateServices& services() { return m_services; }
    std::shared_ptr<TranscriptionBackendWatchdog> startBackendWatchdog(ASRBackend backend, double timeoutSeconds,
                                                                       bool useDefaultTimeout);
    // Stops the watchdog, forgets it when it is still the active one, and
    // tells whether it fired.
    static bool finishBackendWatchdog(QPointer<VirevidState> self,
                                      const std::shared_ptr<TranscriptionBackendWatchdog>& watchdog);

    // --- Deferred start-up -------------------------------------------------
    // Runs once; later calls only log. Never suspends: the steps after the
    // library load run when the load has published the list (a later turn
    // of the event loop), and initialisation stays in progress until then.
    void completeInitialization();
    bool isInitializationCompleted() const { return m_isInitializationCompleted; }
    bool isInitializationInProgress() const { return m_isInitializationInProgress; }
    // The one-time backend migration after the model swap.
    void migrateAfterModelSwap();
    // Before start-up has completed the files are stashed and handed over at
    // its end; afterwards the main window opens and the import starts.
    void openExternalFiles(const QList<QUrl>& urls, ExternalImportEntry entry);
    // Runs `action` now once start-up has completed, else at its end after
    // the stashed files, in the order asked (the launcher's actions of a
    // cold start wait so).
    void afterInitialization(std::function<void()> action);

    // --- Note list and its caches ------------------------------------------------
    // Every note of the library, those in the Recycle Bin included. Whoever
    // changes the list or a note's deleted flag refreshes the caches after it.
    const QList<std::shared_ptr<Message>>& messages() const { return m_messages; }
    void setMessages(QList<std::shared_ptr<Message>> messages);
    MessageFilterOption selectedFilter() const { return m_selectedFilter; }
    // A different filter drops the cached filtered list; the same one keeps it.
    void setSelectedFilter(MessageFilterOption filter);
    // The live notes of the selected filter, newest first (equal times keep
    // their list order); computed once per filter or list change.
    const QList<std::shared_ptr<Message>>& filteredMessages();
    // Drops the filtered list and rebuilds the counts and the visible ids in
    // one pass; the revision grows only when the visible ids changed.
    void refreshMessageIndexCaches();
    // Live notes of a storage category.
    qint64 messageCount(ManagedAudioStorageCategory category) const;

    std::optional<QList<std::shared_ptr<Message>>> filteredMessagesCache;
    // Diagnostics: how often the filtered list was computed and the caches
    // rebuilt since the state was made.
    qint64 filteredMessagesComputationCount = 0;
    qint64 messageIndexCacheRebuildCount = 0;
    qint64 activeMessageIDsRevision = 0;
    QList<QUuid> activeMessageIDsSnapshot;
    QHash<MessageFilterOption, qint64> cachedMessageCounts;

    // The note is listed and not in the Recycle Bin.
    bool hasActiveMessage(const QUuid& id) const;

    // --- Start-up, windows and navigation ----------------------------------
    bool isModelFirstTimeLoad() const;
    void setModelFirstTimeLoad(bool value);
    bool hasCompletedModelSwapMigration() const;
    void setHasCompletedModelSwapMigration(bool value);
    StatusBarControl* statusBarController() const { return m_statusBarController.get(); }
    void setStatusBarController(std::unique_ptr<StatusBarControl> controller);
    std::optional<NavigationItem> pendingNavigation() const { return m_pendingNavigation; }
    void setPendingNavigation(std::optional<NavigationItem> item);
    std::optional<QString> pendingSettingsScrollTarget() const { return m_pendingSettingsScrollTarget; }
    void setPendingSettingsScrollTarget(std::optional<QString> target);

    std::shared_ptr<Updater> sparkleUpdater;
    // Installed by the window scenes; "main" opens the main window.
    std::function<void(const QString& windowID)> openWindowByID;

    // --- Recording -------------------------------------------------------------
    bool isRecording() const { return m_isRecording; }
    // The end of a recording also ends the live text preview of voice typing.
    void setRecording(bool value);
    bool isRecordingPaused() const { return m_isRecordingPaused; }
    void setRecordingPaused(bool value);
    bool isRecordingPauseTransitionInProgress() const { return m_isRecordingPauseTransitionInProgress; }
    void setRecordingPauseTransitionInProgress(bool value);
    bool useAUHALRecorder() const;
    void setUseAUHALRecorder(bool value);
    QString lastRecordingDeviceId() const;
    void setLastRecordingDeviceId(const QString& value);
    std::optional<QString> recordingDeviceToast() const { return m_recordingDeviceToast; }
    void setRecordingDeviceToast(std::optional<QString> text);
    // An unknown stored text reads as unlimited.
    MaxRecordingDuration maxRecordingDuration() const;
    void setMaxRecordingDuration(MaxRecordingDuration value);
    bool hasRecordedAudio() const { return m_hasRecordedAudio; }
    void setHasRecordedAudio(bool value);
    bool autoRecord() const { return m_autoRecord; }
    void setAutoRecord(bool value);
    // Shown on the status item; every subsystem's status line goes through it.
    void updateStatusText(const QString& text);

    // --- Note playback -----------------------------------------------------------
    std::optional<QUuid> currentlyPlayingMessageID() const { return m_currentlyPlayingMessageID; }
    void setCurrentlyPlayingMessageID(std::optional<QUuid> id);

    // --- Transcription progress, results and gates ---------------------------
    bool canTranscribe() const { return m_canTranscribe; }
    void setCanTranscribe(bool value);
    bool isTranscribing() const { return m_isTranscribing; }
    void setTranscribing(bool value);
    bool showPercentage() const { return m_showPercentage; }
    void setShowPercentage(bool value);
    bool canCancelTranscription() const { return m_canCancelTranscription; }
    void setCanCancelTranscription(bool value);
    std::optional<double> smoothedETA() const { return m_smoothedETA; }
    void setSmoothedETA(std::optional<double> value);
    const std::shared_ptr<Message>& currentTranscribingMessage() const { return m_currentTranscribingMessage; }
    void setCurrentTranscribingMessage(std::shared_ptr<Message> message);
    std::optional<QUuid> finalTextReadyMessageID() const { return m_finalTextReadyMessageID; }
    void setFinalTextReadyMessageID(std::optional<QUuid> id);
    std::optional<QUuid> completedStreamingPreviewMessageID() const { return m_completedStreamingPreviewMessageID; }
    void setCompletedStreamingPreviewMessageID(std::optional<QUuid> id);
    std::optional<QUuid> lastCopiedMessageId() const { return m_lastCopiedMessageId; }
    void setLastCopiedMessageId(std::optional<QUuid> id);
    QString lastTranscribedText() const { return m_lastTranscribedText; }
    void setLastTranscribedText(const QString& text);

    // Progress ticks reach only the ticker's observers, never the state's.
    const std::shared_ptr<ProgressTicker> progressTicker;
    // Forward to the ticker when the value differs; the state announces nothing.
    void setTranscriptionProgress(double value);
    void setEstimatedRemainingTime(const QString& text);
    double currentAudioDuration = 0;
    // Monotonic seconds: time asleep is no time the engine worked.
    std::optional<double> transcriptionStartTime;
    std::shared_ptr<Pasteboard> completedTranscriptionPasteboard;

    // --- Outcomes of a run: auto-copy, empty and too-short results, failures ---
    // The note is listed and not in the Recycle Bin; runs ask it before they
    // write into a note.
    bool isMessageLive(const QUuid& messageID) const { return hasActiveMessage(messageID); }
    // Every piece of engine work takes transcriptionGate; a model or backend
    // switch takes modelSwitchGate first.
    TranscriptionOperationGate& transcriptionGate;
    TranscriptionOperationGate& modelSwitchGate;
    // The watchdog of the newest backend call.
    std::shared_ptr<TranscriptionBackendWatchdog> activeTranscriptionWatchdog;
    // Run a backend call under a no-progress watchdog (300 s when the default
    // is asked for, whatever timeout is given): a watchdog that fired makes
    // the call fail with TranscriptionBackendWatchdogError whatever the call
    // gave. awaitTaskUnderWatchdog awaits a running engine task and cancels it
    // through its handle when the awaiting side stops; runUnderWatchdog runs
    // the operation itself. Defined in VirevidStateWatchdog.h.
    template <typename T>
    QCoro::Task<T> awaitTaskUnderWatchdog(QCoro::Task<T> task, std::shared_ptr<TaskHandle> taskHandle,
                                          ASRBackend backend, double timeoutSeconds, bool useDefaultTimeout,
                                          std::stop_token awaitingStop = {});
    template <typename T>
    QCoro::Task<T> runUnderWatchdog(ASRBackend backend, double timeoutSeconds, bool useDefaultTimeout,
                                    std::function<QCoro::Task<T>()> operation);
    // The watchdog's handler: asks the backend to stop its note and meeting runs.
    QCoro::Task<void> cancelBackendTranscription(ASRBackend backend);

    // --- Busy flags and the note cards ---------------------------------------------
    // The application's busy flags now; busy when any is set.
    AppleSpeechTransientAssetPolicy::RestartBlockers busySnapshot() const;
    // What the home list's card of the note depends on in this state; reads only.
    MessageBubbleObservedState bubbleObservedState(const Message& note, bool translationEnabled,
                                                   const QString& translationTargetLanguage) const;
    // The same, with the facts every note shares taken once for many notes.
    BubbleSharedFacts bubbleSharedFacts(bool translationEnabled, const QString& translationTargetLanguage) const;
    MessageBubbleObservedState bubbleObservedState(const Message& note, const BubbleSharedFacts& shared) const;
    // What a note card's actions call in subsystems that may not exist here;
    // each is empty where its subsystem does not, and the card then offers
    // the action disabled or not at all.
    // Quits and reopens the application, refusing while it is busy; the tag
    // heads its log lines.
    std::function<void(const QString& logTag)> relaunchApp;
    // The same for a Screen Recording grant, leaving the restart-to-finish
    // marker for the next launch; returns only when the restart did not
    // happen, and then false.
    std::function<bool(const QString& logTag)> relaunchForScreenRecordingPermission;
    // Asks for a destination and writes the note in the format.
    std::function<void(std::shared_ptr<Message>, TranscriptExportFormat)> exportMessage;
    // Set by the application where the activity exists; an empty one (or no
    // diarization) counts as idle.
    std::function<bool()> isInstallingUpdate;
    const DiarizationActivity* diarizationActivity = nullptr;

    // --- Streaming preview of a running transcription --------------------------
    bool isStreamingTranscription() const { return m_isStreamingTranscription; }
    void setStreamingTranscription(bool value);
    std::optional<QUuid> streamingMessageId() const { return m_streamingMessageId; }
    void setStreamingMessageId(std::optional<QUuid> id);
    QString streamingAccumulatedText() const { return m_streamingAccumulatedText; }
    void setStreamingAccumulatedText(const QString& text);
    QString streamingTimestampedText() const { return m_streamingTimestampedText; }
    void setStreamingTimestampedText(const QString& text);
    bool disableParakeetProgressStream() const;
    void setDisableParakeetProgressStream(bool value);

    // --- Engines and model loading -------------------------------------------------
    // The stored raw identifier; may name no backend (a retired or unknown one).
    QString activeBackend() const;
    void setActiveBackend(const QString& rawIdentifier);
    VirevidModel currentModel() const { return m_currentModel; }
    void setCurrentModel(VirevidModel model);
    bool isModelLoaded() const { return m_isModelLoaded; }
    void setModelLoaded(bool value);
    bool isParakeetModelLoaded() const { return m_isParakeetModelLoaded; }
    void setParakeetModelLoaded(bool value);
    bool isSenseVoiceModelLoaded() const { return m_isSenseVoiceModelLoaded; }
    void setSenseVoiceModelLoaded(bool value);
    bool isQwen3ModelLoaded() const { return m_isQwen3ModelLoaded; }
    void setQwen3ModelLoaded(bool value);
    bool showModelMigrationDialog() const { return m_showModelMigrationDialog; }
    void setShowModelMigrationDialog(bool value);
    bool showQwenCrashRecoveryDialog() const { return m_showQwenCrashRecoveryDialog; }
    void setShowQwenCrashRecoveryDialog(bool value);
    std::optional<QString> modelLoadError() const { return m_modelLoadError; }
    void setModelLoadError(std::optional<QString> error);
    bool isRetryingModelLoad() const { return m_isRetryingModelLoad; }
    void setRetryingModelLoad(bool value);
    std::optional<VirevidModel> virevidModelNeedingRedownload() const { return m_virevidModelNeedingRedownload; }
    void setVirevidModelNeedingRedownload(std::optional<VirevidModel> model);
    bool isRedownloadingVirevidModel() const { return m_isRedownloadingVirevidModel; }
    void setRedownloadingVirevidModel(bool value);
    bool modelLoadTakingLong() const { return m_modelLoadTakingLong; }
    void setModelLoadTakingLong(bool value);
    ModelLoadDiagnosticPhase modelLoadDiagnosticPhase() const { return m_modelLoadDiagnosticPhase; }
    void setModelLoadDiagnosticPhase(ModelLoadDiagnosticPhase phase);
    std::optional<ModelLoadDiskSpaceNotice> modelLoadDiskSpaceNotice() const { return m_modelLoadDiskSpaceNotice; }
    void setModelLoadDiskSpaceNotice(std::optional<ModelLoadDiskSpaceNotice> notice);

    std::shared_ptr<VirevidContext> virevidContext;
    std::shared_ptr<ParakeetContext> parakeetContext;
    std::shared_ptr<SenseVoiceContext> senseVoiceContext;
    std::shared_ptr<Qwen3ASR17BContext> qwen3ASR17BContext;
    std::shared_ptr<TaskHandle> parakeetTranscriptionTask;
    std::shared_ptr<TaskHandle> senseVoiceTranscriptionTask;
    std::shared_ptr<TaskHandle> qwen3ASR17BTranscriptionTask;

    // --- Transcription language and transcript text --------------------------------
    QString selectedLanguageCode() const { return m_selectedLanguageCode; }
    void setSelectedLanguageCode(const QString& code);
    // A status placeholder in any language it was ever written in, no transcript.
    static bool isStatusPlaceholderText(const QString& text);

    // --- System speech analyser and the Parakeet fallback ------------------
    QSet<QUuid> appleSpeechRestartSuggestedMessageIDs() const { return m_appleSpeechRestartSuggestedMessageIDs; }
    void setAppleSpeechRestartSuggestedMessageIDs(QSet<QUuid> ids);
    const QHash<TranscriptionLanguage, QString>& appleSpeechLanguageMappings() const {
        return m_appleSpeechLanguageMappings;
    }
    void setAppleSpeechLanguageMappings(QHash<TranscriptionLanguage, QString> mappings);
    std::optional<double> appleSpeechDownloadProgress() const { return m_appleSpeechDownloadProgress; }
    void setAppleSpeechDownloadProgress(std::optional<double> progress);
    bool isInstallingAppleSpeechAsset() const { return m_isInstallingAppleSpeechAsset; }
    void setInstallingAppleSpeechAsset(bool value);
    std::optional<QString> appleSpeechAssetErrorMessage() const { return m_appleSpeechAssetErrorMessage; }
    void setAppleSpeechAssetErrorMessage(std::optional<QString> text);
    bool appleSpeechCanReleaseReservations() const { return m_appleSpeechCanReleaseReservations; }
    void setAppleSpeechCanReleaseReservations(bool value);
    bool appleSpeechVolatileHUDPreviewEnabled() const;
    void setAppleSpeechVolatileHUDPreviewEnabled(bool value);

    // --- Media import ------------------------------------------------------------
    const QSet<QUuid>& activeVideoImportIDs() const { return m_activeVideoImportIDs; }
    // Also keeps the machine awake while any audio or video import runs.
    void setActiveVideoImportIDs(QSet<QUuid> ids);
    double extractionProgress() const { return m_extractionProgress; }
    void setExtractionProgress(double value);
    bool useSourceFilenameForImportedFiles() const;
    void setUseSourceFilenameForImportedFiles(bool value);

    QList<QUrl> pendingExternalOpenURLs;
    std::optional<ExternalImportEntry> pendingExternalOpenEntry;
    std::vector<std::function<void()>> pendingAfterInitialization;

    // --- Text services: clean-up, titles, chat and translation ------------------
    bool removeFillerWordsEnabled() const;
    void setRemoveFillerWordsEnabled(bool value);
    bool autoGenerateTitleEnabled() const;
    void setAutoGenerateTitleEnabled(bool value);
    bool aiChatEnabled() const;
    void setAiChatEnabled(bool value);
    bool translationEnabled() const;
    void setTranslationEnabled(bool value);
    QString translationTargetLanguage() const;
    void setTranslationTargetLanguage(const QString& code);
    // The system translation session's configuration, untyped; invalid when none.
    QVariant translationConfiguration() const { return m_translationConfiguration; }
    void setTranslationConfiguration(QVariant configuration);
    std::optional<QUuid> pendingTranslationMessageId() const { return m_pendingTranslationMessageId; }
    void setPendingTranslationMessageId(std::optional<QUuid> id);
    bool isTranslating() const { return m_isTranslating; }
    void setTranslating(bool value);
    const QHash<QUuid, TranslationFailureKind>& translationFailures() const { return m_translationFailures; }
    void setTranslationFailures(QHash<QUuid, TranslationFailureKind> failures);

    // --- Settings mirrors, storage and shortcuts -----------------------------------
    bool isSoundEffectsEnabled() const { return m_isSoundEffectsEnabled; }
    // The settings page writes "soundEffectsEnabled" itself.
    void setSoundEffectsEnabled(bool value);
    // accurate only for exactly "accurate".
    TranscriptionMode transcriptionMode() const;
    // Stores and logs on every call, also without a change.
    void setTranscriptionMode(TranscriptionMode mode);
    QString transcriptionModeRawValue() const { return m_transcriptionMode; }
    bool autoCopyToClipboard() const { return m_autoCopyToClipboard; }
    // The settings page writes "autoCopyToClipboard" itself.
    void setAutoCopyToClipboard(bool value);
    bool keyboardShortcutsEnabled() const { return m_keyboardShortcutsEnabled; }
    // Stores the switch; with a status-bar controller, (un)registers the hot
    // keys on the next event-loop turn.
    void setKeyboardShortcutsEnabled(bool enabled);
    KeyboardShortcutManager& keyboardShortcutManager() const { return *m_keyboardShortcutManager; }
    bool isSpokenPunctuationEnabled() const { return m_isSpokenPunctuationEnabled; }
    void setSpokenPunctuationEnabled(bool value);
    bool isAutoDeleteEnabled() const { return m_isAutoDeleteEnabled; }
    void setAutoDeleteEnabled(bool value);
    // An absent key reads as oneYear. A stored text that was not one of the
    // raw values at construction reads as never until a period is set, so
    // nothing is deleted on a guess.
    AutoDeletePeriod autoDeletePeriod() const;
    void setAutoDeletePeriod(AutoDeletePeriod period);
    double lastClearedStorage() const { return m_lastClearedStorage; }
    void setLastClearedStorage(double value);
    bool isDeleteOversizedFilesEnabled() const { return m_isDeleteOversizedFilesEnabled; }
    void setDeleteOversizedFilesEnabled(bool value);
    qint64 maxAudioFileSizeMB() const { return m_maxAudioFileSizeMB; }
    void setMaxAudioFileSizeMB(qint64 value);

    // The identifier of the model that transcribes now.
    QString currentModelIdentifier() const;
    // The custom vocabulary as one line of terms joined with ", ".
    QString customVocabularyPromptText() const;

public Q_SLOTS:
    // A VirevidModel in the object starts a model change; anything else is
    // logged and ignored.
    void handleModelSelectionChanged(const QVariant& object);
    // Ignored until the deferred start-up has registered its observers.
    void handleLibraryMayHaveReappeared(VirevidState::LibraryReappearance reappearance);

Q_SIGNALS:
    // The stored backend identifier changed through setActiveBackend.
    void activeBackendChanged();
    void appleSpeechCapabilityStorageChanged();
    void messagesChanged();
    // The filtered list, the counts and the visible ids were rebuilt: the
    // list in view may have changed (a note added, recycled or restored).
    void messageIndexCachesRefreshed();
    void selectedFilterChanged();
    void statusBarControllerChanged();
    void pendingNavigationChanged();
    void pendingSettingsScrollTargetChanged();
    void isRecordingChanged();
    void isRecordingPausedChanged();
    void isRecordingPauseTransitionInProgressChanged();
    void recordingDeviceToastChanged();
    // A recording's stop has ended: its note is in the index (or could not
    // be saved) and the recording state is free again.
    void recordingStopFinished();
    void hasRecordedAudioChanged();
    void autoRecordChanged();
    void currentlyPlayingMessageIDChanged();
    void canTranscribeChanged();
    void isTranscribingChanged();
    void showPercentageChanged();
    void canCancelTranscriptionChanged();
    void smoothedETAChanged();
    void currentTranscribingMessageChanged();
    void finalTextReadyMessageIDChanged();
    void completedStreamingPreviewMessageIDChanged();
    void lastCopiedMessageIdChanged();
    void lastTranscribedTextChanged();
    void isStreamingTranscriptionChanged();
    void streamingMessageIdChanged();
    void streamingAccumulatedTextChanged();
    void streamingTimestampedTextChanged();
    void currentModelChanged();
    void isModelLoadedChanged();
    void isParakeetModelLoadedChanged();
    void isSenseVoiceModelLoadedChanged();
    void isQwen3ModelLoadedChanged();
    void showModelMigrationDialogChanged();
    void showQwenCrashRecoveryDialogChanged();
    void modelLoadErrorChanged();
    void isRetryingModelLoadChanged();
    void virevidModelNeedingRedownloadChanged();
    void isRedownloadingVirevidModelChanged();
    void modelLoadTakingLongChanged();
    void modelLoadDiagnosticPhaseChanged();
    void modelLoadDiskSpaceNoticeChanged();
    void selectedLanguageCodeChanged();
    void appleSpeechRestartSuggestedMessageIDsChanged();
    void appleSpeechLanguageMappingsChanged();
    void appleSpeechDownloadProgressChanged();
    void isInstallingAppleSpeechAssetChanged();
    void appleSpeechAssetErrorMessageChanged();
    void appleSpeechCanReleaseReservationsChanged();
    void activeVideoImportIDsChanged();
    void extractionProgressChanged();
    void translationConfigurationChanged();
    void pendingTranslationMessageIdChanged();
    void isTranslatingChanged();
    void translationFailuresChanged();
    // The translation switch or its target language was set to another value.
    void translationSettingsChanged();
    void aiChatEnabledChanged(); // the chat switch was set to another value
    void isSoundEffectsEnabledChanged();
    void transcriptionModeChanged();
    void autoCopyToClipboardChanged();
    void keyboardShortcutsEnabledChanged();
    void isSpokenPunctuationEnabledChanged();
    void isAutoDeleteEnabledChanged();
    void lastClearedStorageChanged();
    void isDeleteOversizedFilesEnabledChanged();
    void maxAudioFileSizeMBChanged();

private:
    // The steps of the model loads, in their own file.
    friend class ModelLoadSupervision;

    template <typename T>
    bool assignPublished(T& field, T value, void (VirevidState::*changed)()) {
        if (field == value)
            return false;
        field = std::move(value);
        Q_EMIT(this->*changed)();
        return true;
    }

    void readSettingsMirrors();
    void readStorageSettings();
    void performFullInitialization();
    void registerObservers();
    void runContainerMigrationGate();
    void migrateRetiredQwen3Backend();
    void applyQwen3CrashBreaker();
    void loadActiveBackendModel();
    void restoreVoiceTyping();
    void startMeetings();
    void configureLocalApi();
    void createStatusBarController(QStringView logLine);
    void completeInitializationAfterLoad();
    void runLibraryReloadCheck(bool resetRetry, bool otherApplication);
    void finishLibraryReloadCheck();
    bool indexFileStatusReadable() const;

    VirevidStateServices m_services;
    // After the services they use; destroyed before them.
    std::unique_ptr<LibraryState> m_library;
    std::unique_ptr<RecordingState> m_recording;
    std::unique_ptr<DispatchState> m_dispatch;
    std::unique_ptr<ModelsState> m_models;
    std::unique_ptr<EngineRunsState> m_engineRuns;
    std::unique_ptr<SystemSpeechState> m_systemSpeech;
    std::unique_ptr<MediaImportState> m_mediaImport;
    std::unique_ptr<MeetingState> m_meetings;
    std::unique_ptr<TextServicesState> m_textServices;
    std::unique_ptr<LanguagesState> m_languages;
    std::unique_ptr<VoiceTypingState> m_voiceTyping;
    std::unique_ptr<LoginItemState> m_loginItem;
    bool m_isInitializationInProgress = false;
    bool m_isInitializationCompleted = false;
    bool m_observersRegistered = false;

    QList<std::shared_ptr<Message>> m_messages;
    MessageFilterOption m_selectedFilter = MessageFilterOption::all;
    std::unique_ptr<StatusBarControl> m_statusBarController;
    std::optional<NavigationItem> m_pendingNavigation;
    std::optional<QString> m_pendingSettingsScrollTarget;
    bool m_isRecording = false;
    bool m_isRecordingPaused = false;
    bool m_isRecordingPauseTransitionInProgress = false;
    std::optional<QString> m_recordingDeviceToast;
    bool m_hasRecordedAudio = false;
    bool m_autoRecord = false;
    std::optional<QUuid> m_currentlyPlayingMessageID;
    bool m_canTranscribe = false;
    bool m_isTranscribing = false;
    bool m_showPercentage = false;
    bool m_canCancelTranscription = false;
    std::optional<double> m_smoothedETA;
    std::shared_ptr<Message> m_currentTranscribingMessage;
    std::optional<QUuid> m_finalTextReadyMessageID;
    std::optional<QUuid> m_completedStreamingPreviewMessageID;
    std::optional<QUuid> m_lastCopiedMessageId;
    QString m_lastTranscribedText;
    bool m_isStreamingTranscription = false;
    std::optional<QUuid> m_streamingMessageId;
    QString m_streamingAccumulatedText;
    QString m_streamingTimestampedText;
    VirevidModel m_currentModel = VirevidModel::largeTurbo;
    bool m_isModelLoaded = false;
    bool m_isParakeetModelLoaded = false;
    bool m_isSenseVoiceModelLoaded = false;
    bool m_isQwen3ModelLoaded = false;
    bool m_showModelMigrationDialog = false;
    bool m_showQwenCrashRecoveryDialog = false;
    std::optional<QString> m_modelLoadError;
    bool m_isRetryingModelLoad = false;
    std::optional<VirevidModel> m_virevidModelNeedingRedownload;
    bool m_isRedownloadingVirevidModel = false;
    bool m_modelLoadTakingLong = false;
    ModelLoadDiagnosticPhase m_modelLoadDiagnosticPhase = ModelLoadDiagnosticPhase::loading;
    std::optional<ModelLoadDiskSpaceNotice> m_modelLoadDiskSpaceNotice;
    QString m_selectedLanguageCode = QStringLiteral("auto");
    QSet<QUuid> m_appleSpeechRestartSuggestedMessageIDs;
    QHash<TranscriptionLanguage, QString> m_appleSpeechLanguageMappings;
    std::optional<double> m_appleSpeechDownloadProgress;
    bool m_isInstallingAppleSpeechAsset = false;
    std::optional<QString> m_appleSpeechAssetErrorMessage;
    bool m_appleSpeechCanReleaseReservations = false;
    QSet<QUuid> m_activeVideoImportIDs;
    double m_extractionProgress = 0;
    QVariant m_translationConfiguration;
    std::optional<QUuid> m_pendingTranslationMessageId;
    bool m_isTranslating = false;
    QHash<QUuid, TranslationFailureKind> m_translationFailures;
    bool m_isSoundEffectsEnabled = true;
    QString m_transcriptionMode = QStringLiteral("fast");
    bool m_autoCopyToClipboard = true;
    bool m_keyboardShortcutsEnabled = true;
    std::unique_ptr<KeyboardShortcutManager> m_keyboardShortcutManager;
    bool m_isSpokenPunctuationEnabled = false;
    bool m_isAutoDeleteEnabled = false;
    // "autoDeletePeriod" held a text that is no period; it stays unwritten.
    bool m_autoDeletePeriodUnread = false;
    double m_lastClearedStorage = 0;
    bool m_isDeleteOversizedFilesEnabled = false;
    qint64 m_maxAudioFileSizeMB = 50;
};
