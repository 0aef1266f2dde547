#pragma once

#include "models/CoreMLErrorFacts.h"

#include <QString>

#include <optional>

// What the Parakeet engine does after a failed prediction. Pure.
class ParakeetPredictionFallbackPolicy {
public:
    struct Decision {
        enum class Kind { propagate, reloadWithGPUAndRetry };
        Kind kind = Kind::propagate;
        // Only `propagate` has one.
        QString reason;

        static Decision propagate(QString reason) { return {Kind::propagate, std::move(reason)}; }
        static Decision reloadWithGPUAndRetry() { return {Kind::reloadWithGPUAndRetry, {}}; }
        bool operator==(const Decision&) const = default;

        // `reloadWithGPUAndRetry`, `propagate(reason: "cancelled")`.
        QString text() const;
    };

    // Why no reload is tried ("cancelled", "not_coreml_execution",
    // "already_on_gpu_fallback"); none when one is.
    static std::optional<QString> skipReason(CoreMLErrorClass errorClass, bool alreadyOnGPUFallback, bool cancelled);
    static Decision decide(CoreMLErrorClass errorClass, bool alreadyOnGPUFallback, bool cancelled);
};
