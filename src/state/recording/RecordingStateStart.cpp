/*
 * Starts a recording, from a request that has passed its checks to a state that shows it as
 * running. startRecordingAfterChecks marks the start as in progress and asks for the microphone;
 * handleRecordingPermission takes the answer and launches runRecordingStart, which starts either
 * the AUHAL or the capture recorder and then commits. The session can end during the waits, so it
 * is checked both before the recorder starts and after. While the state exists, each way out must
 * reach settleRecordingStart, or the start would count as in progress for good and a deferred
 * start would never run.
 */
#include "state/recording/RecordingState.h"

#include "state/VirevidState.h"

#include "state/VirevidStateSettings.h"
#include "audio/RecorderError.h"
#include "audio/RecordingServices.h"
#include "audio/RecordingSettings.h"
#include "audio/capture/RecorderControl.h"
#include "audio/recorder/AUHALRecorderControl.h"
#include "audio/recorder/AUHALStartError.h"
#include "core/Error.h"
#include "core/Log.h"
#include "library/LibraryLifecycle.h"
#include "recognition/catalog/ASRBackend.h"
#include "state/hud/FloatingRecorderControl.h"
#include "voicetyping/FnLatencyTrace.h"
#include "voicetyping/VoiceTypingDiagnostics.h"
#include "state/languages/LanguagesState.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace Settings = VirevidStateSettings;

namespace {

// Logged by both session checks of runRecordingStart, before the recorder starts and after.
constexpr QStringView kExpiredStartLine = u"FnKeyMonitor: Session expired, cancelling stale recording start";

// The folder of the source type's recordings could not be named or made.
class RecordingFolderError final : public Error {
public:
    RecordingFolderError()
        : Error(u"recording_folder_unavailable"_s, u"The recordings folder is not available."_s,
                u"no audio folder for the recording"_s) {}
};

// Recorder callbacks come on the recorder's own thread; the state is only
// touched on the GUI thread, and only while it exists.
void onMainThread(QPointer<VirevidState> state, std::function<void(VirevidState&)> work) {
    // Queued even when the caller is already on the GUI thread, so the work never runs inside the
    // recorder's own call. The pointer is checked when the work runs, not when it is posted,
    // because the state may go in between.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state, work = std::move(work)] {
            if (state)
                work(*state);
        },
        Qt::QueuedConnection);
}

// The caller drops the returned task. A QCoro task starts at once and runs on without its handle,
// so nobody would see an exception; it is caught here and the recording goes on without the
// announcement.
QCoro::Task<> runDeviceAnnouncement(QPointer<VirevidState> state, bool withAUHALRecorder, bool preferBuiltIn) {
    try {
        QCoro::Task<void> announcing = RecordingState::announceRecordingDevice(state, withAUHALRecorder, preferBuiltIn);
        co_await std::move(announcing);
    } catch (...) {
        logLine(u"VirevidState: recording device announcement failed"_s);
    }
}

// The last net for errors that runRecordingStart does not handle itself. Without the settle in the
// handler, such an error would leave the start marked as in progress.
QCoro::Task<> runRecordingStartDetached(QPointer<VirevidState> state, RecordingState::RecordingStartRequest request) {
    if (!state)
        co_return;
    try {
        QCoro::Task<void> starting = state->recording().runRecordingStart(std::move(request));
        co_await std::move(starting);
    } catch (...) {
        logLine(u"Recording failed to start: unexpected error"_s);
        if (state)
            state->recording().settleRecordingStart();
    }
}

} // namespace

void RecordingState::logFnLatency(const QString& text) const { m_services.latencyTrace.logFnLatency(text); }

void RecordingState::settleRecordingStart() {
    recordingStartInProgress = false;
    startingFnSessionID.reset();
    startingShortcutSessionID.reset();
    // The exchange empties the slot, so a deferred start runs once. It is posted rather than
    // called, so it begins after the present caller has finished its own work, with the flags
    // above already cleared.
    if (std::function<void()> deferred = std::exchange(deferredRecordingStart, {}))
        m_state.postToEventLoop(std::move(deferred));
}

// The progress flag and the session ids are set before the permission request, whose answer may
// come later, so other code can see which start is pending.
void RecordingState::startRecordingAfterChecks(bool voiceTyping, std::optional<QUuid> fnSessionID,
                                             std::optional<QUuid> shortcutSessionID, bool startCueAlreadyPlayed) {
    recordingStartInProgress = true;
    startingFnSessionID = fnSessionID;
    startingShortcutSessionID = shortcutSessionID;
    m_services.library.cancelUnindexedRecordingRecovery();

    std::optional<QUuid> session;
    if (voiceTyping) {
        logFnLatency(u"toggleRecord entered (start branch)"_s);
        currentRecordingSourceType = MessageSourceType::fnQuick;
        // The Fn session wins if both ids are given; runRecordingStart picks in the same order, so
        // both name the same session.
        session = fnSessionID ? fnSessionID : shortcutSessionID;
    } else {
        currentRecordingSourceType = MessageSourceType::recorded;
    }
    currentRecordingVoiceTypingSessionID = session;
    if (session)
        m_state.voiceTyping().voiceTypingLanguageAtStartBySession.insert(*session, m_state.languages().selectedLanguage());

    if (m_state.isSoundEffectsEnabled() && !startCueAlreadyPlayed) {
        m_services.recording.playRecordingStartCue();
        if (voiceTyping)
            logFnLatency(u"start sound dispatched (async)"_s);
    }

    RecordingStartRequest request;
    request.voiceTyping = voiceTyping;
    request.fnSessionID = fnSessionID;
    request.shortcutSessionID = shortcutSessionID;
    // Read once and carried in the request: a setting changed while the permission is pending
    // cannot split the start between two recorders.
    request.useAUHAL = m_state.useAUHALRecorder();
    if (voiceTyping) {
        logFnLatency(u"before requestRecordPermission"_s);
        // Format and extension must agree. A dictation gets linear PCM in a wav file with either
        // recorder. An ordinary recording gets wav with the AUHAL recorder and AAC in m4a with the
        // capture recorder: useAUHAL false gives aac true and "m4a".
        request.aac = false;
        request.fileExtension = u"wav"_s;
    } else {
        request.aac = !request.useAUHAL;
        request.fileExtension = request.useAUHAL ? u"wav"_s : u"m4a"_s;
    }
    QPointer<VirevidState> self(&m_state);
    m_services.recording.requestMicrophoneAccess([self, request](bool granted) {
        if (self)
            self->recording().handleRecordingPermission(granted, request);
    });
}

void RecordingState::handleRecordingPermission(bool granted, RecordingStartRequest request) {
    if (request.voiceTyping)
        logFnLatency(u"permission callback (granted=%1)"_s.arg(granted ? u"true"_s : u"false"_s));
    if (!granted) {
        m_state.voiceTyping().reportVoiceTypingStartFailure(request.fnSessionID, request.shortcutSessionID,
                                                            u"permission_denied"_s, u"microphone_permission"_s);
        showRecordingStartFailure(u"Recording permission denied"_s);
        settleRecordingStart();
        return;
    }
    // The task is dropped here; the start carries on by itself and settles on its own.
    runRecordingStartDetached(QPointer<VirevidState>(&m_state), std::move(request));
}

QCoro::Task<void> RecordingState::runRecordingStart(RecordingStartRequest request) {
    QPointer<VirevidState> self(&m_state);
    const std::optional<QUuid> session = request.fnSessionID ? request.fnSessionID : request.shortcutSessionID;
    const bool preferBuiltIn =
        request.voiceTyping && RecordingSettings::voiceTypingPreferBuiltInMic.read(m_services.settings);
    if (request.voiceTyping)
        logFnLatency(u"inner Task started"_s);

    // No recorder runs yet, so there is nothing to stop and no file to remove.
    if (!m_state.voiceTyping().isVoiceTypingSessionCurrent(request.fnSessionID, request.shortcutSessionID)) {
        logLine(kExpiredStartLine.toString());
        m_services.recording.restoreOutputAfterRecording();
        settleRecordingStart();
        co_return;
    }

    // Placed after the session check, so an expired start does not cut off a note that is playing.
    stopPlayback();

    const MessageSourceType sourceType =
        request.voiceTyping ? MessageSourceType::fnQuick : MessageSourceType::recorded;
    std::exception_ptr failure;
    QUrl builtURL;
    std::optional<QUrl> recordedURL;
    try {
        // A folder that cannot be named and one that cannot be made end in the same error; mkpath
        // also succeeds when the folder already exists.
        const std::optional<QString> folder = m_services.library.audioDirectory(sourceType);
        if (!folder || !QDir().mkpath(*folder))
            throw RecordingFolderError();
        // A fresh UUID gives each recording its own file: "output_", 36 uppercase characters, a
        // dot and the extension.
        builtURL = QUrl::fromLocalFile(*folder + u"/output_"_s +
                                       QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u'.' +
                                       request.fileExtension);
        if (request.voiceTyping)
            logFnLatency(u"audio dir ensured, file path built"_s);

        if (request.useAUHAL) {
            if (!auhalRecorder)
                throw RecorderError(RecorderError::Kind::deviceNotAvailable);
            // The copy keeps the recorder alive through the waits below, even if the state and its
            // member go meanwhile. The callbacks are set before startRecording, so a report made
            // during the start finds them in place.
            const std::shared_ptr<AUHALRecorderControl> unit = auhalRecorder;
            unit->setOnDeviceInterrupted([self] {
                onMainThread(self, [](VirevidState& state) {
                    RecordingState::interruptRecordingDetached(&state, false, false);
                });
            });
            unit->setOnDeviceSwitched([self](const QString& name) {
                onMainThread(self, [name](VirevidState& state) { state.recording().handleRecordingDeviceSwitched(name); });
            });
            unit->setOnSleepInterrupted([self] {
                onMainThread(self, [](VirevidState& state) {
                    RecordingState::interruptRecordingDetached(&state, true, true);
                });
            });
            if (request.voiceTyping)
                logFnLatency(u"calling AUHAL.startRecording"_s);
            // Carries the session of this start, so handleSilenceDetected can tell whether that
            // session is still a current one and otherwise shows the toast alone.
            unit->setOnSilenceDetected([self, session](AUHALSilenceCause cause, AudioDeviceId device, bool voice) {
                onMainThread(self, [=](VirevidState& state) { state.recording().handleSilenceDetected(cause, device, voice, session); });
            });
            // Levels are timed from just before the recorder starts, and the time is taken when
            // the GUI thread handles the level: with a start at 100.0 and handling at 100.4 the
            // panel gets 0.4. The clock is a plain pointer, used only while the state exists, so
            // it must live as long as the state does.
            const double levelMeterStart = m_services.clock.nowSeconds();
            const Clock* clock = &m_services.clock;
            unit->setOnAudioLevel([self, levelMeterStart, clock](float level) {
                onMainThread(self, [=](VirevidState& state) {
                    state.services().floatingRecorder.setAudioLevel(level, clock->nowSeconds() - levelMeterStart);
                });
            });
            // An unknown stored value gives no backend, which compares unequal, so the step is
            // skipped. The step is awaited before the recorder starts, and it also runs for an
            // ordinary recording, with no session.
            const std::optional<ASRBackend> backend =
                asrBackendFromRaw(Settings::activeASRBackend.read(m_services.settings));
            if (backend == ASRBackend::appleSpeechTranscriber) {
                QCoro::Task<void> preparing = m_state.voiceTyping().startAppleSpeechLiveVoiceTyping(session);
                co_await std::move(preparing);
                if (!self)
                    co_return;
            }
            QCoro::Task<> starting = unit->startRecording(builtURL.toLocalFile(), preferBuiltIn, session);
            co_await std::move(starting);
            if (!self)
                co_return;
            if (request.voiceTyping)
                logFnLatency(u"AUHAL.startRecording returned"_s);
            QCoro::Task<AUHALRecorderControl::RunningState> reading = unit->runningState();
            const AUHALRecorderControl::RunningState running = co_await std::move(reading);
            if (!self)
                co_return;
            // A device that died during the start has already reported, to a
            // state that was not recording yet: committing now would show a
            // recording that nothing records and nothing ends.
            if (!running.isAudioUnitRunning)
                throw RecorderError(RecorderError::Kind::couldNotStartRecording);
            // A missing URL is accepted here, and the built path is used instead. The capture
            // recorder below is held to a stricter rule.
            if (running.activeRecordingURL)
                recordedURL = QUrl::fromLocalFile(*running.activeRecordingURL);
        } else {
            if (!recorder)
                throw RecorderError(RecorderError::Kind::deviceNotAvailable);
            const std::shared_ptr<RecorderControl> capture = recorder;
            capture->setOnCaptureSessionInterrupted([self] {
                onMainThread(self, [](VirevidState& state) {
                    RecordingState::interruptRecordingDetached(&state, false, false);
                });
            });
            // recorderDelegate must exist by now, as it is dereferenced without a check. Reports
            // of a finish or an encoding error come through it, while a lost input comes through
            // the callback above.
            QCoro::Task<> starting = capture->startRecording(
                builtURL, *recorderDelegate, request.aac ? RecorderFormat::aac : RecorderFormat::linearPCM);
            co_await std::move(starting);
            if (!self)
                co_return;
            recordedURL = capture->activeRecordingURL();
            // Its input went during the start, and the report came before
            // the recording it belongs to.
            if (!recordedURL)
                throw RecorderError(RecorderError::Kind::couldNotStartRecording);
        }
    } catch (...) {
        // Kept for later because a handler may not contain co_await, and the cleanup below has to
        // wait.
        failure = std::current_exception();
    }
    if (!self)
        co_return;

    if (failure) {
        logLine(u"Recording failed to start: "_s + errorUserDescription(failure, u"Unknown error"_s));
        if (session) {
            QCoro::Task<void> cancelling = m_state.voiceTyping().cancelVoiceTypingCapture(*session);
            co_await std::move(cancelling);
            if (!self)
                co_return;
        }
        // Asked after the wait for the cancelling, so the answer is current. A stale start reports
        // nothing to the user, since the panel may by now belong to a newer session, but it still
        // settles.
        if (m_state.voiceTyping().isVoiceTypingSessionCurrent(request.fnSessionID, request.shortcutSessionID)) {
            m_state.voiceTyping().reportVoiceTypingStartFailure(request.fnSessionID, request.shortcutSessionID,
                                                                u"recording_failed"_s,
                                                                AUHALStartError::diagnosticCode(failure));
            showRecordingStartFailure(u"Failed to start recording"_s);
            m_services.recording.setLevelMonitorPermission(m_services.recording.isMicrophoneAuthorized());
        } else {
            logLine(u"FnKeyMonitor: Stale session failed, ignoring cleanup to protect active session"_s);
        }
        settleRecordingStart();
        co_return;
    }

    // Only the AUHAL branch can arrive without a URL; the capture branch has thrown in that case.
    const QUrl recordingURL = recordedURL.value_or(builtURL);
    // The session may have ended while the recorder was starting. If it is still current, nothing
    // suspends between this check and the settle after the commit, so the answer is not outdated
    // by a wait.
    if (!m_state.voiceTyping().isVoiceTypingSessionCurrent(request.fnSessionID, request.shortcutSessionID)) {
        logLine(kExpiredStartLine.toString());
        if (request.useAUHAL) {
            // The recorder is running by now and must be stopped before its file is removed, or it
            // could still be writing to it. The voice-typing capture is cancelled only on this
            // path, because only the AUHAL branch prepares one.
            const std::shared_ptr<AUHALRecorderControl> unit = auhalRecorder;
            QCoro::Task<> stopping = unit->stopRecording();
            co_await std::move(stopping);
            if (!self)
                co_return;
            if (session) {
                QCoro::Task<void> cancelling = m_state.voiceTyping().cancelVoiceTypingCapture(*session);
                co_await std::move(cancelling);
                if (!self)
                    co_return;
            }
        } else {
            const std::shared_ptr<RecorderControl> capture = recorder;
            QCoro::Task<> stopping = capture->stopRecording();
            co_await std::move(stopping);
            if (!self)
                co_return;
        }
        QFile::remove(recordingURL.toLocalFile());
        m_services.recording.restoreOutputAfterRecording();
        settleRecordingStart();
        co_return;
    }

    // Commit.
    m_state.setRecording(true);
    // Reports that the recorder delegate queued earlier carry the old number and are dropped: one
    // queued at 4 does nothing once this is 5.
    ++recordingSerial;
    // Decides how later reports from the capture recorder are treated: with true they are ignored,
    // with false they end this recording as an interrupted one.
    activeRecorderIsAUHAL = request.useAUHAL;
    recordedFile = recordingURL;
    // The wall clock dates the note; the monotonic clock drives the timeline, so a change of the
    // system time does not distort it. Both are read once the recorder runs, so the time spent
    // starting is not counted.
    recordingStartTime = m_services.clock.nowSeconds();
    beginRecordingTimeline(m_services.clock.monotonicSeconds());
    if (session)
        m_services.voiceTypingDiagnostics.recordStage(*session, VoiceTypingStage::captureStarted, u"started"_s,
                                                      std::nullopt, std::nullopt);
    m_state.setHasRecordedAudio(false);
    m_state.updateStatusText(u"Recording..."_s);
    startMaxDurationTimer();
    // Settled before the announcement and the preview, so neither holds back the next request.
    settleRecordingStart();
    runDeviceAnnouncement(self, request.useAUHAL, preferBuiltIn);
    if (request.useAUHAL) {
        if (request.voiceTyping) {
            logFnLatency(u"isRecording = true (END)"_s);
            m_services.latencyTrace.finish();
        }
        // Nothing touches the state after this wait, so no check follows it.
        QCoro::Task<void> previewing = m_state.voiceTyping().startVoiceTypingLivePreviewIfEligible(session);
        co_await std::move(previewing);
    }
}
