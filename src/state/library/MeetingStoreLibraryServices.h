#pragma once

#include "state/library/LibraryNeighbours.h"

class MeetingTranscriptStorage;

// The library's meeting services answered by the meeting store: the
// permanent deletion of meeting notes, the discard markers, the cache and
// the mirror reconciliation. What the coordinator knows (capture, re-runs,
// recovery) stays with the null answers unless a subclass gives it.
class MeetingStoreLibraryServices : public NullMeetingLibraryServices {
public:
    explicit MeetingStoreLibraryServices(MeetingTranscriptStorage& store) : m_store(store) {}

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
};
