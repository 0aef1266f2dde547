#pragma once

#include "platform/apps/RunningApplications.h"
#include "state/VirevidStateRecords.h"
#include "text/TranscriptionLanguage.h"
#include "voicetyping/VoiceTypingInputRoute.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QPointer>
#include <QUuid>
#include <QtGlobal>
#include <QCoro/QCoroFwd>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

class Message;
class TaskHandle;
class VirevidState;
class VoiceTypingLivePreview;
class VoiceTypingStreamingTextInserter;
struct AppleSpeechCapabilitySnapshot;
struct AppleSpeechLiveTranscriptionUpdate;
struct AppleSpeechLiveVoiceTypingState;
struct FloatingRecorderState;
struct MeetingPreviewAvailability;
struct MeetingPreviewCallOutcome;
struct ParakeetTranscriptionResult;
struct Qwen3ASR17BLiveVoiceTypingState;
struct RunningApplication;
struct VirevidStateServices;
struct VoiceTypingInsertionResult;
struct VoiceTypingTailConfiguration;
enum class VoiceTypingLiveInsertionDisposition;

// The voice-typing slice: the dictation sessions of the trigger key and the
// keyboard shortcut, their live previews and live insertions, the delivery of
// a dictation's text and the notice of a dictation that could not start.
// Owned by the app-wide state, which hands it out; it reaches the other
// slices through the state. GUI thread only. Design notes: docs/design/voice-typing.md.
class VoiceTypingState final {
public:
    VoiceTypingState(VirevidState& state, VirevidStateServices& services);
    ~VoiceTypingState();
    VoiceTypingState(const VoiceTypingState&) = delete;
    VoiceTypingState& operator=(const VoiceTypingState&) = delete;

    // How a live insertion of a voice-typing session ended.
    using VoiceTypingLiveInsertionDisposition = ::VoiceTypingLiveInsertionDisposition;

    // --- Voice typing ----------------------------------------------------------------
    // A session opened by the trigger key or by the keyboard shortcut.
    bool isVoiceTypingSessionActive() const;

    std::shared_ptr<VoiceTypingLivePreview> voiceTypingLivePreview;
    bool voiceTypingLivePreviewSinkInstalled = false;
    // The end of removing the live-preview sample sink: the live samples stay
    // attached while a live Qwen3-ASR or system analyser session runs.
    QCoro::Task<void> removeVoiceTypingLiveAudioSink();
    QHash<QUuid, TranscriptionLanguage> voiceTypingLanguageAtStartBySession;
    std::shared_ptr<Qwen3ASR17BLiveVoiceTypingState> qwen3ASR17BLiveVoiceTypingState;
    std::shared_ptr<AppleSpeechLiveVoiceTypingState> appleSpeechLiveVoiceTypingState;
    QHash<QUuid, std::shared_ptr<VoiceTypingStreamingTextInserter>> qwen3ASR17BLiveInserterBySession;
    QHash<QUuid, std::shared_ptr<VoiceTypingStreamingTextInserter>> appleSpeechLiveInserterBySession;
    QHash<QUuid, VoiceTypingLiveInsertionDisposition> qwen3ASR17BLiveInsertionDispositionBySession;
    QHash<QUuid, VoiceTypingLiveInsertionDisposition> appleSpeechLiveInsertionDispositionBySession;
    bool shortcutRecordingInProgress = false;
    std::optional<QUuid> shortcutVoiceTypingSessionID;
    QHash<QUuid, QUuid> voiceTypingSessionByMessageID;
    QHash<QUuid, qint64> voiceTypingPasteboardChangeCountAtStart;
    QHash<QUuid, ApplicationTarget> voiceTypingTargetPIDBySession;
    QHash<QUuid, std::shared_ptr<VoiceTypingTailConfiguration>> voiceTypingTailConfigurationBySession;
    // Quiet-input notices by dictation session.
    QHash<QUuid, QuietInputExplanation> quietInputExplanationBySession;
    // Removes every per-session entry of a dictation (its note link, quiet
    // input explanation, clipboard count, target, tail configuration, live
    // inserters and dispositions, language), so that no later session sees
    // what an old one left.
    void forgetVoiceTypingSession(const QUuid& sessionID);
    QSet<QUuid> failedVoiceTypingSessionIDs;
    VoiceTypingBackendOwnership voiceTypingBackendOwnership;
    bool fnKeyRecordingStarted = false;
    bool fnPressOpenedSession = false;
    std::optional<double> fnKeyPressTime;
    std::optional<QUuid> fnFeedbackPresentedSessionID;
    std::optional<QUuid> fnSessionID;
    QHash<QUuid, std::shared_ptr<FloatingRecorderState>> pendingFnStartFailureHUD;
    std::optional<double> startFailureHUDVisibleUntil;
    std::shared_ptr<TaskHandle> fnMuteDelayTask;
    std::shared_ptr<TaskHandle> shortcutMuteDelayTask;
    // The kind of the selected input device, judged by its name.
    VoiceTypingInputRoute voiceTypingInputRoute() const;

    // --- The records of a session ---------------------------------------------------
    // Called by the press or shortcut that opened the session, after making
    // it current and before its recording starts: the live inserter of a
    // streaming session, the clipboard count, the application in front, the
    // tail, and the session's first event in the log.
    void beginVoiceTypingSession(const QUuid& sessionID, const QString& trigger);
    // A refused press, logged under an id of its own.
    void recordBlockedVoiceTypingStart(const QString& trigger, const QString& reason);
    // The backend's identifier, or the Virevid model's file stem.
    QString voiceTypingDiagnosticsModelName() const;

    // --- Voice-typing sessions as recording control sees them ------------------------
    // Each id that was given still names the trigger-key or shortcut session.
    bool isVoiceTypingSessionCurrent(const std::optional<QUuid>& fnSessionID,
                                     const std::optional<QUuid>& shortcutSessionID) const;
    // Binds a dictation note to the session at stop, else to the current
    // recording's session; other notes stay unbound.
    void attachVoiceTypingSession(const Message& note, const std::optional<QUuid>& sessionAtStop);
    // The note bound to the session, while it is not in the recycle bin.
    std::shared_ptr<Message> voiceTypingMessage(const QUuid& sessionID) const;
    void clearVoiceTypingSessionState(const QUuid& sessionID);
    // Forwarded to voice typing.
    QCoro::Task<void> endVoiceTypingSessionStoppedOutsideOwner(QUuid sessionID);

    // --- A dictation that could not start ----------------------------------------------
    void reportVoiceTypingStartFailure(const std::optional<QUuid>& fnSessionID,
                                       const std::optional<QUuid>& shortcutSessionID, const QString& outcome,
                                       const QString& errorCode);
    FloatingRecorderState startFailureHUDState(const QString& outcome) const;
    void showStartFailureHUD(const FloatingRecorderState& state);

    // --- Delivery of a dictation's text ---------------------------------------------
    // True exactly when the text was inserted; the outcome is reported on
    // the floating recorder, the status item and the diagnostics.
    QCoro::Task<bool> insertVoiceTypingResult(QString text, std::optional<QUuid> sessionID,
                                              std::optional<ApplicationTarget> targetProcessID);
    void reportVoiceTypingInsertionResult(const VoiceTypingInsertionResult& result);

    // --- The trigger-key session: key down, release, cancellation --------------------
    // Assigns the key monitor's down, chord and up callbacks; each starts
    // its handling on a later turn and does nothing once the state is gone.
    void installFnKeyHandlers();
    QCoro::Task<void> handleFnKeyDown(quint64 pressSerial, bool triggerIsFn, double remainingGrace);
    QCoro::Task<void> handleFnKeyUp(double releaseUptime);
    QCoro::Task<void> handleFnChord(QString key, bool afterFeedback);
    // One piece of an Fn press's feedback that waits for the chord check.
    struct DeferredFnFeedback {
        quint64 pressSerial = 0;
        double delay = 0;
        std::function<bool()> isStillValid;
        QString reason;
        std::function<void(bool chordOrSuperseded)> onSkipped;
        std::function<void()> present;
    };
    void deliverDeferredFnFeedback(DeferredFnFeedback feedback);
    void presentFnRecordingFeedback(const QUuid& sessionID, bool playStartCue);
    void resolvePendingStartFailureHUD(bool suppressed, const QUuid& sessionID);
    void cancelPendingFnSession(const QString& reason);
    void clearRecordingDeviceToast();
    // The session whose key went up; the delayed mute leaves it alone.
    std::optional<QUuid> fnReleasedSessionID;
    // The dictation's output mute, unless a meeting records the system's sound.
    void muteOutputForFnSessionNow();
    // The session's capture cancelled where nobody awaits it; a failure ends
    // as `failureLine` in the log.
    static QCoro::Task<void> cancelVoiceTypingCaptureDetached(QPointer<VirevidState> state, QUuid sessionID,
                                                             QString failureLine);

    // --- Shortcut dictation, live stream, outcome after an interruption ---------------
    // Closes a dictation that recording control cut short, with the note it
    // saved (none when it saved none): delivers the text unless live typing
    // did, logs the outcome and resets the key state while no other session
    // has become current.
    QCoro::Task<void> finishVoiceTypingAfterInterruption(QUuid sessionID, std::shared_ptr<Message> note);
    // The toggle-recording shortcut's press: starts a dictation, or stops the
    // one it started and delivers its text.
    QCoro::Task<void> toggleRecordWithTyping();
    // Ends a dictation's capture: its live preview as cancelled, the
    // recorder's live samples, and the session's own live Qwen3-ASR and
    // analyser sessions; records of other sessions stay.
    QCoro::Task<void> cancelVoiceTypingCapture(QUuid sessionID);

    // --- The live preview on the state -----------------------------------------------
    // The dictation preview's samples sink, as the recorder's live-sample
    // callback takes them.
    using VoiceTypingLivePreviewSink = std::function<void(const std::vector<float>& samples)>;
    // Whether Parakeet can serve a preview call now: unsupported for another
    // backend, the fallback compute units or a chosen language; busy while
    // the transcription gate is held; not ready without a loaded model.
    MeetingPreviewAvailability livePreviewBackendStatus() const;
    // Why the session may have no live preview; none when it may.
    std::optional<QString> voiceTypingLivePreviewBlockReason(const std::optional<QUuid>& sessionID) const;
    // Called once a dictation's recording with live samples has started:
    // starts the session's preview and installs its sink on the recorder,
    // or removes any sink when the session may have no preview; a session
    // that ended during the installation takes its preview down again.
    QCoro::Task<void> startVoiceTypingLivePreviewIfEligible(std::optional<QUuid> sessionID);
    // Ends any running preview when the session may have none ("not_voice_typing",
    // "not_eligible"); otherwise the new preview's sink.
    VoiceTypingLivePreviewSink makeVoiceTypingLivePreviewSink(const std::optional<QUuid>& sessionID, bool startLoop);
    // Starts the shared preview for the session over this state, which it
    // holds only weakly; its first words and failures go to the diagnostics.
    VoiceTypingLivePreviewSink startVoiceTypingLivePreview(const QUuid& sessionID, bool startLoop);
    // The session still records as the current dictation, with no stop under
    // way, on Parakeet, with no meeting capture and live text not disabled.
    bool isVoiceTypingLivePreviewWanted(const QUuid& sessionID) const;
    // One preview call through the Parakeet engine; refusals, a model reload
    // and an engine that is not ready are skips, other errors failures.
    QCoro::Task<MeetingPreviewCallOutcome> transcribeVoiceTypingPreview(std::vector<float> samples,
                                                                        std::stop_token stop = {});
    // Ends the session's preview, or whatever preview runs without one.
    void stopVoiceTypingLivePreview(const std::optional<QUuid>& sessionID, const QString& reason);

    // --- The state as the meeting live preview's engine ------------------------------
    // One meeting preview call: as a dictation's, but its text is finished
    // as a meeting window's is (silence gives the empty text) and made one
    // line. Its availability is livePreviewBackendStatus.
    QCoro::Task<MeetingPreviewCallOutcome> transcribeMeetingPreview(std::vector<float> samples,
                                                                    std::stop_token stop = {});

    // --- Live stream of a key-held dictation to the system speech analyser ------------
    // Called by recording control before the microphone opens: starts the
    // analyser's live session for a trigger-key session, also on a status
    // bypass within its budget. A stream that cannot start leaves the
    // session final-only (its live inserter removed); it never fails.
    QCoro::Task<void> startAppleSpeechLiveVoiceTyping(std::optional<QUuid> sessionID);
    // One update of the session's live analysis: its milestones, and its
    // finalized text typed once the key has been held long enough.
    QCoro::Task<void> handleAppleSpeechLiveUpdate(QUuid sessionID, AppleSpeechLiveTranscriptionUpdate update);

private:
    // A preview call's text once Parakeet answered. Called after the await,
    // so it must not assume the state still exists.
    using ParakeetPreviewFinish = std::function<MeetingPreviewCallOutcome(const ParakeetTranscriptionResult& result)>;
    // The preview call both previews share: the backend status first, then
    // Parakeet's preview, its refusals and errors made outcomes.
    QCoro::Task<MeetingPreviewCallOutcome> transcribePreviewWithParakeet(std::vector<float> samples,
                                                                         std::stop_token stop,
                                                                         ParakeetPreviewFinish finish);

    // Live stream helpers. The session is still the current key session
    // and still meant to stream.
    bool isStartingAppleSpeechLiveStream(const QUuid& sessionID) const;
    // The session goes on final-only; the recorder's live samples are
    // cleared only while it is still the current session.
    QCoro::Task<void> fallBackToFinalOnly(QUuid sessionID);
    // Whether a snapshot that is not ready may still be streamed.
    QCoro::Task<bool> decideAppleSpeechLiveStatusBypass(AppleSpeechCapabilitySnapshot snapshot);
    QCoro::Task<void> clearStreamingSamples();

    QCoro::Task<void> startShortcutDictation();
    QCoro::Task<void> stopShortcutDictation();
    static QCoro::Task<void> muteShortcutOutputLater(QPointer<VirevidState> state, std::shared_ptr<TaskHandle> task,
                                                     QUuid session);
    void hideShortcutPanelAfter(std::chrono::milliseconds delay);
    // The application in front when the session started, if known.
    std::optional<ApplicationTarget> voiceTypingTargetOf(const QUuid& sessionID) const;
    // Either slot names a session other than this one.
    bool anotherVoiceTypingSessionIsCurrent(const QUuid& sessionID) const;

    void openVoiceTypingDiagnostics(const QUuid& sessionID, const QString& trigger,
                                    const VoiceTypingTailConfiguration& tail, const QString& inputMode,
                                    const std::optional<RunningApplication>& frontmost);

    // The trigger-key session's helpers.
    void evaluateDeferredFnFeedback(const DeferredFnFeedback& feedback);
    void giveFnFeedback(quint64 pressSerial, bool triggerIsFn, double remainingGrace, const QString& reason,
                        std::function<void()> present, std::function<bool()> isStillValid = {},
                        std::function<void(bool)> onSkipped = {});
    void hideFloatingRecorderAfterDelay(double seconds);
    void scheduleFnOutputMute(const QUuid& sessionID);
    // Stops the recorder the running recording started with and drops its
    // file: the recording of a session that leaves no note.
    QCoro::Task<void> discardVoiceTypingRecording(QUuid sessionID);
    void closeFnSessionIfCurrent(const QUuid& sessionID);
    QCoro::Task<void> deliverFnResult(QUuid sessionID);

    // The text a finished dictation inserts, or none when it holds no
    // speech or its transcription failed.
    std::optional<QString> finishedDictationText(const Message* note) const;

    VirevidState& m_state;
    VirevidStateServices& m_services;
};
