#pragma once

#include "meeting/MeetingRecoveryNotice.h"
#include "models/MeetingParakeetReloadBudget.h"

#include <QUuid>
#include <QtGlobal>
#include <QCoro/QCoroFwd>

#include <functional>
#include <memory>
#include <optional>

class Message;
class MeetingASRFailure;
class TaskHandle;
class VirevidState;
struct VirevidStateServices;

// The meetings slice: the meeting-chunk runs of the engines, their failure
// counts and reload budget, the rebuild of the meeting's engine context, the
// re-transcription of a meeting note and the start-up recovery notice.
// Owned by the app-wide state, which hands it out; it reaches the other
// slices through the state. GUI thread only.
class MeetingState final {
public:
    MeetingState(VirevidState& state, VirevidStateServices& services);
    ~MeetingState();
    MeetingState(const MeetingState&) = delete;
    MeetingState& operator=(const MeetingState&) = delete;

    // Records of the meeting flows, defined with them.
    using MeetingASRFailure = ::MeetingASRFailure;

    // --- Meetings ----------------------------------------------------------------------
    std::optional<quint64> meetingParakeetReloadTimedOutGeneration;
    std::optional<double> meetingParakeetReloadFailedAt;
    MeetingParakeetReloadBudget meetingParakeetReloadBudget;
    std::optional<QUuid> meetingReTranscriptionBudgetToken;
    qint64 meetingChunkConsecutiveFailures = 0;
    std::optional<double> lastMeetingASRContextRebuild;
    std::shared_ptr<TaskHandle> meetingContextRebuildTask;
    // The running meeting-chunk transcription of each engine; a note run
    // never touches them.
    std::shared_ptr<TaskHandle> meetingParakeetTranscriptionTask;
    std::shared_ptr<TaskHandle> meetingSenseVoiceTranscriptionTask;
    std::shared_ptr<TaskHandle> meetingQwen3ASR17BTranscriptionTask;
    MeetingRecoveryNotice meetingRecoveryNotice;

    // Meetings are recorded and re-transcribed only where meeting capture exists.
    bool meetingsAvailable() const;
    // Re-transcribes a meeting note from its tracks, answering whether it
    // succeeded; set where the meeting coordinator exists.
    std::function<QCoro::Task<bool>(std::shared_ptr<Message>)> meetingReTranscription;

private:
    VirevidState& m_state;
    VirevidStateServices& m_services;
};
