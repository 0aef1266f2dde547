#pragma once

#include "diagnostics/BuildProvenance.h"

#include <optional>

// A build whose receipt is whatever the test set; none by default.
class FixedBuildProvenance final : public BuildProvenance {
public:
    std::optional<BuildProvenanceReceipt> receipt;
    std::optional<BuildProvenanceReceipt> loadBundleReceipt() const override { return receipt; }
};
