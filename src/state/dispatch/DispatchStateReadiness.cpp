// Admission of a transcription whose backend is not ready, and the
// bookkeeping around the note being transcribed. GUI thread only.
#include "state/dispatch/DispatchState.h"
#include "state/VirevidState.h"

#include "core/LocalizedText.h"
#include "core/Log.h"
#include "library/record/Message.h"
#include "recognition/failuredetails/TranscriptionFailureDetails.h"
#include "recognition/applespeech/AppleSpeechCapabilityReasonMessage.h"
#include "state/hud/FloatingRecorderControl.h"
#include "state/statusbar/StatusBarControl.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kModelNotReadyText{"VirevidState", "Error: Model not ready, please try again",
                                           "Error when virevid context is nil during transcription"};

// A missing snapshot, a reason without a message and an empty message all come back as none, so
// callers need a single test. Letting an empty message through would make modelNotReadyMessage
// answer a bare "Error: ".
std::optional<QString> snapshotExplanation(const std::optional<AppleSpeechCapabilitySnapshot>& snapshot) {
    if (!snapshot)
        return std::nullopt;
    std::optional<QString> explanation = appleSpeechCapabilityReasonMessage(snapshot->reason);
    if (explanation && explanation->isEmpty())
        return std::nullopt;
    return explanation;
}

} // namespace

// With no current note the first operand is null and the id is not read. A deleted note stops
// matching even while its run goes on, so edits meant for it find no target.
bool DispatchState::isCurrentTranscribingNote(const Message& note) const {
    return m_state.currentTranscribingMessage() && note.id() == m_state.currentTranscribingMessage()->id() && !note.isDeleted();
}

// The index holds only until the message list changes, so use it at once. None means no run, a
// note missing from the list, or a deleted one.
std::optional<qsizetype> DispatchState::currentTranscribingNoteIndex() const {
    for (qsizetype index = 0; index < m_state.messages().size(); ++index) {
        if (isCurrentTranscribingNote(*m_state.messages().at(index)))
            return index;
    }
    return std::nullopt;
}

void DispatchState::reportBackendNotReady(const QString& message, const std::optional<QString>& detail,
                                         const QString& reason) {
    // Used for the log line alone: an unknown stored backend is logged as parakeet.
    const ASRBackend backend = asrBackendFromRaw(m_state.activeBackend()).value_or(ASRBackend::parakeet);
    logLine(u"TranscriptionGate",
            u"%1: backend=%2 model_loaded=%3 load_error=%4 — keeping the recording, showing an error"_s.arg(
                reason, asrBackendRawText(backend), boolText(m_state.isModelLoaded()), boolText(m_state.modelLoadError().has_value())));
    // A true answer means the failure is already settled: only the status text is updated, the
    // note is not marked as failed and the recorder is not hidden from here.
    if (resolveTranscriptionFailure(message, detail)) {
        if (m_state.statusBarController())
            m_state.statusBarController()->updateStatusText(message);
        return;
    }
    markTranscribingMessageFailed(detail, true);
    if (m_state.statusBarController())
        m_state.statusBarController()->updateStatusText(message);
    m_services.floatingRecorder.hide();
}

void DispatchState::refuseBackendNotReady() {
    // The status item may name a path; the note's detail line never does.
    const QString message = m_state.modelLoadError() ? u"Error: "_s + *m_state.modelLoadError() : kModelNotReadyText.text();
    reportBackendNotReady(message, modelLoadErrorDetailLine(m_state.modelLoadError()), u"refused_backend_not_ready"_s);
}

// The prefix is added only to the capability's explanation; the fixed text already starts with
// "Error: ".
QString DispatchState::modelNotReadyMessage(const std::optional<AppleSpeechCapabilitySnapshot>& snapshot) {
    if (const std::optional<QString> explanation = snapshotExplanation(snapshot))
        return u"Error: "_s + *explanation;
    return kModelNotReadyText.text();
}

// The same explanation as modelNotReadyMessage but without the prefix, falling back to the model
// line instead of the fixed error.
QString DispatchState::modelFailureDetailLine(const std::optional<AppleSpeechCapabilitySnapshot>& snapshot) {
    return snapshotExplanation(snapshot).value_or(transcriptionModelLine());
}

// Once the current note is cleared, isCurrentTranscribingNote answers false and each receipt edit
// is silently dropped, so whatever a run has to record must be recorded before this call.
void DispatchState::finishTranscriptionState() {
    resetTranscriptionProgress();
    m_state.setCanTranscribe(true);
    if (m_state.statusBarController())
        m_state.statusBarController()->setRecording(false);
    m_state.setCurrentTranscribingMessage(nullptr);
}
