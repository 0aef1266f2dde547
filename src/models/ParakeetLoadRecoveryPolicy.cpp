/*
 * Picks the step after a failed model load through a ladder of tests in which the first match
 * wins, and renders that choice as text.
 */
#include "models/ParakeetLoadRecoveryPolicy.h"

using namespace Qt::Literals::StringLiterals;

QString ParakeetLoadRecoveryPolicy::Decision::text() const {
    switch (kind) {
    case Kind::propagate: return u"propagate(reason: \"%1\")"_s.arg(reason);
    case Kind::retryWithGPU: return u"retryWithGPU"_s;
    case Kind::wipeAndRebootstrap: return u"wipeAndRebootstrap"_s;
    }
    return {};
}

ParakeetLoadRecoveryPolicy::Decision ParakeetLoadRecoveryPolicy::decide(CoreMLErrorClass errorClass,
                                                                        bool taskCancelled,
                                                                        const ParakeetModelCacheState& cache,
                                                                        ParakeetComputeUnitsMode currentMode) {
    if (taskCancelled || errorClass == CoreMLErrorClass::cancelled)
        return Decision::propagate(u"cancelled"_s);
    if (cache.kind == ParakeetModelCacheState::Kind::damaged)
        return Decision::wipeAndRebootstrap();
    // Tested before the unverifiable case, so such a cache still gets the GPU retry. A failure
    // that is already under gpuFallback falls through to propagate, which keeps the switch from
    // repeating.
    if (errorClass == CoreMLErrorClass::coreMLExecution && currentMode == ParakeetComputeUnitsMode::standard)
        return Decision::retryWithGPU();
    // Both remaining cases propagate; only the reason tells them apart.
    if (cache.kind == ParakeetModelCacheState::Kind::unverifiable)
        return Decision::propagate(u"cache_unverifiable"_s);
    return Decision::propagate(u"cache_intact"_s);
}
