// The user's stop of a running transcription and the cancellation of the
// active backend's work. Both only ask: the run notices at its next
// cancellation point and ends through its own cancellation path. GUI thread.
#include "state/dispatch/DispatchState.h"
#include "state/VirevidState.h"

#include "core/Log.h"
#include "core/TaskHandle.h"
#include "library/record/Message.h"
#include "state/systemspeech/SystemSpeechState.h"

#include <QCoro/QCoroTask>

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

// Nobody awaits the cancellation, so nothing it throws may escape unseen.
QCoro::Task<> cancelDetached(QPointer<VirevidState> state, ASRBackend backend) {
    if (!state)
        co_return;
    try {
        QCoro::Task<> cancelling = state->cancelBackendTranscription(backend);
        co_await std::move(cancelling);
    } catch (const std::exception& error) {
        logLine(u"VirevidState", u"backend cancellation failed backend=%1 error=%2"_s.arg(
                                     asrBackendRawText(backend), QString::fromUtf8(error.what())));
    } catch (...) {
        logLine(u"VirevidState", u"backend cancellation failed backend=%1"_s.arg(asrBackendRawText(backend)));
    }
}

} // namespace

void DispatchState::cancelTranscription() {
    if (m_state.systemSpeech().appleSpeechFallbackLoadCancellation) {
        logLine(u"\U0001F6D1 User requested cancellation during the Parakeet fallback load"_s);
        // A copy: the cancellation may clear the stored closure while it runs.
        const std::function<void()> cancelFallbackLoad = m_state.systemSpeech().appleSpeechFallbackLoadCancellation;
        cancelFallbackLoad();
        return;
    }
    if (!m_state.canCancelTranscription() || !m_state.isTranscribing())
        return;
    logLine(u"\U0001F6D1 User requested transcription cancellation"_s);
    m_state.setCanCancelTranscription(false);
    cancelActiveBackendWork();
}

void DispatchState::cancelActiveBackendWork() {
    markReTranscriptionAbandoned(m_state.currentTranscribingMessage() ? std::optional<QUuid>(m_state.currentTranscribingMessage()->id())
                                                                         : std::nullopt);
    const ASRBackend backend = asrBackendFromRaw(m_state.activeBackend()).value_or(ASRBackend::parakeet);
    // The note runs, the meeting chunks and the Virevid abort are asked for
    // at once; only the system speech session's stop runs on past this call.
    cancelDetached(QPointer<VirevidState>(&m_state), backend);
    if (backend != ASRBackend::appleSpeechTranscriber)
        return;
    if (m_state.systemSpeech().appleSpeechFallbackLoadCancellation) {
        const std::function<void()> cancelFallbackLoad = m_state.systemSpeech().appleSpeechFallbackLoadCancellation;
        cancelFallbackLoad();
    }
    // The Parakeet run that stands in for the system speech backend.
    if (m_state.parakeetTranscriptionTask)
        m_state.parakeetTranscriptionTask->cancel();
}
