/*
 * Forwards model and recorder requests to the attached state, or logs and drops them when there is
 * none. Model loads are passed straight to the state's models, and a model change is awaited by
 * its caller. The recorder prewarm and the speech capability refresh run as detached coroutines
 * that catch and log their own failures, as no caller holds their task.
 */
#include "state/StateModelLifecycle.h"

#include "state/VirevidState.h"
#include "audio/capture/RecorderControl.h"
#include "audio/recorder/AUHALRecorderControl.h"
#include "core/Log.h"
#include "state/recording/RecordingState.h"
#include "state/models/ModelsState.h"
#include "state/systemspeech/SystemSpeechState.h"

#include <exception>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kModelLifecycleTag = u"ModelLifecycle";

void logDetached(QStringView operation) {
    logLine(kModelLifecycleTag, u"operation=%1 skipped reason=state_not_attached"_s.arg(operation));
}

// Nobody awaits the prewarm: its failure is logged here and goes no further.
template <typename RecorderType>
QCoro::Task<> prewarmDetached(std::shared_ptr<RecorderType> recorder) {
    // The shared pointer is a by-value parameter, so the coroutine frame keeps the recorder alive
    // until the prewarm ends, even if the state drops it. The call sits inside the try along with
    // the await, so an exception thrown before a task is returned is logged too.
    try {
        QCoro::Task<> warming = recorder->prewarm();
        co_await std::move(warming);
    } catch (const std::exception& error) {
        logLine(kModelLifecycleTag, u"prewarmRecorder failed: "_s + QString::fromUtf8(error.what()));
    } catch (...) {
        logLine(kModelLifecycleTag, u"prewarmRecorder failed"_s);
    }
}

// Nobody awaits the refresh; it holds the state weakly and never fails, so
// only an unexpected error can reach this.
QCoro::Task<> refreshDetached(QPointer<VirevidState> state, bool confirm) {
    // The weak pointer is tested before its only use. Nothing after the await touches the state,
    // which may be gone by then; code added there must test it again.
    if (!state)
        co_return;
    try {
        QCoro::Task<void> refreshing = state->systemSpeech().refreshAppleSpeechCapability(confirm);
        co_await std::move(refreshing);
    } catch (const std::exception& error) {
        logLine(kModelLifecycleTag, u"refreshAppleSpeechCapability failed: "_s + QString::fromUtf8(error.what()));
    } catch (...) {
        logLine(kModelLifecycleTag, u"refreshAppleSpeechCapability failed"_s);
    }
}

} // namespace

void StateModelLifecycle::attach(VirevidState* state) {
    // Held through a QPointer, which turns null when the state is destroyed, so the tests in the
    // methods below cover both a state not yet attached and one already gone.
    m_state = state;
}

void StateModelLifecycle::loadVirevidModel() {
    if (!m_state)
        return logDetached(u"loadVirevidModel");
    m_state->models().loadVirevidModel();
}

void StateModelLifecycle::loadParakeetModel(bool forFallback) {
    if (!m_state)
        return logDetached(u"loadParakeetModel");
    m_state->models().loadParakeetModel(forFallback);
}

void StateModelLifecycle::loadSenseVoiceModel() {
    if (!m_state)
        return logDetached(u"loadSenseVoiceModel");
    m_state->models().loadSenseVoiceModel();
}

void StateModelLifecycle::loadQwen3ASRModel(bool restart) {
    if (!m_state)
        return logDetached(u"loadQwen3ASRModel");
    m_state->models().loadQwen3ASRModel(restart);
}

QCoro::Task<> StateModelLifecycle::changeModel(VirevidModel model) {
    // A request without a state completes normally, so the awaiting caller cannot tell from the
    // result that no change took place.
    if (!m_state) {
        logDetached(u"changeModel");
        co_return;
    }
    QCoro::Task<void> changing = m_state->models().changeModel(model);
    co_await std::move(changing);
}

void StateModelLifecycle::refreshAppleSpeechCapability(bool isActiveBackend) {
    if (!m_state)
        return logDetached(u"refreshAppleSpeechCapability");
    // The returned task is dropped on purpose: a QCoro coroutine starts running when called and
    // goes on after its task object is destroyed.
    refreshDetached(m_state, isActiveBackend);
}

void StateModelLifecycle::prewarmRecorder(bool useAUHALRecorder) {
    if (!m_state)
        return logDetached(u"prewarmRecorder");
    // The two recorders never stand in for each other. If the AUHAL one is asked for but null, the
    // other is not warmed even when present, and the line below logs auhal=true.
    if (useAUHALRecorder && m_state->recording().auhalRecorder) {
        prewarmDetached(m_state->recording().auhalRecorder);
        return;
    }
    if (!useAUHALRecorder && m_state->recording().recorder) {
        prewarmDetached(m_state->recording().recorder);
        return;
    }
    logLine(kModelLifecycleTag, u"operation=prewarmRecorder skipped reason=recorder_unavailable auhal=%1"_s.arg(
                      useAUHALRecorder ? u"true"_s : u"false"_s));
}
