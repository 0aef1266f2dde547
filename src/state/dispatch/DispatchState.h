#pragma once

#include "core/Clock.h"
#include "recognition/applespeech/AppleSpeechCapabilitySnapshot.h"
#include "recognition/dispatch/TranscriptionGateOperation.h"
#include "text/TranscriptionLanguage.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QtGlobal>
#include <QCoro/QCoroFwd>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class Message;
class VirevidState;
struct AppleSpeechTranscriptionResult;
struct ASRRouteReceipt;
struct Qwen3ASR17BTranscriptionResult;
struct ReTranscriptionSnapshot;
struct SenseVoiceTranscriptionResult;
struct VirevidStateServices;
enum class VoiceTypingStage;

// The dispatch slice: the transcription gate and admission of a note, the
// outcomes of a run, re-transcription and timestamp recovery.
// Owned by the app-wide state, which hands it out; it reaches the other
// slices through the state. GUI thread only. Design notes: docs/design/transcription.md.
class DispatchState final {
public:
    DispatchState(VirevidState& state, VirevidStateServices& services);
    ~DispatchState();
    DispatchState(const DispatchState&) = delete;
    DispatchState& operator=(const DispatchState&) = delete;

    // --- Transcription progress ---------------------------------------------------
    // A run's progress begins: above 30 s of estimated duration the
    // percentage shows and a 0.1 s timer advances a time-based estimate;
    // otherwise the views stay indeterminate.
    void startTranscriptionProgress(double estimatedDuration);
    // Every end of a run, whatever its outcome: progress, remaining time and
    // cancellation offer cleared, the timer stopped, the recorder prewarmed.
    void resetTranscriptionProgress();
    // The timer's action; changes nothing while a streaming preview is open.
    void tickTranscriptionProgress();
    // Turns the end (hundredths of a second) of a streamed segment into the
    // pending progress, which never falls, and a smoothed remaining time
    // that grows by at most a fifth per segment. Published with the preview.
    void applyMeasuredTranscriptionProgress(qint64 segmentEnd);
    // Starts the active recorder's prewarm on a later turn of the event loop.
    void prewarmActiveRecorder();
    static constexpr double etaSmoothingFactor = 0.3;
    std::unique_ptr<TimerSource::Timer> progressTimer;
    double estimatedTranscriptionDuration = 0;

    // --- Re-transcription snapshots -------------------------------------------------
    // At most one per note, present exactly while a re-transcription of it runs.
    QHash<QUuid, std::shared_ptr<ReTranscriptionSnapshot>> reTranscriptionSnapshots;
    // Captures the note as it is now; refused (false) while the note already
    // has a snapshot, so a second run can never overwrite the first one's.
    bool captureReTranscriptionSnapshot(const Message& note);
    // Writes the snapshot back into the note, the status last.
    static void restoreReTranscriptionSnapshot(const ReTranscriptionSnapshot& snapshot, Message& note);
    QSet<QUuid> reTranscriptionTranslationResetIDs;
    // A snapshot exists, the note is the one being transcribed, or its
    // meeting is being re-transcribed.
    bool isMessageBeingReTranscribed(const QUuid& messageID) const;
    // Marks the note's snapshot abandoned while no newer transcript was
    // committed to the note since the capture; otherwise nothing.
    void markReTranscriptionAbandoned(const std::optional<QUuid>& messageID);
    bool isReTranscriptionAbandoned(const std::optional<QUuid>& messageID) const;
    // True (with its log line) when the result a run holds belongs to a
    // re-transcription that was cancelled, and must be dropped.
    bool discardCancelledReTranscriptionResult(const QString& label) const;
    // What a cancelled run leaves in the note being transcribed: during a
    // re-transcription nothing (the snapshot is marked abandoned), else the
    // streamed partial text, else a text saying the audio was kept. Saves.
    QCoro::Task<void> handleTranscriptionCancelled(QString label, std::optional<QString> streamedTimestampedText);

    // --- Outcomes of a run: auto-copy, empty and too-short results, failures ---
    enum class AutoCopyOutcome { copied, autoCopyOff, voiceTypingNote, noLiveNote, notATranscript };
    // The dictation session of the note being transcribed; none for notes
    // that came from no dictation.
    std::optional<QUuid> transcribingVoiceTypingSessionID() const;
    bool isAppleSpeechLiveSessionForTranscribingNote() const;
    // The running transcription still belongs to the import that started it.
    bool isTranscriptionStillWanted() const;
    bool hasVoiceTypingSession(const Message& note) const;
    void recordVoiceTypingStageForTranscribingNote(VoiceTypingStage stage, const QString& outcome,
                                                   const std::optional<QString>& errorCode);
    void markFinalTextReady();
    // Copies a finished transcript when the setting is on; never a
    // dictation's text, a failure or an abandoned re-transcription.
    AutoCopyOutcome autoCopyTranscript(const QString& text, const Message* note);
    // After a run committed its text: the note's title and translation (not
    // for a dictation), the automatic copy from `copiedNote` and the last
    // transcribed text.
    void finishCommittedTranscript(const QString& committed, const Message* copiedNote);
    // Saves the notes in the background and records the save for the
    // dictation's diagnostics; false when the save failed.
    QCoro::Task<bool> saveCommittedTranscript();
    // True when a special path took the empty result over (recycled note,
    // cancelled or deferred re-transcription, dictation). The result's save
    // is awaited; what follows it comes once it has answered.
    QCoro::Task<bool> handleEmptyTranscriptionResult(QString label);
    // The same for audio too short to transcribe: the note says so at once,
    // the status once its save has answered.
    QCoro::Task<void> handleTooShortAudio(QString label, double duration, double minimum);
    // Shows the quiet-input explanation recorded for the session, if any.
    bool showQuietInputExplanation(const std::optional<QUuid>& sessionID, double now);
    // A failure during the re-transcription of a real transcript goes into
    // the snapshot, not into the note.
    bool deferReTranscriptionFailure(const QUuid& messageID, const std::optional<QString>& detail);
    // True when deferred or written; false when the note is not live. The
    // failure is in the note when it returns; with `save` its save is awaited
    // by a task of its own, whose failure is only logged.
    bool markTranscriptionFailed(const QUuid& messageID, const std::optional<QString>& detail, bool save);
    bool markTranscribingMessageFailed(const std::optional<QString>& detail, bool save);
    // True when the failure of a quick dictation was handled here (its
    // partial text kept, and copied when nobody copied since it began);
    // false for every other note, which the caller marks failed.
    bool resolveTranscriptionFailure(const QString& message, const std::optional<QString>& detail);
    // An audio file that cannot be read ends the run the same way on every
    // engine: a waiting dictation gets `message`, any other note is marked
    // failed with the empty-audio line. True in the second case, where the
    // caller may show a status.
    bool failTranscriptionForUnreadableAudio(const QString& message);
    bool isLiveVoiceTypingSession(const QUuid& sessionID) const;
    // The gate operation a note's transcription asks for: the note of a
    // dictation is voice typing, a recording is a recording transcription,
    // anything else a file transcription.
    TranscriptionGateOperation transcriptionGateOperation(const Message& note) const;

    // --- Backend readiness and the note being transcribed ---------------------
    // The note has the id of currentTranscribingMessage and is not in the
    // Recycle Bin; no note passes while nothing is being transcribed.
    bool isCurrentTranscribingNote(const Message& note) const;
    // The index in messages of the first note that passes.
    std::optional<qsizetype> currentTranscribingNoteIndex() const;
    // A transcription cannot run on the backend: the recording is kept, the
    // note marked failed with the detail (unless the failure resolution took
    // it over), the message shown in the status item and the floating
    // recorder closed. `reason` is the snake_case code of the log line.
    void reportBackendNotReady(const QString& message, const std::optional<QString>& detail, const QString& reason);
    // The report for a model that failed to load or cannot take work.
    void refuseBackendNotReady();
    // "Error: " and the explanation of the snapshot's reason; the generic
    // not-ready text without a snapshot or an explanation.
    static QString modelNotReadyMessage(const std::optional<AppleSpeechCapabilitySnapshot>& snapshot);
    // The same explanation as a detail line; the model line without one.
    static QString modelFailureDetailLine(const std::optional<AppleSpeechCapabilitySnapshot>& snapshot);
    // Where the transcription of a note ends: progress reset, admission
    // open again, the status item's recording mark off, no note transcribing.
    void finishTranscriptionState();

    // --- Route receipt of the note being transcribed --------------------------
    // The one way a run changes the receipt after the route decision: the
    // edit works on a copy of the transcribing note's receipt, which is then
    // stored back into the note; saving is the caller's. Nothing happens when
    // no live note is being transcribed or its note has no receipt yet.
    void recordASRRouteReceipt(const std::function<void(ASRRouteReceipt&)>& edit);
    // Only when the receipt has a Virevid execution record.
    void markVirevidExecutionPersisted(bool persisted);
    // The engine's reported language, trimmed; "unavailable" when blank.
    void recordDetectedLanguage(const Qwen3ASR17BTranscriptionResult& result);
    void recordDetectedLanguage(const SenseVoiceTranscriptionResult& result);
    // Appends the count and the ranges text ("a-b,c-d", one decimal) to the
    // route; the coverage can only fall, and stays when the total is not
    // positive.
    void recordFailedWindows(int count, const QString& failedRanges, double totalSeconds, double failedSeconds);
    void recordQwen3LiveRoute();
    // One pass up to 30 s of audio (30 s included), bounded chunks beyond.
    void recordQwen3Segmentation(double audioDurationSeconds);
    void recordAppleSpeechLocale(const AppleSpeechTranscriptionResult& result);
    void recordAppleSpeechLiveToFileFallback();
    void recordVirevidSegmentation(bool usedVoiceActivityDetection);
    void recordVirevidVADModelMissing();

    // --- Dispatch of one note ------------------------------------------------------
    // Admission of a note's transcription: the gate operation and wait by the
    // admission rule, runGatedTranscription as the gate's body.
    // `stop` is the caller's cancellation; only the model-load wait watches it.
    QCoro::Task<void> transcribeMessage(std::shared_ptr<Message> note, std::optional<QUuid> voiceTypingSessionID,
                                        QUrl audioFile, bool skipReadinessRefusal, std::stop_token stop = {});
    QCoro::Task<void> runGatedTranscription(std::shared_ptr<Message> note, std::optional<QUuid> voiceTypingSessionID,
                                            QUrl audioFile, bool skipReadinessRefusal, std::stop_token stop = {});
    // The admission rule: a dictation's session id first, then a recorded
    // note; anything else, no note included, is a file transcription.
    static TranscriptionGateOperation transcriptionGateOperation(const Message* note,
                                                                 const std::optional<QUuid>& voiceTypingSessionID);
    // The end bookkeeping of the gate's body: clears only the markers that
    // still name this note and this session.
    void endGatedTranscription(const std::shared_ptr<Message>& note, const std::optional<QUuid>& voiceTypingSessionID);
    // Readiness, the model-load wait, the route and the engine; fails only
    // with the wait's errors and those of the runs other than Virevid's.
    QCoro::Task<void> transcribeAudio(QUrl audioFile, bool skipReadinessRefusal, std::stop_token stop = {});
    // Polls every 50 ms until the model is loaded; a load error, the stop
    // or a note no longer wanted ends it with its error.
    QCoro::Task<void> waitForModelLoad(std::stop_token stop);
    // The note's text while its model loads and once it is loaded; the
    // save is awaited, the caller re-checks the state after it.
    QCoro::Task<void> showWaitingForModel();
    QCoro::Task<void> showModelLoadedProceeding();
    QCoro::Task<void> dispatchToEngine(QUrl audioFile, bool skipReadinessRefusal);
    QCoro::Task<void> finishAppleSpeechFileRun(std::optional<QUuid> messageID);
    // The user's stop: ignored unless a transcription runs and may be cancelled.
    void cancelTranscription();
    // Asks the active backend's work to stop and returns at once; the run
    // ends through its own cancellation path.
    void cancelActiveBackendWork();
    // The engine runs of the other local backends; each ends the note itself.
    QCoro::Task<void> runParakeetTranscription(QUrl audioFile);
    QCoro::Task<void> runSenseVoiceTranscription(QUrl audioFile);
    QCoro::Task<void> runQwen3ASRTranscription(QUrl audioFile);

    // --- Re-transcription, retries and timestamp recovery ---------------------------
    // "Re-transcribe": the note's audio again with the current backend, its
    // old transcript in a snapshot until the run is resolved. Never fails.
    QCoro::Task<void> reTranscribeMessage(std::shared_ptr<Message> note);
    // A refusal logged and shown; a persistent one marks a note that has no
    // real transcript failed, anything else becomes the card's notice.
    void reportReTranscriptionRefusal(Message& note, const QString& text, const QString& reason, bool persistent);
    // What a run that ended (with `failure` when it threw) leaves in the
    // note; what it stores is awaited (a failed save is logged).
    QCoro::Task<void> resolveReTranscription(std::shared_ptr<Message> note, ReTranscriptionSnapshot localCopy,
                                             std::exception_ptr failure);
    // "Retry" of an interrupted video: its extracted audio transcribed again,
    // else the original video imported again.
    QCoro::Task<void> retryInterruptedVideoTranscription(std::shared_ptr<Message> note);
    // "Choose Another Video…": throws the video check's error.
    QCoro::Task<void> replaceVideoAndReimport(std::shared_ptr<Message> note, QUrl video);
    // Settles a video note still marked active after its run; a no-speech
    // result's save is awaited.
    QCoro::Task<void> commitNoSpeechResult(std::shared_ptr<Message> note);
    // Only for live notes: the video note becomes retryable with the detail.
    // Their saves, as a written failure's, are awaited by a task of their own.
    void markVideoImportIncomplete(Message& note, const std::optional<QString>& detail, bool save);
    void markVideoSourceUnavailable(Message& note, const QString& errorDescription);
    // The note's timed lines on demand: its own, its meeting manifest's, or a
    // new run of the active backend under the gate. Never fails; none on
    // every failure. The note is never changed.
    QCoro::Task<std::optional<QString>> recoverTimestamps(std::shared_ptr<Message> note);
    // The gated work of recoverTimestamps.
    QCoro::Task<std::optional<QString>> timestampedTranscription(std::shared_ptr<Message> note);
    // "[start --> end]  text" per spoken segment of the note's meeting.
    std::optional<QString> meetingTimestampLines(const Message& note) const;
    QCoro::Task<std::optional<QString>> virevidTimestampedTranscription(std::shared_ptr<Message> note,
                                                                        TranscriptionLanguage language);
    QCoro::Task<std::optional<QString>> appleSpeechTimestampedTranscription(std::shared_ptr<Message> note,
                                                                            TranscriptionLanguage language);

private:
    QCoro::Task<void> showModelWaitText(QString text);
    // The save of a failure written into the note, awaited by a task of its
    // own: the caller reports the failure at once whatever the save answers,
    // and a save that fails is logged.
    void saveWrittenFailure(const QUuid& messageID);

    VirevidState& m_state;
    VirevidStateServices& m_services;
};
