#pragma once

#include <QCoro/QCoroTask>

// The system speech analyser's own cancellation of a running call, which is
// not stopped through a task handle of the app-wide state (the Virevid engine
// is stopped through its abort ledger). Its subsystem implements it; until
// then no such call can run and the null has nothing to stop.
class BackendRunControl {
public:
    virtual ~BackendRunControl() = default;
    // Cancels the system speech analyser's active session.
    virtual QCoro::Task<> cancelAppleSpeechActiveSession() = 0;
};

class NullBackendRunControl final : public BackendRunControl {
public:
    QCoro::Task<> cancelAppleSpeechActiveSession() override { co_return; }
};
