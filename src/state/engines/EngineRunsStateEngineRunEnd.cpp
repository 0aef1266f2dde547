// What the engine runs of the local backends share with the state: the one
// end of a failed run, and the Parakeet engine object a run gets (or none
// while the model is not ready, with a load started where one is needed).
// GUI thread only.
#include "state/engines/EngineRunsState.h"

#include "state/VirevidState.h"

#include "core/Error.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "recognition/ModelLoadServices.h"
#include "recognition/failuredetails/TranscriptionFailureDetails.h"
#include "state/hud/FloatingRecorderControl.h"
#include "state/statusbar/StatusBarControl.h"
#include "state/models/ModelsState.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/dispatch/DispatchState.h"
#include "state/meeting/MeetingState.h"

#include <QCoro/QCoroTask>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

void EngineRunsState::handleEngineRunError(const std::exception_ptr& error) {
    const QString description = errorUserDescription(error, u"Unknown error"_s);
    const std::optional<QString> detail = failureDetailForError(error);
    if (!m_state.dispatch().resolveTranscriptionFailure(u"Error: "_s + description, detail))
        m_state.dispatch().markTranscribingMessageFailed(detail, true);
    m_state.dispatch().resetTranscriptionProgress();
    m_state.setTranscribing(false);
    m_state.setShowPercentage(false);
    m_state.setCanTranscribe(false);
    if (m_state.statusBarController()) {
        m_state.statusBarController()->setRecording(false);
        m_state.statusBarController()->updateStatusText(u"Transcription failed: "_s + description);
    }
    m_state.setCurrentTranscribingMessage(nullptr);
    m_services.floatingRecorder.hide();
}

QCoro::Task<std::shared_ptr<ParakeetContext>> EngineRunsState::awaitParakeetContext() {
    QPointer<VirevidState> self(&m_state);
    const std::shared_ptr<ParakeetContext> context = m_state.parakeetContext;
    bool hasModels = false;
    if (context) {
        QCoro::Task<bool> asking = m_services.modelLoads.parakeetHoldsLoadedModel(context);
        hasModels = co_await std::move(asking);
        if (!self)
            co_return std::shared_ptr<ParakeetContext>();
    }
    // Read after the question: a load may have started or ended meanwhile.
    const bool loadPending = m_state.models().parakeetModelLoadingTask && !m_state.systemSpeech().parakeetModelLoadStartedForFallback;

    if (m_state.meetings().meetingContextRebuildTask) {
        if (hasModels)
            co_return context;
        logLine(u"[Parakeet] Meeting context rebuild still loading \u2014 not dropping or reloading; this run fails as "
                u"model-not-ready"_s);
        co_return std::shared_ptr<ParakeetContext>();
    }
    if (hasModels)
        co_return context;
    // Only the context that was asked about; a newer one is left to its load.
    if (context && m_state.parakeetContext == context)
        dropParakeetContextWithoutModels();
    if (loadPending)
        co_return std::shared_ptr<ParakeetContext>();
    const std::optional<ASRBackend> backend = asrBackendFromRaw(m_state.activeBackend());
    if (!backend || *backend == ASRBackend::parakeet)
        m_state.models().loadParakeetModel(false);
    co_return std::shared_ptr<ParakeetContext>();
}

void EngineRunsState::dropParakeetContextWithoutModels() {
    logLine(u"VirevidState", u"Parakeet context has no loaded models (failed/cancelled Core ML fallback reload) "
                             u"\u2014 dropped, reloading"_s);
    m_state.parakeetContext.reset();
    m_state.setParakeetModelLoaded(false);
    const std::optional<ASRBackend> backend = asrBackendFromRaw(m_state.activeBackend());
    if (!backend || *backend == ASRBackend::parakeet) {
        m_state.setModelLoaded(false);
        m_state.setCanTranscribe(false);
    }
}
