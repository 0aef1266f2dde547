#pragma once

#include "meeting/detection/MeetingWindows.h"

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
    // The library's background save; false once the state has gone.
    QCoro::Task<bool> saveMessagesAwaited() override;
    void generateAutoTitleIfEnabled(const QUuid& id) override;
    // The meetings slice's window transcription: behind the transcription
    // gate, on the active backend, with its retry and context rebuild.
    QCoro::Task<MeetingChunkTranscriptionOutcome> transcribeMeetingChunkGated(std::vector<float> samples) override;
    void setMeetingReTranscriptionBudgetToken(std::optional<QUuid> token) override;

private:
    QPointer<VirevidState> m_state;
};
