/*
 * Passes the library's meeting questions on to the meeting store, and hands recovery and mirror
 * reconciliation to free functions together with the store and the app state. A deletion travels
 * as a plan: one call makes it, others mark and carry it out. The store is borrowed and must
 * outlive these services.
 */
#include "state/library/MeetingStoreLibraryServices.h"

#include "meeting/store/MeetingTranscriptStorage.h"
#include "state/library/meetingedits/MeetingMirrorReconciliation.h"
#include "state/library/meetingrecovery/InterruptedMeetingRecovery.h"

#include <QFileInfo>

#include <utility>

// The leading colons pick the free function; inside the class the plain name would find this
// method instead.
void MeetingStoreLibraryServices::recoverInterruptedMeetingSessions(VirevidState& state) {
    ::recoverInterruptedMeetingSessions(state, m_store, m_store.scanInterruptedSessions(), m_echoSuppression,
                                        m_media);
}

void MeetingStoreLibraryServices::reattachPendingMicrophoneTracks() {
    m_store.reattachPendingMicrophoneTracks();
}

void MeetingStoreLibraryServices::reconcileMeetingMessageMirrors(VirevidState& state) {
    ::reconcileMeetingMessageMirrors(state, m_store);
}

bool MeetingStoreLibraryServices::discardMarkerState(const QUuid& sessionID) const {
    return m_store.discardMarkerState(sessionID);
}

std::optional<MeetingSessionDeletionPlan> MeetingStoreLibraryServices::makeDeletionPlan(const Message& note) {
    return m_store.deleteMeeting(note);
}

bool MeetingStoreLibraryServices::commitDiscardMarker(const MeetingSessionDeletionPlan& plan) {
    return m_store.writeDiscardTombstone(plan);
}

bool MeetingStoreLibraryServices::executeDeletionPlan(const MeetingSessionDeletionPlan& plan) {
    return m_store.purgeSessionFolder(plan);
}

QList<MeetingSessionDeletionPlan> MeetingStoreLibraryServices::pendingDeletionPlans() {
    return m_store.purgeDiscardTombstones();
}

void MeetingStoreLibraryServices::removeFromCache(const QUuid& sessionID) {
    m_store.removeFromCache(sessionID);
}

// Three answers: true with spoken text, false without any, and nothing when the store could not
// load the manifest, so a failed read does not pass for a silent meeting. Other kinds of exception
// reach the caller.
std::optional<bool> MeetingStoreLibraryServices::manifestHasSpokenSegments(const QString& manifestPath,
                                                                           const std::optional<QUuid>& sessionID) {
    try {
        const MeetingTranscript transcript = m_store.loadManifest(QFileInfo(manifestPath).path(), sessionID);
        return !transcript.spokenText().isEmpty();
    } catch (const MeetingStoreError&) {
        return std::nullopt;
    }
}
