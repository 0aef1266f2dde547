#pragma once

#include "recognition/applespeech/AppleSpeechAssetStateHistory.h"
#include "recognition/applespeech/AppleSpeechCapabilitySnapshot.h"
#include "recognition/applespeech/AppleSpeechStatusBypass.h"
#include "recognition/applespeech/AppleSpeechTransientAssetPolicy.h"
#include "text/TranscriptionLanguage.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QCoro/QCoroFwd>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppleSpeechCapabilityService;
class AppleSpeechTranscriberEngine;
class ParakeetFallbackLoadOutcome;
class ParakeetFallbackLoadRace;
class TaskHandle;
class VirevidState;
struct AppleSpeechLiveVoiceTypingState;
struct AppleSpeechTranscriptionResult;
struct VirevidStateServices;

// The system speech slice: its route decision, capability, assets, file and
// live runs, and the status bypass.
// Owned by the app-wide state, which hands it out; it reaches the other
// slices through the state. GUI thread only.
class SystemSpeechState final {
public:
    SystemSpeechState(VirevidState& state, VirevidStateServices& services);
    ~SystemSpeechState();
    SystemSpeechState(const SystemSpeechState&) = delete;
    SystemSpeechState& operator=(const SystemSpeechState&) = delete;

    // --- Route decision and the system speech file run -------------------------------
    // False when the route was refused (reported, and the note ended).
    QCoro::Task<bool> decideASRRoute();
    // The capability for the transcription language, probed for at most
    // 1.5 s and published unless an installation runs; none when the probe
    // did not answer in time.
    QCoro::Task<std::optional<AppleSpeechCapabilitySnapshot>> reprobeAppleSpeechAtStop();
    // A fresh snapshot of the language from the capability service; the
    // stored one where there is no service. Touches nothing after its wait.
    QCoro::Task<AppleSpeechCapabilitySnapshot> probeAppleSpeechCapability(TranscriptionLanguage language);
    std::optional<AppleSpeechCapabilitySnapshot> completeAppleSpeechStopReprobe(
        std::optional<AppleSpeechCapabilitySnapshot> snapshot, qint64 elapsedMilliseconds);
    // The note's transcription with the system speech analyser: its live
    // dictation finished, else its file transcribed. Never fails: every
    // failure ends in the note.
    QCoro::Task<void> transcribeWithAppleSpeech(QUrl audioFile);
    // The end of every system speech file run: the live dictation state of
    // the run's own session released, the run's generation (and no newer
    // one) cleared, progress reset, no note transcribing.
    void finishAppleSpeechRun(const std::optional<QUuid>& liveSessionID, const QUuid& generation);
    // Only while the live state still belongs to the session.
    void releaseAppleSpeechLiveDictationState(const std::optional<QUuid>& sessionID, const QUuid& generation);
    QCoro::Task<void> releaseParkedParakeetFallbackContext(QString reason);
    // The stored snapshot; appleSpeechCapabilityStorageChanged only on a change.
    void storeAppleSpeechCapability(const AppleSpeechCapabilitySnapshot& snapshot);
    void recordAppleSpeechAssetState();
    // " debug_override=" and the locale treated as installed before, or empty.
    QString appleSpeechDebugOverrideLogField() const;
    // The locales installed before, with the one the debug default names; a
    // copy, so the debug locale counts for the caller's decision only.
    QSet<QString> appleSpeechEverInstalledLocales() const;

    // --- System speech capability, asset installation and diagnostics ------------------
    // A fresh capability answer for appleSpeechLanguage, stored and, while
    // the backend is active, mirrored into the model-state flags; with
    // `confirm` a ready answer is confirmed and the engine pre-warmed. Only
    // the latest of overlapping refreshes publishes. Never fails.
    QCoro::Task<void> refreshAppleSpeechCapability(bool confirm);
    // The language the system speech backend would transcribe with.
    TranscriptionLanguage appleSpeechLanguage() const;
    // Whether a language is stored for the system speech backend.
    bool hasStoredAppleSpeechLanguage() const;
    // English while no language is stored, the system's own language has no
    // model and English has one; automatic otherwise.
    TranscriptionLanguage appleSpeechDefaultLanguage() const;
    // An active system speech backend on automatic takes that default.
    void applyAppleSpeechDefaultLanguage();
    // True when it switched a backend that can never run here to Parakeet.
    bool restoreParakeetIfAppleSpeechUnavailable(AppleSpeechCapabilityReason reason);
    // The locales installed in this launch and those of the last `limit`
    // notes the backend transcribed.
    QSet<QString> appleSpeechSeedLocales(qsizetype limit) const;
    // The model card's installation: returns at once; nothing while one runs.
    void startAppleSpeechAssetInstallation();
    QCoro::Task<void> runAppleSpeechAssetInstallation(std::shared_ptr<TaskHandle> task);
    // From any thread; the fraction is published on the state's own turn.
    void publishAppleSpeechDownloadProgress(double fraction);
    void cancelAppleSpeechAssetInstallation();
    QCoro::Task<void> releaseUnusedAppleSpeechReservations();
    // A locale installed in this launch that now reads as downloadable: a
    // bounded background re-probe, at most three rounds per locale.
    void handleTransientAppleSpeechAssetLoss(const QString& locale);
    QCoro::Task<void> runTransientAppleSpeechReprobe(QString locale, std::vector<double> delays,
                                                     std::shared_ptr<TaskHandle> task);
    // Logs the outcome; clears the round's handle while the state exists.
    static void finishTransientReprobeRound(QPointer<VirevidState> self, const QString& outcome,
                                            const std::shared_ptr<TaskHandle>& task);
    QCoro::Task<void> releaseParkedParakeetAfterHeal();
    // Under transcriptionGate as a model switch (30-s wait); fails with the gate's error.
    QCoro::Task<void> releaseParkedParakeetUnderGate();
    // The backend's section of the diagnostics report.
    QStringList appleSpeechCapabilityDiagnosticsLines() const;

    // The error's description as the system speech asset error; releasing
    // reservations is offered only for the reservation limit.
    void publishAppleSpeechAssetError(const std::exception& error);

    // --- System speech readiness, status bypass and the Parakeet fallback -----------
    // What a note whose snapshot is not ready does: true when it has been
    // dealt with (Parakeet ran, or the refusal was reported) and the caller
    // stops; false when the system speech run goes ahead. `decide` false
    // never refuses and never falls back. Throws only the Parakeet run's error.
    QCoro::Task<bool> handleAppleSpeechNotReady(QUrl audioFile, std::optional<AppleSpeechCapabilitySnapshot> snapshot,
                                                QString trigger, bool decide);
    // Parakeet could take a dictation in the language now: loaded, or its
    // files present with a successful load before and none failed this launch.
    QCoro::Task<bool> isParakeetFallbackAvailable(TranscriptionLanguage language);
    // The language the note's dictation started with, else the selected one.
    TranscriptionLanguage languageForTranscribingNote() const;
    // What is running now that a restart of the application would cut off.
    AppleSpeechTransientAssetPolicy::RestartBlockers appleSpeechRestartBlockers() const;

    // True when the analyser could be prepared for the snapshot's locale
    // although the inventory says otherwise; the locale is then reserved in
    // the background. The evidence is waited for at most 1.0 s.
    QCoro::Task<bool> attemptAppleSpeechStatusBypass(AppleSpeechCapabilitySnapshot snapshot, QString trigger);
    // The outcome of the evidence (none after the time-out): recorded,
    // logged, and the reservation started on success.
    bool completeAppleSpeechStatusBypass(const AppleSpeechCapabilitySnapshot& snapshot, const QString& trigger,
                                         const std::optional<AppleSpeechStatusBypass::Check>& evidence);
    // Returns at once; the reservation holds the state weakly, and only the
    // reservation limit is shown to the user.
    void reserveAppleSpeechLocaleAfterBypass(const QString& localeIdentifier);
    // After a run of the published snapshot's own locale and request that
    // produced text: the snapshot is corrected to ready.
    void markAppleSpeechReadyAfterRun(const QString& locale, const QString& requestedIdentifier);

    // A loaded Parakeet engine object for the fallback: adopted, or loaded
    // within 10 s; the user may cancel the wait. Never fails.
    QCoro::Task<ParakeetFallbackLoadOutcome> acquireFallbackParakeetContext();
    // Waits as one of the Parakeet load's waiters until the first of the
    // load's answer, the time-out and whatever else settles `race` (a
    // caller's cancel). `start` runs once the waiter is in place and may
    // start the load or settle the race itself. The waiter is removed again
    // when the state still lives.
    QCoro::Task<ParakeetFallbackLoadOutcome> awaitParakeetLoad(std::shared_ptr<ParakeetFallbackLoadRace> race,
                                                               std::chrono::milliseconds timeout,
                                                               std::function<void()> start);
    // One dictation transcribed with Parakeet while the selected backend
    // stays the system speech analyser. Throws the Parakeet run's error.
    QCoro::Task<void> transcribeWithParakeetFallback(QUrl audioFile, std::optional<AppleSpeechCapabilitySnapshot> snapshot);

    // --- System speech runs: file run, live finalisation, result handling -----------
    // The live state exists and belongs to the given dictation session; the
    // runs ask it for the session of the note being transcribed
    // (transcribingVoiceTypingSessionID), so another note's dictation never counts.
    bool isAppleSpeechLiveVoiceTypingSession(const std::optional<QUuid>& sessionID) const;
    // The file run's receipt fields: locale, system, asset state (with the
    // bypass suffix) and segmentation.
    void fillAppleSpeechFileRouteReceipt(const QString& locale, bool statusBypass,
                                         const AppleSpeechCapabilitySnapshot& snapshot, bool liveSession);
    // The two engine callbacks of a file run; both hop to the GUI thread and
    // act only while the run still holds `generation`.
    void forwardAppleSpeechVolatileText(const QUuid& generation, const QString& text);
    void noteAppleSpeechActivity(const QUuid& generation);
    // The failure end of every run: text the note's own dictation typed live
    // is kept, else the note's outcome by the kind of error.
    QCoro::Task<void> failAppleSpeechRun(std::exception_ptr error);
    // A run's progress shows as indeterminate from the start of engine work.
    void showAppleSpeechRunProgress();
    // True when the note's own live dictation gave the result (handed on);
    // false when the file must be transcribed. Throws only the decode
    // receipt's save error.
    QCoro::Task<bool> finalizeAppleSpeechLiveVoiceTyping(QUrl audioFile, TranscriptionLanguage language);
    void fillAppleSpeechLiveRouteReceipt(const AppleSpeechLiveVoiceTypingState& live, TranscriptionLanguage language);
    // The result made the note's text, or the note's no-speech outcome.
    // Never fails.
    QCoro::Task<void> handleAppleSpeechResult(AppleSpeechTranscriptionResult result, TranscriptionLanguage language,
                                              bool isTraditionalChinese);
    // Keeps the text the note's own dictation typed live as its text; true
    // when it did.
    QCoro::Task<bool> preserveAppleSpeechLivePartialText(QString reason);

    // --- System speech analyser and the Parakeet fallback ------------------
    const std::shared_ptr<AppleSpeechCapabilityService> appleSpeechCapabilityService;
    quint64 appleSpeechCapabilityRefreshGeneration = 0;
    const std::shared_ptr<AppleSpeechTranscriberEngine> appleSpeechEngine;
    std::shared_ptr<TaskHandle> appleSpeechInstallationTask;
    std::optional<QUuid> appleSpeechTranscriptionGeneration;
    AppleSpeechCapabilitySnapshot appleSpeechCapabilityStorage;
    AppleSpeechAssetStateHistory appleSpeechAssetHistory;
    std::shared_ptr<TaskHandle> appleSpeechTransientReprobeTask;
    QHash<QString, qint64> appleSpeechTransientReprobeRounds;
    QHash<QUuid, std::function<void(const ParakeetFallbackLoadOutcome&)>> parakeetLoadWaiters;
    bool parakeetModelLoadStartedForFallback = false;
    bool parakeetFallbackLoadFailedThisLaunch = false;
    bool appleSpeechLastRunProducedResult = false;
    std::optional<QString> appleSpeechStatusBypassLocale;
    std::optional<QString> appleSpeechLastRunLocale;
    std::optional<QString> appleSpeechLastRunRequestedIdentifier;
    std::function<void()> appleSpeechFallbackLoadCancellation;

private:
    VirevidState& m_state;
    VirevidStateServices& m_services;
};
