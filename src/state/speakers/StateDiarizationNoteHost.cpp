/*
 * Answers speaker identification and export by forwarding each call to the app state, its library
 * and dispatch slices, or the meeting store. It keeps no data of its own, so every answer reflects
 * the state at the time of the call. Only the meeting transcript is converted on the way, from its
 * stored form to speaker source segments.
 */
#include "state/speakers/StateDiarizationNoteHost.h"

#include "library/record/Message.h"
#include "meeting/store/MeetingSpeakerSources.h"
#include "meeting/store/MeetingTranscript.h"
#include "meeting/store/MeetingTranscriptStorage.h"
#include "state/VirevidState.h"
#include "state/VirevidStateMessageCommit.h"
#include "state/dispatch/DispatchState.h"
#include "state/library/LibraryState.h"

StateDiarizationNoteHost::StateDiarizationNoteHost(VirevidState& state, MeetingTranscriptStorage& meetings)
    : m_state(state), m_meetings(meetings) {}

std::shared_ptr<Message> StateDiarizationNoteHost::findMessage(const QUuid& id) const {
    // The note hasActiveMessage answers for.
    return liveMessageWithID(m_state.messages(), id);
}

// Hands back the library's own task; the caller awaits it and gets its result directly.
QCoro::Task<bool> StateDiarizationNoteHost::saveMessagesAwaited() {
    return m_state.library().saveMessagesInBackground();
}

bool StateDiarizationNoteHost::isTranscribing() const {
    return m_state.currentTranscribingMessage() != nullptr;
}

bool StateDiarizationNoteHost::isRecording() const {
    return m_state.isRecording();
}

bool StateDiarizationNoteHost::isMessageBeingReTranscribed(const QUuid& messageID) const {
    return m_state.dispatch().isMessageBeingReTranscribed(messageID);
}

// The caller's share of the note moves on into the dispatch's call; none is kept here.
QCoro::Task<std::optional<QString>> StateDiarizationNoteHost::recoverTimestamps(std::shared_ptr<Message> note) {
    return m_state.dispatch().recoverTimestamps(std::move(note));
}

DisplayProjection StateDiarizationNoteHost::displayProjection(const Message& note) {
    return m_state.library().displayProjection(note);
}

// Takes the reliability from the same projection displayProjection gives, so the two cannot follow
// different rules.
DisplayProjectionReliability StateDiarizationNoteHost::displayProjectionReliability(const Message& note) {
    return m_state.library().displayProjection(note).reliability;
}

void StateDiarizationNoteHost::applyDisplayProjection(Message& note) {
    m_state.library().applyDisplayProjection(note);
}

std::optional<QList<MeetingSpeakerSourceSegment>> StateDiarizationNoteHost::meetingTranscript(const QUuid& sessionID) {
    const std::optional<MeetingTranscript> transcript = m_meetings.loadTranscript(sessionID);
    // None means no transcript was loaded, which a caller can tell apart from a transcript that
    // yields an empty list.
    if (!transcript)
        return std::nullopt;
    // Speakers are given sentence by sentence wherever a segment's stored
    // sentence timing fits it.
    return meetingSpeakerSourceSegments(*transcript, true);
}
