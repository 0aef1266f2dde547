/*
 * Answers questions about a note's transcription status by copying the relevant fields into a
 * MessageStatusFields and handing them to TranscriptionStatusRules. The copy is rebuilt on each
 * call and nothing is cached here, so an answer reflects the note at that moment.
 */
#include "library/record/MessageStatus.h"

#include "library/record/Message.h"
#include "library/status/TranscriptionStatusRules.h"

namespace {

// False when the note has no import transaction, and for any stage other than these two.
bool importStoppedShort(const Message& note) {
    const std::optional<AudioImportTransactionReceipt>& transaction = note.audioImportTransaction();
    return transaction && (transaction->stage == AudioImportStage::recoverableInterrupted ||
                           transaction->stage == AudioImportStage::failed);
}

const TranscriptionStatusRules& rules() {
    return TranscriptionStatusRules::shared();
}

} // namespace

MessageStatusFields messageStatusFields(const Message& note) {
    MessageStatusFields fields;
    fields.text = note.text();
    fields.effectiveTranscriptText = note.effectiveTranscriptText();
    fields.transcriptionStatus = note.transcriptionStatus();
    fields.transcriptionFailureDetail = note.transcriptionFailureDetail();
    fields.transcriptionStatusIsAuthoritative = note.transcriptionStatusIsAuthoritative();
    // Only the presence of a recovery state is passed on, so an active video import and a failed
    // one look the same to the rules.
    fields.hasVideoImportRecoveryState = note.videoImportRecoveryState().has_value();
    fields.isAudioImportInterruptedOrFailed = importStoppedShort(note);
    return fields;
}

// Uses a static rule, not the shared instance that the other questions go through.
TranscriptionState storedTranscriptionState(const Message& note) {
    return TranscriptionStatusRules::storedTranscriptionState(messageStatusFields(note));
}

TranscriptionState resolvedTranscriptionState(const Message& note) {
    return rules().resolvedTranscriptionState(messageStatusFields(note));
}

// Resolves the whole state for one part of it, as the failure detail below does; a caller that
// needs both should resolve once and keep the state.
MessageTranscriptionStatus resolvedTranscriptionStatus(const Message& note) {
    return resolvedTranscriptionState(note).status;
}

std::optional<QString> resolvedTranscriptionFailureDetail(const Message& note) {
    return resolvedTranscriptionState(note).failureDetail;
}

std::optional<TranscriptionState> legacyInferredTranscriptionState(const Message& note) {
    return rules().legacyInferredTranscriptionState(messageStatusFields(note));
}

bool isShowingStatusPlaceholder(const Message& note) {
    return rules().isShowingStatusPlaceholder(messageStatusFields(note));
}

std::optional<QString> usableTranscriptText(const Message& note) {
    return rules().usableTranscriptText(messageStatusFields(note));
}

bool lacksFinalTranscript(const Message& note) {
    return rules().lacksFinalTranscript(messageStatusFields(note));
}
