// The app-wide state as the meeting live preview's engine: Parakeet's
// preview call with a meeting window's text finishing, and the adapter that
// hands it to the preview. GUI thread.
#include "state/voicetyping/VirevidStateMeetingPreviewEngine.h"
#include "state/voicetyping/VoiceTypingState.h"

#include "recognition/parakeet/engine/ParakeetTranscription.h"
#include "state/VirevidState.h"
#include "state/languages/LanguagesState.h"
#include "voicetyping/MeetingLivePreviewBoard.h"

#include <QCoro/QCoroTask>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// The adapter's call, through a state that may be gone by then.
QCoro::Task<MeetingPreviewCallOutcome> transcribeMeetingPreviewThroughState(QPointer<VirevidState> state,
                                                                           std::vector<float> samples,
                                                                           std::stop_token stop) {
    if (!state)
        co_return MeetingPreviewCallOutcome::skipped(u"engine gone"_s);
    QCoro::Task<MeetingPreviewCallOutcome> calling =
        state->voiceTyping().transcribeMeetingPreview(std::move(samples), std::move(stop));
    co_return co_await std::move(calling);
}

} // namespace

QCoro::Task<MeetingPreviewCallOutcome> VoiceTypingState::transcribeMeetingPreview(std::vector<float> samples,
                                                                                 std::stop_token stop) {
    // The finishing reads the state's filler-word switch and language, and
    // the state may be gone when Parakeet answers.
    const QPointer<VirevidState> self(&m_state);
    QCoro::Task<MeetingPreviewCallOutcome> calling = transcribePreviewWithParakeet(
        std::move(samples), std::move(stop), [self](const ParakeetTranscriptionResult& result) {
            if (!self)
                return MeetingPreviewCallOutcome::skipped(u"engine gone"_s);
            std::optional<QString> timestamped;
            if (!result.timestampedText.isEmpty())
                timestamped = result.timestampedText;
            // Parakeet writes the script it heard: no conversion, as for its
            // meeting windows.
            const std::optional<QString> finished =
                self->languages().finishChunkText(result.text, timestamped, true);
            return MeetingPreviewCallOutcome::text(MeetingLivePreviewBoard::cleanPreviewText(finished.value_or(QString())));
        });
    co_return co_await std::move(calling);
}

VirevidStateMeetingPreviewEngine::VirevidStateMeetingPreviewEngine(VirevidState* state) : m_state(state) {}

MeetingPreviewAvailability VirevidStateMeetingPreviewEngine::availability() {
    if (!m_state)
        return MeetingPreviewAvailability::unsupported(u"engine gone"_s);
    return m_state->voiceTyping().livePreviewBackendStatus();
}

QCoro::Task<MeetingPreviewCallOutcome> VirevidStateMeetingPreviewEngine::transcribe(std::vector<float> samples,
                                                                                   std::stop_token stop) {
    return transcribeMeetingPreviewThroughState(m_state, std::move(samples), std::move(stop));
}
