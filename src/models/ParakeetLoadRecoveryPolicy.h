#pragma once

#include "models/CoreMLErrorFacts.h"
#include "models/ParakeetComputeUnitsMode.h"
#include "models/ParakeetModelCacheState.h"

#include <QString>

// What the Parakeet loader does after a failed model load. Pure.
class ParakeetLoadRecoveryPolicy {
public:
    struct Decision {
        enum class Kind { propagate, retryWithGPU, wipeAndRebootstrap };
        Kind kind = Kind::propagate;
        // Only `propagate` has one.
        QString reason;

        static Decision propagate(QString reason) { return {Kind::propagate, std::move(reason)}; }
        static Decision retryWithGPU() { return {Kind::retryWithGPU, {}}; }
        static Decision wipeAndRebootstrap() { return {Kind::wipeAndRebootstrap, {}}; }
        bool operator==(const Decision&) const = default;

        // `retryWithGPU`, `wipeAndRebootstrap`, `propagate(reason: "cache_intact")`.
        QString text() const;
    };

    // A cancellation wins over everything; a damaged cache is reinstalled
    // before any switch of compute units is tried.
    static Decision decide(CoreMLErrorClass errorClass, bool taskCancelled, const ParakeetModelCacheState& cache,
                           ParakeetComputeUnitsMode currentMode);
};
