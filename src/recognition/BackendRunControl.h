#pragma once

#include <QCoro/QCoroTask>
#include <QUuid>

#include <optional>

// The system speech analyser's own cancellation of a running call, which is
// not stopped through a task handle of the app-wide state (the Virevid engine
// is stopped through its abort ledger).
class BackendRunControl {
public:
    virtual ~BackendRunControl() = default;
    // Cancels the system speech analyser's active session, and the file run
    // of `fileRunGeneration` also while it is still being set up.
    virtual QCoro::Task<> cancelAppleSpeechActiveSession(std::optional<QUuid> fileRunGeneration) = 0;
};
