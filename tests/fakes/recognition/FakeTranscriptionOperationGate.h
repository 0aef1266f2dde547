#pragma once

#include "recognition/dispatch/TranscriptionOperationGate.h"

// A gate that is held exactly while the test says so.
class FakeTranscriptionOperationGate final : public TranscriptionOperationGate {
public:
    std::optional<Lease> activeLease() const override { return lease; }

    void hold(TranscriptionGateOperation operation = TranscriptionGateOperation::fileTranscription) {
        lease = Lease{QUuid::createUuid(), operation, 0, 0};
    }
    void release() { lease.reset(); }

    std::optional<Lease> lease;
};
