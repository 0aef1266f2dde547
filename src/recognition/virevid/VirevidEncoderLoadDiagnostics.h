#pragma once

#include "recognition/virevid/VirevidEncoderLoadPlan.h"

#include <QString>

#include <mutex>
#include <optional>

// The encoder outcome of the latest successful Virevid load in this process;
// a failed load leaves it as it was. Any thread, under its own lock.
class VirevidEncoderLoadDiagnostics {
public:
    VirevidEncoderLoadDiagnostics() = default;
    VirevidEncoderLoadDiagnostics(const VirevidEncoderLoadDiagnostics&) = delete;
    VirevidEncoderLoadDiagnostics& operator=(const VirevidEncoderLoadDiagnostics&) = delete;

    // The one instance, made on first use.
    static VirevidEncoderLoadDiagnostics& shared();

    std::optional<VirevidEncoderLoadPlan::Outcome> latest() const;
    void setLatest(VirevidEncoderLoadPlan::Outcome outcome);

    // "virevid_encoder=<log name> ggml_encoder_loaded=<bool> fallback_reload=<bool>".
    static QString summary(const VirevidEncoderLoadPlan::Outcome& outcome);
    // The summary of `latest`, or "virevid_encoder=not_loaded_this_launch".
    QString supportContextSummary() const;

private:
    mutable std::mutex m_lock;
    std::optional<VirevidEncoderLoadPlan::Outcome> m_latest;
};
