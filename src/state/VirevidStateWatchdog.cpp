// The app-wide state's side of the backend watchdog: arming it around a
// backend call and the cancellation it asks for when it fires. GUI thread only.
#include "state/VirevidStateWatchdog.h"

#include "state/ProgressTicker.h"
#include "core/Error.h"
#include "core/Log.h"
#include "recognition/BackendRunControl.h"
#include "recognition/virevid/VirevidContext.h"
#include "state/engines/EngineRunsState.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/meeting/MeetingState.h"

#include <exception>
#include <utility>

namespace {

// The handler holds the state weakly: a pending cancellation never keeps it alive.
QCoro::Task<> requestCancellationWhileAlive(QPointer<VirevidState> state, ASRBackend backend) {
    if (state) {
        QCoro::Task<void> cancelling = state->cancelBackendTranscription(backend);
        co_await std::move(cancelling);
    }
}

void cancel(const std::shared_ptr<TaskHandle>& task) {
    if (task)
        task->cancel();
}

} // namespace

void VirevidState::setTranscriptionProgress(double value) {
    progressTicker->setTranscriptionProgress(value);
}

void VirevidState::setEstimatedRemainingTime(const QString& text) {
    progressTicker->setEstimatedRemainingTime(text);
}

std::shared_ptr<TranscriptionBackendWatchdog> VirevidState::startBackendWatchdog(ASRBackend backend,
                                                                                 double timeoutSeconds,
                                                                                 bool useDefaultTimeout) {
    QPointer<VirevidState> self(this);
    auto watchdog = std::make_shared<TranscriptionBackendWatchdog>(
        useDefaultTimeout ? TranscriptionBackendWatchdog::defaultTimeoutSeconds : timeoutSeconds,
        [self, backend] { return requestCancellationWhileAlive(self, backend); },
        AwakeClock{m_services.clock, m_services.timers});
    activeTranscriptionWatchdog = watchdog;
    watchdog->start();
    return watchdog;
}

bool VirevidState::finishBackendWatchdog(QPointer<VirevidState> self,
                                         const std::shared_ptr<TranscriptionBackendWatchdog>& watchdog) {
    watchdog->stop();
    // A newer call's watchdog stays in place.
    if (self && self->activeTranscriptionWatchdog == watchdog)
        self->activeTranscriptionWatchdog.reset();
    return watchdog->didFire();
}

QCoro::Task<> VirevidState::cancelBackendTranscription(ASRBackend backend) {
    switch (backend) {
    case ASRBackend::virevid:
        // The dispatch's own run number reaches its run even before the run
        // has entered the library; without one the running call stops.
        if (virevidContext) {
            if (engineRuns().virevidCancelOperation)
                virevidContext->abortState().requestAbort(*engineRuns().virevidCancelOperation);
            else
                virevidContext->abortState().requestAbortOfActiveOperation();
        }
        break;
    case ASRBackend::parakeet:
        cancel(parakeetTranscriptionTask);
        cancel(meetings().meetingParakeetTranscriptionTask);
        break;
    case ASRBackend::senseVoice:
        cancel(senseVoiceTranscriptionTask);
        cancel(meetings().meetingSenseVoiceTranscriptionTask);
        break;
    case ASRBackend::qwen3Asr17BMLX8Bit:
        cancel(qwen3ASR17BTranscriptionTask);
        cancel(meetings().meetingQwen3ASR17BTranscriptionTask);
        break;
    case ASRBackend::appleSpeechTranscriber: {
        const std::optional<QUuid> fileRun = std::exchange(systemSpeech().appleSpeechTranscriptionGeneration, std::nullopt);
        QCoro::Task<> cancelling = m_services.backendRuns.cancelAppleSpeechActiveSession(fileRun);
        co_await std::move(cancelling);
        break;
    }
    }
}

