#pragma once

#include "meeting/coordinator/MeetingWindows.h"

#include <QPointer>

class VirevidState;

// The meeting coordinator's view of the app-wide state. Holds the state
// weakly: the coordinator may outlive it at quit, and then reads the
// answers of no state at all. GUI thread.
class VirevidMeetingAppState final : public MeetingAppState {
public:
    explicit VirevidMeetingAppState(VirevidState& state);

    bool isAvailable() const override;
    bool isRecording() const override;
    bool isSoundEffectsEnabled() const override;
    qint64 pendingModelSwitchCount() const override;
    QString activeBackend() const override;
    std::shared_ptr<Message> message(const QUuid& id) const override;
    bool hasActiveMessage(const QUuid& id) const override;
    bool appendMessage(std::shared_ptr<Message> message) override;
    bool saveMessages() override;
    void generateAutoTitleIfEnabled(const QUuid& id) override;
    // Behind the transcription gate (30 s wait) through the system speech
    // backend; any other backend answers `failed` with its reason logged.
    QCoro::Task<MeetingChunkTranscriptionOutcome> transcribeMeetingChunkGated(std::vector<float> samples) override;
    void setMeetingReTranscriptionBudgetToken(std::optional<QUuid> token) override;

private:
    QPointer<VirevidState> m_state;
};
