#pragma once

#include <QCoro/QCoroTask>

// The engine objects' own cancellation of a running backend call, for the
// two engines that are not stopped through a task handle of the app-wide
// state. The engine subsystems implement it; until then no such call can run
// and the null has nothing to stop.
class BackendRunControl {
public:
    virtual ~BackendRunControl() = default;
    // Marks the Virevid engine's active operation, if any, to be aborted.
    virtual void requestVirevidAbort() = 0;
    // Cancels the system speech analyser's active session.
    virtual QCoro::Task<> cancelAppleSpeechActiveSession() = 0;
};

class NullBackendRunControl final : public BackendRunControl {
public:
    void requestVirevidAbort() override {}
    QCoro::Task<> cancelAppleSpeechActiveSession() override { co_return; }
};
