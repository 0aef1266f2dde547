#include "app/state/VirevidState.h"

#include "library/record/Message.h"
#include "library/record/MessageVideo.h"
#include "meeting/MeetingControl.h"
#include "platform/os/OsFeatures.h"

namespace {

bool sameId(const std::optional<QUuid>& id, const QUuid& noteId) {
    return id && *id == noteId;
}

template <typename Value>
std::optional<Value> entryFor(const QHash<QUuid, Value>& map, const QUuid& id) {
    const auto found = map.constFind(id);
    return found == map.cend() ? std::nullopt : std::optional<Value>(*found);
}

} // namespace

MessageBubbleObservedState VirevidState::bubbleObservedState(const Message& note, bool translationEnabled,
                                                             const QString& translationTargetLanguage) const {
    const QUuid id = note.id();
    MessageBubbleObservedState observed;
    observed.isTranscriptionOwner = m_currentTranscribingMessage && m_currentTranscribingMessage->id() == id;
    observed.isFinalTextReady = sameId(m_finalTextReadyMessageID, id);
    observed.ownerCanCancelTranscription = observed.isTranscriptionOwner && m_canCancelTranscription;
    observed.isActiveVideoImportTask = m_activeVideoImportIDs.contains(id);
    observed.isTranscribing = m_isTranscribing;
    observed.isRecording = m_isRecording;
    observed.isStreamingTranscription = m_isStreamingTranscription;
    observed.isStreamingTarget = sameId(m_streamingMessageId, id);
    if (observed.isStreamingTarget)
        observed.streamingText = m_streamingAccumulatedText;
    observed.isCompletedStreamingPreview =
        observed.isTranscriptionOwner && sameId(m_completedStreamingPreviewMessageID, id);
    observed.currentlyPlayingMessageID = m_currentlyPlayingMessageID;
    observed.isLastCopied = sameId(m_lastCopiedMessageId, id);
    observed.isTranslating = m_isTranslating;
    observed.isTranslationTarget = sameId(m_pendingTranslationMessageId, id);
    observed.translationEnabled = translationEnabled;
    observed.translationFailure = entryFor(m_translationFailures, id);
    observed.translationFailureSourceHash = entryFor(translationFailureSourceHashes, id);
    observed.translationFailureTargetCode = entryFor(translationFailureTargetCodes, id);
    observed.translationTargetLanguage = translationTargetLanguage;
    observed.offersAppleSpeechRestart =
        m_appleSpeechRestartSuggestedMessageIDs.contains(id) && !busySnapshot().any();
    // Meetings exist only where meeting capture does.
    if (m_services.osFeatures.meetingCaptureAvailable()) {
        observed.meetingBlocksModelSwitching = m_services.meetings.isMeetingLifecycleActive();
        observed.isMeetingReTranscribing = note.sourceType() == MessageSourceType::meeting &&
                                           m_services.meetings.reTranscribingMessageIDs().contains(id);
    }
    observed.hasSelectedLLMModel = hasSelectedLanguageModel && hasSelectedLanguageModel();
    return observed;
}

bool VirevidState::isVideoImportTaskActive(const Message& note) const {
    const bool isCurrent = m_currentTranscribingMessage && m_currentTranscribingMessage->id() == note.id();
    return isVideoImportActive(note) && m_activeVideoImportIDs.contains(note.id()) && !isCurrent;
}

bool VirevidState::meetingsAvailable() const {
    return m_services.osFeatures.meetingCaptureAvailable();
}
