#pragma once

#include <QString>

#include <optional>

// The build's provenance receipt: which sources the running program was built
// from. Read once by those who stamp it on their records.
struct BuildProvenanceReceipt {
    QString sourceCommit;
    QString sourceTree;
    std::optional<bool> trackedSourceDirty;

    bool operator==(const BuildProvenanceReceipt&) const = default;
};

class BuildProvenance {
public:
    virtual ~BuildProvenance() = default;
    // None when the build carries no receipt.
    virtual std::optional<BuildProvenanceReceipt> loadBundleReceipt() const = 0;
};

// No build writes a receipt yet.
class NullBuildProvenance final : public BuildProvenance {
public:
    std::optional<BuildProvenanceReceipt> loadBundleReceipt() const override { return std::nullopt; }
};
