/*
 * Builds the picture of a note that its bubble is drawn from, in two steps: facts shared by all
 * bubbles are gathered once, then the note's own facts are laid over a copy of them. A caller with
 * many notes should build the shared part once and pass it on, since the overload taking the
 * translation settings gathers it anew on each call. The result is a snapshot, so a later change
 * of the state shows only after building it again.
 */
#include "state/VirevidState.h"

#include "state/meeting/MeetingState.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "library/record/Message.h"
#include "meeting/MeetingControl.h"
#include "state/textservices/TextServicesState.h"

namespace {

// An unset marker matches no note.
bool sameId(const std::optional<QUuid>& id, const QUuid& noteId) {
    return id && *id == noteId;
}

template <typename Value>
std::optional<Value> entryFor(const QHash<QUuid, Value>& map, const QUuid& id) {
    // One lookup serves both the test and the value; a missing entry becomes an empty optional.
    const auto found = map.constFind(id);
    return found == map.cend() ? std::nullopt : std::optional<Value>(*found);
}

} // namespace

AppleSpeechTransientAssetPolicy::RestartBlockers VirevidState::busySnapshot() const {
    return m_systemSpeech->appleSpeechRestartBlockers();
}

BubbleSharedFacts VirevidState::bubbleSharedFacts(bool translationEnabled,
                                                  const QString& translationTargetLanguage) const {
    BubbleSharedFacts shared;
    MessageBubbleObservedState& common = shared.common;
    common.isTranscribing = m_isTranscribing;
    common.isRecording = m_isRecording;
    common.isStreamingTranscription = m_isStreamingTranscription;
    common.currentlyPlayingMessageID = m_currentlyPlayingMessageID;
    common.isTranslating = m_isTranslating;
    common.translationEnabled = translationEnabled;
    common.translationTargetLanguage = translationTargetLanguage;
    // The query is a callable that may be unset, and calling an empty std::function throws, so it
    // is tested first. Unset reads as no model selected.
    common.hasSelectedLLMModel = textServices().hasSelectedLanguageModel && textServices().hasSelectedLanguageModel();
    // Meetings exist only where meeting capture does.
    shared.meetingsAvailable = meetings().meetingsAvailable();
    // Where meetings are unavailable both meeting facts keep their defaults, and the control is
    // not asked.
    if (shared.meetingsAvailable) {
        common.meetingBlocksModelSwitching = m_services.meetings.isMeetingLifecycleActive();
        shared.meetingReTranscribingIDs = m_services.meetings.reTranscribingMessageIDs();
    }
    // Only asked when some note is offered the restart.
    shared.appIsBusy = !m_appleSpeechRestartSuggestedMessageIDs.isEmpty() && busySnapshot().any();
    return shared;
}

MessageBubbleObservedState VirevidState::bubbleObservedState(const Message& note, bool translationEnabled,
                                                             const QString& translationTargetLanguage) const {
    return bubbleObservedState(note, bubbleSharedFacts(translationEnabled, translationTargetLanguage));
}

// Pass shared facts gathered from the present state: if a note gains a restart offer after they
// were built, the busy flag in them may never have been asked.
MessageBubbleObservedState VirevidState::bubbleObservedState(const Message& note,
                                                             const BubbleSharedFacts& shared) const {
    const QUuid id = note.id();
    MessageBubbleObservedState observed = shared.common;
    observed.isTranscriptionOwner = m_currentTranscribingMessage && m_currentTranscribingMessage->id() == id;
    observed.isFinalTextReady = sameId(m_finalTextReadyMessageID, id);
    // Cancelling is tied to ownership, so the app-wide flag does not show up on the other notes.
    observed.ownerCanCancelTranscription = observed.isTranscriptionOwner && m_canCancelTranscription;
    observed.isActiveVideoImportTask = m_activeVideoImportIDs.contains(id);
    observed.isStreamingTarget = sameId(m_streamingMessageId, id);
    if (observed.isStreamingTarget)
        observed.streamingText = m_streamingAccumulatedText;
    observed.isCompletedStreamingPreview =
        observed.isTranscriptionOwner && sameId(m_completedStreamingPreviewMessageID, id);
    observed.isLastCopied = sameId(m_lastCopiedMessageId, id);
    observed.isTranslationTarget = sameId(m_pendingTranslationMessageId, id);
    observed.translationFailure = entryFor(m_translationFailures, id);
    observed.translationFailureSourceHash = entryFor(textServices().translationFailureSourceHashes, id);
    observed.translationFailureTargetCode = entryFor(textServices().translationFailureTargetCodes, id);
    // The offer is withheld while the app is busy.
    observed.offersAppleSpeechRestart = m_appleSpeechRestartSuggestedMessageIDs.contains(id) && !shared.appIsBusy;
    observed.isMeetingReTranscribing = shared.meetingsAvailable && note.sourceType() == MessageSourceType::meeting &&
                                       shared.meetingReTranscribingIDs.contains(id);
    return observed;
}
