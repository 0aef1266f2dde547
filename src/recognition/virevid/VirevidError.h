#pragma once

#include "core/Error.h"
#include "recognition/virevid/VirevidModelLoadFailureReason.h"

// The Virevid engine object's load error. It has no user text of its own:
// the model loader words the failure from its reason.
class VirevidError final : public Error {
public:
    enum class Kind { couldNotInitializeContext };

    static VirevidError couldNotInitializeContext(VirevidModelLoadFailureReason reason);

    Kind kind() const noexcept { return Kind::couldNotInitializeContext; }
    VirevidModelLoadFailureReason reason() const noexcept { return m_reason; }

private:
    explicit VirevidError(VirevidModelLoadFailureReason reason);
    VirevidModelLoadFailureReason m_reason;
};
