#pragma once

#include "recognition/ModelLifecycle.h"

#include <QPointer>

class VirevidState;

// The model loads the shell starts, carried out by the app-wide state once
// it is attached: the Virevid and Parakeet loads and the recorder prewarm.
// The other loads and switches are not built yet and only log, as before
// the state exists. GUI thread.
class StateModelLifecycle final : public ModelLifecycle {
public:
    // The state is made after its services; a request before this call (or
    // after the state is gone) only logs.
    void attach(VirevidState* state);

    void loadVirevidModel() override;
    void loadParakeetModel(bool forFallback) override;
    void loadSenseVoiceModel() override { m_unbuilt.loadSenseVoiceModel(); }
    void loadQwen3ASRModel(bool restart) override { m_unbuilt.loadQwen3ASRModel(restart); }
    void refreshAppleSpeechCapability(bool isActiveBackend) override {
        m_unbuilt.refreshAppleSpeechCapability(isActiveBackend);
    }
    // Awaits the chosen recorder's prewarm in a task of its own; a recorder
    // this build does not have is skipped with a log line.
    void prewarmRecorder(bool useAUHALRecorder) override;
    QCoro::Task<> changeModel(VirevidModel model) override { return m_unbuilt.changeModel(model); }

private:
    QPointer<VirevidState> m_state;
    NullModelLifecycle m_unbuilt;
};
