/*
 * Keeps the last encoder outcome handed to setLatest() and renders it as one line of key=value
 * text.
 */
#include "recognition/virevid/VirevidEncoderLoadDiagnostics.h"

#include "core/Log.h"

using namespace Qt::Literals::StringLiterals;

VirevidEncoderLoadDiagnostics& VirevidEncoderLoadDiagnostics::shared() {
    // C++ makes the initialisation of a local static thread-safe, so first calls from several
    // threads get the same instance.
    static VirevidEncoderLoadDiagnostics instance;
    return instance;
}

std::optional<VirevidEncoderLoadPlan::Outcome> VirevidEncoderLoadDiagnostics::latest() const {
    std::lock_guard lock(m_lock);
    return m_latest;
}

void VirevidEncoderLoadDiagnostics::setLatest(VirevidEncoderLoadPlan::Outcome outcome) {
    std::lock_guard lock(m_lock);
    m_latest = outcome;
}

QString VirevidEncoderLoadDiagnostics::summary(const VirevidEncoderLoadPlan::Outcome& outcome) {
    return u"virevid_encoder="_s + outcome.logName() + u" ggml_encoder_loaded="_s +
           boolText(outcome.ggmlEncoderLoaded()) + u" fallback_reload="_s + boolText(outcome.fallbackReload());
}

QString VirevidEncoderLoadDiagnostics::supportContextSummary() const {
    // latest() returns a copy, so the text is built without holding the lock.
    const std::optional<VirevidEncoderLoadPlan::Outcome> outcome = latest();
    return outcome ? summary(*outcome) : u"virevid_encoder=not_loaded_this_launch"_s;
}
