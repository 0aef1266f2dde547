#pragma once

#include "recognition/ModelLifecycle.h"

#include <QPointer>

class VirevidState;

// The model loads the shell starts, carried out by the app-wide state once
// it is attached: the model loads, the model change and the recorder
// prewarm and the system speech capability refresh. Every request before the
// state exists only logs. GUI thread.
class StateModelLifecycle final : public ModelLifecycle {
public:
    // The state is made after its services; a request before this call (or
    // after the state is gone) only logs.
    void attach(VirevidState* state);

    void loadVirevidModel() override;
    void loadParakeetModel(bool forFallback) override;
    void loadSenseVoiceModel() override;
    void loadQwen3ASRModel(bool restart) override;
    // The state's refresh, started and left to run: it publishes through the
    // state's capability and model-state flags.
    void refreshAppleSpeechCapability(bool isActiveBackend) override;
    // Awaits the chosen recorder's prewarm in a task of its own; a recorder
    // this build does not have is skipped with a log line.
    void prewarmRecorder(bool useAUHALRecorder) override;
    // The state's Virevid model change; before it is attached only logged.
    QCoro::Task<> changeModel(VirevidModel model) override;

private:
    QPointer<VirevidState> m_state;
};
