#pragma once

#include "core/OneShotResult.h"
#include "recognition/dispatch/TranscriptionGateOperation.h"

#include <QUuid>

#include <memory>
#include <optional>

// One-at-a-time admission of engine work: a holder owns a lease; waiters
// queue first come first served, each with its own wait time-out. The
// dispatch subsystem implements the queue; until it exists, nothing can hold
// a gate and the null below is always free. GUI thread only.
class TranscriptionOperationGate {
public:
    // The grant of the gate; its id is the id of the request it came from.
    struct Lease {
        QUuid id;
        TranscriptionGateOperation operation = TranscriptionGateOperation::fileTranscription;
        // Wall-clock seconds since 1970.
        double queuedAt = 0;
        double acquiredAt = 0;
        bool operator==(const Lease&) const = default;
    };

    // One queued request. The continuation resumes the requester exactly
    // once, with its lease or with the error that ended its wait.
    struct Waiter {
        QUuid id;
        TranscriptionGateOperation operation = TranscriptionGateOperation::fileTranscription;
        double queuedAt = 0;
        std::shared_ptr<OneShotResult<Lease>> continuation;
    };

    virtual ~TranscriptionOperationGate() = default;
    // The lease held now; none while the gate is free.
    virtual std::optional<Lease> activeLease() const = 0;
};

class NullTranscriptionOperationGate final : public TranscriptionOperationGate {
public:
    std::optional<Lease> activeLease() const override { return std::nullopt; }
};
