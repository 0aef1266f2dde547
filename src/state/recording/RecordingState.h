#pragma once

#include "state/MaxRecordingDuration.h"
#include "state/VirevidStateRecords.h"
#include "core/Clock.h"
#include "library/record/MessageSourceType.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QCoro/QCoroFwd>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class AudioPlayer;
class AUHALRecorderControl;
class AudioRecorderDelegate;
class Message;
class PlaybackClock;
class RecorderControl;
class VirevidState;
struct VirevidStateServices;
enum class AUHALSilenceCause;

// The recording slice: the toggle, starting, pausing and stopping a recording,
// the note made from it, interruptions, and note playback.
// Owned by the app-wide state, which hands it out; it reaches the other
// slices through the state. GUI thread only.
class RecordingState final {
public:
    RecordingState(VirevidState& state, VirevidStateServices& services);
    ~RecordingState();
    RecordingState(const RecordingState&) = delete;
    RecordingState& operator=(const RecordingState&) = delete;

    // --- Recording -------------------------------------------------------------
    // The two recorders; null only where a test records nothing.
    const std::shared_ptr<RecorderControl> recorder;
    const std::shared_ptr<AUHALRecorderControl> auhalRecorder;
    std::optional<QUrl> recordedFile;
    // When each microphone's quiet-input notice was last shown.
    QHash<QString, double> quietInputNoticeLastShown;
    std::optional<double> recordingStartTime;
    quint64 recordingPauseGeneration = 0;
    RecordingActiveTimeline recordingActiveTimeline;
    bool recordingStopInProgress = false;
    std::optional<QString> pendingRecordingDeviceToastUID;
    std::unique_ptr<TimerSource::Timer> maxDurationTimer;
    double maxDurationElapsed = 0;
    std::optional<double> maxDurationTimerStartDate;
    static constexpr double minimumRecordingDuration = 1.0;
    MessageSourceType currentRecordingSourceType = MessageSourceType::recorded;
    std::optional<QUuid> currentRecordingVoiceTypingSessionID;
    // The recorder the running recording was started with (true: the
    // microphone recorder): stop, tail, pause and resume use it, whatever
    // "useAUHALRecorder" says by then. None while nothing records.
    std::optional<bool> activeRecorderIsAUHAL;
    // From the toggle that starts a recording until its start has committed
    // or been undone: a second start is refused meanwhile.
    bool recordingStartInProgress = false;
    // A dictation start that came while an older start was being undone,
    // run once that start has settled.
    std::function<void()> deferredRecordingStart;
    std::optional<QUuid> startingFnSessionID;
    std::optional<QUuid> startingShortcutSessionID;
    // The start has committed or been undone: the next start may come.
    void settleRecordingStart();


    // --- Recording control -------------------------------------------------------
    // The one entry that starts and stops every microphone recording; a stop
    // returns once its note is transcribed (or failed).
    QCoro::Task<void> toggleRecord(bool voiceTyping, std::optional<QUuid> fnSessionID,
                                   std::optional<QUuid> shortcutSessionID, bool startCueAlreadyPlayed, bool ownerStop);
    // For a termination signal: stops the running recording (or waits for
    // the stop under way) until its note is saved, then calls `done` once,
    // also when the stop did not end within `kTerminationStopSeconds`; at
    // once when nothing records. The note's transcription is not waited for.
    static constexpr double kTerminationStopSeconds = 5.0;
    void stopRecordingForTermination(std::function<void()> done);
    // The toggle where nobody awaits it (a timer, a deferred start); errors end in the log.
    static QCoro::Task<void> toggleRecordDetached(QPointer<VirevidState> state, bool voiceTyping,
                                                  std::optional<QUuid> fnSessionID,
                                                  std::optional<QUuid> shortcutSessionID,
                                                  bool startCueAlreadyPlayed, bool ownerStop);
    // "fn", "shortcut" or "normal-recording".
    static QString recordingTriggerLabel(const std::optional<QUuid>& fnSessionID,
                                         const std::optional<QUuid>& shortcutSessionID);
    // A dictation's tail before its recorder stops.
    QCoro::Task<void> runVoiceTypingTail(std::optional<QUuid> sessionAtStop);
    QCoro::Task<void> stopActiveRecorder(std::optional<QUuid> sessionAtStop);
    // A recording's transcription that threw: the failure is resolved, or
    // the note still showing its placeholder is marked failed.
    void markRecordedTranscriptionFailed(const std::shared_ptr<Message>& note, const std::exception_ptr& failure);
    // The stop's note: made, saved and transcribed under the gate; the
    // stop's clean-up is done here on every path.
    QCoro::Task<void> createNoteFromFinishedRecording(std::optional<QUuid> sessionAtStop);
    // The end of a stop that leaves no note, and the release of the
    // recording state once its note is saved.
    void finishRecordingStop(const std::optional<QUuid>& sessionAtStop);
    // The note of a recording: its placeholder text by the source type and
    // its time from the recording's start (now without one).
    std::shared_ptr<Message> makeRecordingNote(const QUrl& file, std::optional<double> startTime,
                                               MessageSourceType sourceType, const QString& text) const;
    // Appends a recording's note and saves the list; on success the library
    // fallback notice, on failure the note taken out again, a dictation's
    // session failed as not saved, `failureLine` logged and the save-failure
    // status shown. The audio file stays either way. False when not saved.
    QCoro::Task<bool> saveRecordingNote(std::shared_ptr<Message> note, std::optional<QUuid> sessionID,
                                        QString failureLine);
    // Counts committed recordings, so that a recorder's late report of an
    // earlier recording never ends a newer one.
    quint64 recordingSerial = 0;
    // The gated transcription of a recording's note; throws the gate's or the
    // transcription's error.
    QCoro::Task<void> transcribeRecordedMessage(std::shared_ptr<Message> note, std::optional<QUuid> sessionID,
                                                QUrl file);

    // The start path, after the toggle's checks: requests microphone access;
    // the recording starts in the answer.
    void startRecordingAfterChecks(bool voiceTyping, std::optional<QUuid> fnSessionID,
                                   std::optional<QUuid> shortcutSessionID, bool startCueAlreadyPlayed);
    struct RecordingStartRequest {
        bool voiceTyping = false;
        std::optional<QUuid> fnSessionID;
        std::optional<QUuid> shortcutSessionID;
        bool useAUHAL = true;
        bool aac = false;
        QString fileExtension;
    };
    void handleRecordingPermission(bool granted, RecordingStartRequest request);
    QCoro::Task<void> runRecordingStart(RecordingStartRequest request);
    void logFnLatency(const QString& text) const;

    // The silence notice.
    // From the microphone recorder's silence alert of a recording of the session.
    void handleSilenceDetected(AUHALSilenceCause cause, quint32 deviceID, bool voiceDetected,
                               std::optional<QUuid> sessionID);
    // "uid:" and the UID when known and not empty, else "id:" and the id.
    static QString audioDeviceKey(const std::optional<QString>& uid, quint32 deviceID);

    // Status texts, device notices and the library fallback notice.
    // "recording_paused" or "recording_active", by the pause state.
    QString recordingStatusText() const;
    // The status text of a recording that did not start, also shown on the
    // window's notice line for a while.
    void showRecordingStartFailure(const QString& text);
    // Names the input the new recording uses, once per device.
    static QCoro::Task<void> announceRecordingDevice(QPointer<VirevidState> state, bool withAUHALRecorder,
                                                     bool preferBuiltIn);
    void handleRecordingDeviceSwitched(const QString& deviceName);
    // The library fallback notice is shown once per launch.
    bool didShowLibraryFallbackNoticeThisLaunch = false;
    void showLibrarySaveFallbackNotice(std::uint64_t fallbackWritesBeforeSave, const std::optional<QUuid>& sessionID);

    // Recorder and player callbacks.
    void stopPlayback();
    void handleRecorderEncodeError(const QString& detail);
    // The capture recorder's default-input recording ended (by a stop, or
    // by itself when its input went).
    void handleRecorderFinishedRecording(bool successfully);
    void audioPlayerDidFinishPlaying(bool successfully);
    // The capture recorder's delegate; forwards to the state while it exists.
    const std::shared_ptr<AudioRecorderDelegate> recorderDelegate;
    static std::shared_ptr<AudioRecorderDelegate> makeRecorderDelegate(VirevidState& state);

    // Interrupted recordings.
    QCoro::Task<void> handleCaptureSessionInterruption();
    QCoro::Task<void> handleSystemSleepInterruption();
    // A write failure ends the recording like a lost device but keeps the
    // microphone choice, as sleep does.
    QCoro::Task<void> handleRecordingInterruption(bool sleep, bool keepMicrophoneChoice);
    // The interruption's handling started from a recorder's report; nobody
    // awaits it, and it holds the state weakly.
    static QCoro::Task<void> interruptRecordingDetached(QPointer<VirevidState> state, bool sleep,
                                                   bool keepMicrophoneChoice);
    // None when the note could not be saved.
    QCoro::Task<std::shared_ptr<Message>> createInterruptedRecordingMessage(QUrl file, std::optional<double> startTime,
                                                                          MessageSourceType sourceType,
                                                                          std::optional<QUuid> sessionID);

    // Pause, resume and the maximum duration.
    bool isPauseAvailable() const;
    QCoro::Task<void> pauseRecording();
    QCoro::Task<void> resumeRecording();
    void beginRecordingTimeline(double uptime);
    // Ends any pause of the recording, a transition under way included, and
    // its timeline; late pause and resume results find a new generation.
    void endRecordingPauseState();
    void startMaxDurationTimer();
    void stopMaxDurationTimer();
    void pauseMaxDurationTimer();
    void resumeMaxDurationTimer();
    // Seconds of the limit; none for unlimited.
    static std::optional<double> maxRecordingDurationSeconds(MaxRecordingDuration duration);

    // --- Note playback -----------------------------------------------------------
    std::shared_ptr<AudioPlayer> audioPlayer;
    // Starts a freshly made player; by default it plays it.
    std::function<bool(AudioPlayer& player)> startNotePlayer;
    // Both answer whether the note plays. When its file was tried and could
    // not be played (the player could not be made, or did not start or
    // resume), `failure`, when given, takes the failure's user text, empty
    // when it has none; it is left alone for a note that was refused or has
    // no audio.
    bool playAudioForMessage(const Message& note, bool allowRecycled, std::optional<QString>* failure = nullptr);
    bool playAudioFromTimestamp(const Message& note, double seconds, std::optional<QString>* failure = nullptr);
    void pausePlayback();
    void startPlaybackTimer();
    std::optional<QUuid> lastPlaybackMessageID;
    double lastPlaybackTime = 0;
    double lastPlaybackDuration = 0;
    double lastPlaybackTimestamp = 0;
    // Advanced by the playback timer; only the views that show the position observe it.
    const std::shared_ptr<PlaybackClock> playbackClock;
    std::unique_ptr<TimerSource::Timer> playbackTimer;

private:
    VirevidState& m_state;
    VirevidStateServices& m_services;
};
