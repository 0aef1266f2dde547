/*
 * Decides whether a failed prediction leads to a reload on the GPU units. The decision is built on
 * the skip reason, so the two cannot disagree.
 */
#include "models/ParakeetPredictionFallbackPolicy.h"

using namespace Qt::Literals::StringLiterals;

QString ParakeetPredictionFallbackPolicy::Decision::text() const {
    switch (kind) {
    case Kind::propagate: return u"propagate(reason: \"%1\")"_s.arg(reason);
    case Kind::reloadWithGPUAndRetry: return u"reloadWithGPUAndRetry"_s;
    }
    return {};
}

std::optional<QString> ParakeetPredictionFallbackPolicy::skipReason(CoreMLErrorClass errorClass,
                                                                    bool alreadyOnGPUFallback, bool cancelled) {
    if (cancelled || errorClass == CoreMLErrorClass::cancelled)
        return u"cancelled"_s;
    // Comes before the fallback test, so an error of this class reports "not_coreml_execution"
    // even when the fallback is already in use.
    if (errorClass == CoreMLErrorClass::other)
        return u"not_coreml_execution"_s;
    // Ends the chain after one switch: a failure on the fallback is passed on.
    if (alreadyOnGPUFallback)
        return u"already_on_gpu_fallback"_s;
    return std::nullopt;
}

ParakeetPredictionFallbackPolicy::Decision ParakeetPredictionFallbackPolicy::decide(CoreMLErrorClass errorClass,
                                                                                    bool alreadyOnGPUFallback,
                                                                                    bool cancelled) {
    if (const std::optional<QString> reason = skipReason(errorClass, alreadyOnGPUFallback, cancelled))
        return Decision::propagate(*reason);
    return Decision::reloadWithGPUAndRetry();
}
