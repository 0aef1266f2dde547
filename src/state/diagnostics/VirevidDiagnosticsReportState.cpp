/*
 * Answers the diagnostics report's questions from the app state, asking m_liveState again on each
 * call and keeping no pointer in between. An unset function or a null state gives std::nullopt,
 * which stays distinct from the empty list of a state that exists.
 */
#include "state/diagnostics/VirevidDiagnosticsReportState.h"

#include "state/VirevidState.h"
#include "state/systemspeech/SystemSpeechState.h"

VirevidDiagnosticsReportState::VirevidDiagnosticsReportState(std::function<const VirevidState*()> liveState)
    : m_liveState(std::move(liveState)) {}

std::optional<QList<std::shared_ptr<Message>>> VirevidDiagnosticsReportState::liveNotes() const {
    const VirevidState* state = m_liveState ? m_liveState() : nullptr;
    if (!state)
        return std::nullopt;
    return state->messages();
}

std::optional<QStringList> VirevidDiagnosticsReportState::systemSpeechAssetHistoryLines() const {
    const VirevidState* state = m_liveState ? m_liveState() : nullptr;
    if (!state)
        return std::nullopt;
    return state->systemSpeech().appleSpeechCapabilityDiagnosticsLines();
}
