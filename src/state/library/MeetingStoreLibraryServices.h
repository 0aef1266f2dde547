#pragma once

#include "state/library/LibraryNeighbours.h"
#include "state/library/meetingrecovery/InterruptedMeetingRecovery.h"

class MeetingEchoSuppression;
class MeetingTranscriptStorage;

// The library's meeting services answered by the meeting store: the
// recovery of interrupted sessions and the late microphone re-attach, the
// permanent deletion of meeting notes, the discard markers, the cache and
// the mirror reconciliation. What the coordinator knows (capture, re-runs)
// stays with the null answers unless a subclass gives it.
class MeetingStoreLibraryServices : public NullMeetingLibraryServices {
public:
    // Recovered two-sided meetings get the echo pass when `echoSuppression`
    // is given; it must outlive this object. `media` mixes their tracks.
    explicit MeetingStoreLibraryServices(MeetingTranscriptStorage& store,
                                         MeetingEchoSuppression* echoSuppression = nullptr,
                                         InterruptedMeetingRecoveryMedia media = {})
        : m_store(store), m_echoSuppression(echoSuppression), m_media(std::move(media)) {}

    // Scans the meetings folder and turns what it found into notes.
    void recoverInterruptedMeetingSessions(VirevidState& state) override;
    void reattachPendingMicrophoneTracks() override;
    void reconcileMeetingMessageMirrors(VirevidState& state) override;
    bool discardMarkerState(const QUuid& sessionID) const override;
    std::optional<MeetingSessionDeletionPlan> makeDeletionPlan(const Message& note) override;
    bool commitDiscardMarker(const MeetingSessionDeletionPlan& plan) override;
    bool executeDeletionPlan(const MeetingSessionDeletionPlan& plan) override;
    QList<MeetingSessionDeletionPlan> pendingDeletionPlans() override;
    void removeFromCache(const QUuid& sessionID) override;
    std::optional<bool> manifestHasSpokenSegments(const QString& manifestPath,
                                                  const std::optional<QUuid>& sessionID) override;

protected:
    MeetingTranscriptStorage& store() const { return m_store; }

private:
    MeetingTranscriptStorage& m_store;
    MeetingEchoSuppression* m_echoSuppression = nullptr;
    InterruptedMeetingRecoveryMedia m_media;
};
