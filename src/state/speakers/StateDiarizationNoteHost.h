#pragma once

#include "export/ExportNoteHost.h"
#include "speakers/DiarizationNoteHost.h"

class MeetingTranscriptStorage;
class VirevidState;

// Speaker identification's view of the app-wide state: the note list, its
// saves and edit projection, the dispatch's checks and timestamp recovery,
// and the meeting store's transcripts; also the export entry's view of the
// same recovery and projection. Both outlive it; GUI thread.
class StateDiarizationNoteHost final : public DiarizationNoteHost, public ExportNoteHost {
public:
    StateDiarizationNoteHost(VirevidState& state, MeetingTranscriptStorage& meetings);

    std::shared_ptr<Message> findMessage(const QUuid& id) const override;
    QCoro::Task<bool> saveMessagesAwaited() override;

    bool isTranscribing() const override;
    bool isRecording() const override;
    bool isMessageBeingReTranscribed(const QUuid& messageID) const override;

    QCoro::Task<std::optional<QString>> recoverTimestamps(std::shared_ptr<Message> note) override;
    DisplayProjection displayProjection(const Message& note) override;
    void applyDisplayProjection(Message& note) override;
    DisplayProjectionReliability displayProjectionReliability(const Message& note) override;

    std::optional<QList<MeetingSpeakerSourceSegment>> meetingTranscript(const QUuid& sessionID) override;

private:
    VirevidState& m_state;
    MeetingTranscriptStorage& m_meetings;
};
