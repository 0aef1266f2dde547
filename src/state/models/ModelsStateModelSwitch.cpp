// Backend and Virevid model switches, which wait for running work through
// the two gates. GUI thread only.
#include "state/models/ModelsState.h"

#include "state/VirevidState.h"

#include "state/ProgressTicker.h"
#include "state/VirevidStateServices.h"
#include "state/StateLogTexts.h"
#include "core/CancelledError.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "core/TimerSleep.h"
#include "meeting/MeetingControl.h"
#include "models/ModelInstallQueries.h"
#include "platform/os/OsFeatures.h"
#include "recognition/ModelLoadServices.h"
#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"
#include "recognition/dispatch/TranscriptionOperationGate.h"
#include "recognition/dispatch/TranscriptionOperationGateError.h"
#include "state/recording/RecordingState.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/languages/LanguagesState.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// Passed to each of the two gate calls separately, so a single switch can spend this wait twice.
constexpr double kSwitchGateWaitSeconds = 30;
constexpr double kVoiceTypingWaitSeconds = 120;
constexpr std::chrono::milliseconds kSwitchPollInterval{50};

} // namespace

QString ModelsState::virevidModelDisplayName(VirevidModel model) {
    return model == VirevidModel::small ? u"Virevid Small"_s : u"Virevid Large V3 Turbo"_s;
}

bool ModelsState::isMeetingLifecycleBlockingSwitch() const {
    // Before the meeting capture gate there are no meetings to protect.
    return m_services.osFeatures.meetingCaptureAvailable() && m_services.meetings.isMeetingLifecycleActive();
}

// Clamped at zero: a count of 2 becomes 1, and a count of 0 stays 0 instead of going negative.
void ModelsState::endModelSwitch() {
    pendingModelSwitchCount = std::max<qint64>(0, pendingModelSwitchCount - 1);
}

// Handlers are tried from top to bottom, so the two special cases must stay above the general
// ones. A cancellation is logged and leaves the load error alone, a gate timeout goes to
// reportModelSwitchGaveUp, and whatever remains publishes its text as the load error.
void ModelsState::handleModelSwitchGateError(std::exception_ptr error, const QString& label) {
    const QString failedPrefix = label + u" gate failed: "_s;
    try {
        std::rethrow_exception(std::move(error));
    } catch (const CancelledError&) {
        logLine(kStateTag, label + u" cancelled before acquiring the model gate"_s);
    } catch (const TranscriptionOperationGateError& timedOut) {
        reportModelSwitchGaveUp(timedOut, label);
    } catch (const Error& other) {
        m_state.setModelLoadError(other.userText());
        logLine(kStateTag, failedPrefix + other.userText());
    } catch (const std::exception& other) {
        const QString description = QString::fromUtf8(other.what());
        m_state.setModelLoadError(description);
        logLine(kStateTag, failedPrefix + description);
    } catch (...) {
        const QString description = u"unknown error"_s;
        m_state.setModelLoadError(description);
        logLine(kStateTag, failedPrefix + description);
    }
}

// Runs one switch under the outer gate and keeps pendingModelSwitchCount raised for as long as it
// waits or works. An exception from the gate or from the work ends here and is not passed on to
// the caller. Label, callback and token are taken by value so that the coroutine frame owns them
// across the await.
QCoro::Task<void> ModelsState::runModelSwitch(QString label, std::function<QCoro::Task<void>()> holdingSwitchGate,
                                               std::stop_token stop) {
    ++pendingModelSwitchCount;
    QPointer<VirevidState> self(&m_state);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> switching = m_state.modelSwitchGate.acquireTranscriptionGate(
            TranscriptionGateOperation::modelSwitch, kSwitchGateWaitSeconds, holdingSwitchGate, stop);
        co_await std::move(switching);
    } catch (...) {
        failure = std::current_exception();
    }
    // The handler and the counter below are reached through the state, so nothing of this object
    // may be used before this check.
    if (!self)
        co_return;
    if (failure)
        handleModelSwitchGateError(failure, label);
    endModelSwitch();
}

// Runs while the switch gate is held. The order is: meeting check, end of a recording stop,
// meeting check again, Voice Typing, end of a running recording, then the transcription gate. A
// step that gives up returns normally, so runModelSwitch sees no failure and sets no load error.
QCoro::Task<void> ModelsState::prepareSwitchUnderGates(QString call, QString subject,
                                                        std::function<bool()> alreadyDone,
                                                        std::function<QCoro::Task<void>()> holdingBothGates,
                                                        std::stop_token stop) {
    if (isMeetingLifecycleBlockingSwitch()) {
        logLine(kStateTag, call + u" cancelled: meeting lifecycle became active"_s);
        co_return;
    }
    QCoro::Task<void> stopWait = waitForRecordingStopToFinish(stop);
    co_await std::move(stopWait);
    // The wait above has no time limit, so a meeting may have begun since the first check.
    if (isMeetingLifecycleBlockingSwitch()) {
        logLine(kStateTag, call + u" cancelled after wait: meeting lifecycle became active"_s);
        co_return;
    }
    // An empty function is allowed and means that there is nothing to ask; calling it untested
    // would throw. changeModel passes an empty one and repeats its own checks once both gates are
    // held.
    if (alreadyDone && alreadyDone())
        co_return;
    QCoro::Task<bool> voiceTypingWait = waitForVoiceTypingToEnd(subject, stop);
    if (!co_await std::move(voiceTypingWait))
        co_return;
    QCoro::Task<void> recordingStop = stopRecordingForModelSwitch();
    co_await std::move(recordingStop);

    QCoro::Task<void> inner = m_state.transcriptionGate.acquireTranscriptionGate(
        TranscriptionGateOperation::modelSwitch, kSwitchGateWaitSeconds, holdingBothGates, stop);
    co_await std::move(inner);
}

// A requested stop ends the loop without an error or a result. The caller carries on, and the same
// token then goes to the Voice Typing wait and to the inner gate.
QCoro::Task<void> ModelsState::waitForRecordingStopToFinish(std::stop_token stop) {
    // No limit: the stop hands the recording on, which must not be cut.
    while (m_state.recording().recordingStopInProgress && !stop.stop_requested()) {
        QCoro::Task<> sleeping = sleepOnTimer(m_services.timers, kSwitchPollInterval, stop);
        co_await std::move(sleeping);
    }
}

// Gives true once neither kind of session is open, without suspending if that holds at the start.
// A stop or a timeout gives false and has been logged by then. With a start at 1000.0 s, the first
// check at or after 1120.0 s gives up, if a session is still open.
QCoro::Task<bool> ModelsState::waitForVoiceTypingToEnd(QString name, std::stop_token stop) {
    const double start = m_services.clock.monotonicSeconds();
    while (m_state.voiceTyping().fnSessionID || m_state.voiceTyping().shortcutVoiceTypingSessionID) {
        if (stop.stop_requested()) {
            logLine(kStateTag, u"Model switch to "_s + name + u" cancelled while waiting for Voice Typing"_s);
            co_return false;
        }
        if (m_services.clock.monotonicSeconds() - start >= kVoiceTypingWaitSeconds) {
            logLine(kStateTag, u"Model switch to "_s + name + u" timed out waiting for Voice Typing"_s);
            co_return false;
        }
        QCoro::Task<> sleeping = sleepOnTimer(m_services.timers, kSwitchPollInterval, stop);
        co_await std::move(sleeping);
        // Asked again straight after the sleep: if the session ended during that same sleep, the
        // loop condition would end the loop and report true despite the stop.
        if (stop.stop_requested()) {
            logLine(kStateTag, u"Model switch to "_s + name + u" cancelled while waiting for Voice Typing"_s);
            co_return false;
        }
    }
    co_return true;
}

// Does nothing when no recording is running, so toggleRecord is reached only while there is one to
// end.
QCoro::Task<void> ModelsState::stopRecordingForModelSwitch() {
    if (!m_state.isRecording())
        co_return;
    QCoro::Task<void> stopping = m_state.recording().toggleRecord(false, std::nullopt, std::nullopt, false, false);
    co_await std::move(stopping);
}

// --- Engine releases ------------------------------------------------------------------

QCoro::Task<void> ModelsState::releaseParakeetForSwitch() {
    // The local reference keeps the engine alive while the unload is awaited; the slot is emptied
    // only after that. If the unload throws, the slot and the loaded flag keep their values.
    if (std::shared_ptr<ParakeetContext> engine = m_state.parakeetContext) {
        QCoro::Task<void> unloading = m_services.modelLoads.unloadParakeetModel(engine);
        co_await std::move(unloading);
        m_state.parakeetContext.reset();
    }
    m_state.setParakeetModelLoaded(false);
}

void ModelsState::dropVirevidForSwitch() {
    // The engine object goes with its last reference; a load in flight finds
    // its generation stale when it ends and is discarded.
    m_state.virevidContext.reset();
    // Follows each emptying of virevidContext, here and in changeModelHoldingBothGates; keep the
    // two calls together.
    syncVocabularyPromptProbeContext();
    if (virevidModelLoadingTask) {
        virevidModelLoadingTask->cancel();
        virevidModelLoadingTask.reset();
    }
    isLoadingVirevidModel = false;
    ++modelLoadGeneration;
}

// Cancels the running session but keeps the engine object, unlike the Parakeet release above.
QCoro::Task<void> ModelsState::cancelAppleSpeechSessionForSwitch() {
    if (!m_state.systemSpeech().appleSpeechEngine)
        co_return;
    QCoro::Task<> cancelling = m_state.systemSpeech().appleSpeechEngine->cancelActiveSession();
    co_await std::move(cancelling);
}

// --- Virevid model change ---------------------------------------------------------------

QCoro::Task<void> ModelsState::changeModel(VirevidModel model, std::stop_token stop) {
    // The checks here run without a gate and spare a pointless wait. They are repeated in
    // changeModelHoldingBothGates, because the state can change while the gates are awaited.
    const QString name = virevidModelDisplayName(model);
    if (isMeetingLifecycleBlockingSwitch()) {
        logLine(kStateTag, u"changeModel("_s + name + u") blocked: meeting recording in progress (MQ-118)"_s);
        co_return;
    }
    // A finished load counts only if the flag is set and the engine is there; a flag without an
    // engine lets the change go ahead.
    if (m_state.activeBackend() == u"virevid"_s && m_state.currentModel() == model &&
        (isLoadingVirevidModel || (m_state.isModelLoaded() && m_state.virevidContext)))
        co_return;
    if (!m_services.models.virevidModelDownloaded(model)) {
        logLine(kStateTag, u"Cannot change to model "_s + name + u" - not installed"_s);
        co_return;
    }

    // Neither lambda is a coroutine itself: each calls a member coroutine, which copies its
    // arguments into its own frame. Were they coroutines, their captures would live in the lambda
    // object and be lost if that went before the work ended.
    const auto holdingBothGates = [this, model, name]() -> QCoro::Task<void> {
        return changeModelHoldingBothGates(model, name);
    };
    // The calls nest: runModelSwitch takes the outer gate and calls this, prepareSwitchUnderGates
    // takes the inner one and calls holdingBothGates.
    const auto holdingSwitchGate = [this, name, holdingBothGates, stop]() -> QCoro::Task<void> {
        return prepareSwitchUnderGates(u"changeModel("_s + name + u")"_s, name, {}, holdingBothGates, stop);
    };
    QCoro::Task<void> switching = runModelSwitch(u"Model change"_s, holdingSwitchGate, stop);
    co_await std::move(switching);
}

QCoro::Task<void> ModelsState::changeModelHoldingBothGates(VirevidModel model, QString name) {
    // Computed afresh, as another switch may have finished during the wait. If the same model is
    // requested twice in a row, the second request can find the first one's load running and stop
    // here.
    const bool sameVirevidModel = m_state.activeBackend() == u"virevid"_s && m_state.currentModel() == model;
    if (sameVirevidModel && isLoadingVirevidModel) {
        logLine(kStateTag, u"Model "_s + name + u" already loading, skipping duplicate load"_s);
        co_return;
    }
    if (sameVirevidModel && m_state.isModelLoaded() && m_state.virevidContext) {
        logLine(kStateTag, u"Model "_s + name + u" already loaded, skipping"_s);
        co_return;
    }
    if (!m_services.models.virevidModelDownloaded(model)) {
        logLine(kStateTag, u"Cannot change to model "_s + name + u" - not installed"_s);
        co_return;
    }
    // Only an explicit choice of language is carried over; automatic is passed on as no value. It
    // is read before restoreLanguageForBackend runs below.
    std::optional<TranscriptionLanguage> carried;
    if (m_state.languages().selectedLanguage() != TranscriptionLanguage::automatic)
        carried = m_state.languages().selectedLanguage();
    logLine(kStateTag, u"Changing model to "_s + name + u" (was: "_s + virevidModelDisplayName(m_state.currentModel()) +
                      u", loaded: "_s + boolText(m_state.isModelLoaded()) + u")"_s);

    // The engine of the backend active now; the setting is read at this moment.
    const QString backend = m_state.activeBackend();
    if (backend == u"senseVoice"_s) {
        QCoro::Task<void> releasing = releaseSenseVoiceForSwitch();
        co_await std::move(releasing);
    } else if (backend == u"qwen3Asr17BMLX8Bit"_s) {
        QCoro::Task<void> releasing = releaseQwen3ASRForSwitch();
        co_await std::move(releasing);
    } else if (backend == u"appleSpeechTranscriber"_s) {
        QCoro::Task<void> cancelling = cancelAppleSpeechSessionForSwitch();
        co_await std::move(cancelling);
        // The system analyser's fallback engine is the Parakeet one.
        QCoro::Task<void> releasing = releaseParakeetForSwitch();
        co_await std::move(releasing);
    } else if (backend != u"virevid"_s) {
        // Catches every backend not named above. Virevid matches no branch, because its engine
        // slot is emptied further down.
        QCoro::Task<void> releasing = releaseParakeetForSwitch();
        co_await std::move(releasing);
    }

    m_state.setCurrentModel(model);
    // The language step also stores Virevid as the active backend: the
    // engine of the backend active before is released above, so keeping it
    // would leave a backend without its engine while the Virevid model
    // reports ready.
    m_state.languages().restoreLanguageForBackend(ASRBackend::virevid, carried);
    // The flags go down before the engine does, so the state does not report a ready model with an
    // empty slot.
    m_state.setModelLoaded(false);
    m_state.setCanTranscribe(false);
    m_state.virevidContext.reset();
    syncVocabularyPromptProbeContext();
    // Started but not awaited, so the gates cover the change up to the start of the load and not
    // its end. The loading check at the top handles a repeated request in the meantime. The call
    // takes no model, so the new one has to be stored before it.
    loadVirevidModel();
}
