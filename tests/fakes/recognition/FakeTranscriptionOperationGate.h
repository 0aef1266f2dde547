#pragma once

#include "recognition/dispatch/TranscriptionOperationGate.h"

// A real gate, on the system clock and without an idle-sleep hold, that a
// test can also hold and free by hand as if some other work held it.
class FakeTranscriptionOperationGate final : public TranscriptionOperationGate {
public:
    FakeTranscriptionOperationGate()
        : TranscriptionOperationGate(SystemClock::shared(), QtTimerSource::shared(), nullptr) {}

    using TranscriptionOperationGate::release;

    // Takes the free gate at once; what it gets is the active lease.
    void hold(TranscriptionGateOperation operation = TranscriptionGateOperation::fileTranscription) {
        m_holding = acquire(operation, 1);
    }
    // Gives back whatever lease is held now.
    void release() {
        if (const std::optional<Lease> lease = activeLease())
            release(*lease);
    }

private:
    QCoro::Task<Lease> m_holding;
};
