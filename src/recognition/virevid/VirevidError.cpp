/*
 * Builds the error for a failed context load, writing the reason's raw text into its message and
 * keeping the reason for callers.
 */
#include "recognition/virevid/VirevidError.h"

using namespace Qt::Literals::StringLiterals;

VirevidError::VirevidError(VirevidModelLoadFailureReason reason)
    : Error(u"could_not_initialize_context"_s, QString(),
            u"could_not_initialize_context reason="_s + virevidModelLoadFailureReasonRawText(reason)),
      m_reason(reason) {}

VirevidError VirevidError::couldNotInitializeContext(VirevidModelLoadFailureReason reason) {
    return VirevidError(reason);
}
