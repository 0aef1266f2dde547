#pragma once

#include "core/Error.h"
#include "recognition/dispatch/TranscriptionGateOperation.h"

// A caller's wait for a transcription gate ran out before the gate was given
// to it. The user text names neither the operation nor the wait.
class TranscriptionOperationGateError final : public Error {
public:
    enum class Kind { waitTimedOut };

    // The waiter's own operation and the wait time-out it had been given.
    static TranscriptionOperationGateError waitTimedOut(TranscriptionGateOperation operation, double seconds);

    Kind kind() const noexcept { return m_kind; }
    TranscriptionGateOperation operation() const noexcept { return m_operation; }
    double seconds() const noexcept { return m_seconds; }

    bool operator==(const TranscriptionOperationGateError& other) const noexcept {
        return m_kind == other.m_kind && m_operation == other.m_operation && m_seconds == other.m_seconds;
    }

private:
    TranscriptionOperationGateError(TranscriptionGateOperation operation, double seconds);

    Kind m_kind = Kind::waitTimedOut;
    TranscriptionGateOperation m_operation;
    double m_seconds;
};
