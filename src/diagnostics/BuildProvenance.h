#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// The build's provenance receipt, the fields in the receipt's key order:
// which sources the running program was built from, how it was built, and
// the digests and revisions of what the build ships or pins. Copied
// verbatim wherever it is shown; nothing here interprets the values. Every
// field has its empty default, so a record names only the fields it sets.
struct BuildProvenanceReceipt {
    QString schemaVersion{};
    QString sourceCommit{};
    QString sourceTree{};
    // Always set in a decoded receipt; optional for the records that stamp
    // it, which carry no flag when there is no receipt.
    std::optional<bool> trackedSourceDirty{};
    QString configuration{};
    QString sdkName{};
    QString architectures{};
    QString virevidFrameworkSHA256{};
    QString sileroModelSHA256{};
    std::optional<QString> speechToolkitRevision{};
    std::optional<QString> speechModelLibraryRevision{};
    std::optional<QString> arrayFrameworkRevision{};
    std::optional<QString> languageModelLibraryRevision{};
    std::optional<QString> tokenizerRevision{};
    std::optional<QString> mlxMetallibManifestSHA256{};
    std::optional<QString> qwenModelRevision{};
    std::optional<QString> qwenArtifactMerkleSHA256{};

    bool operator==(const BuildProvenanceReceipt&) const = default;
};

class BuildProvenance {
public:
    virtual ~BuildProvenance() = default;
    // None when the build carries no receipt. The same answer every time.
    virtual std::optional<BuildProvenanceReceipt> loadBundleReceipt() const = 0;
    // The running executable's SHA-256 as 64 lower-case hex characters; none
    // when it cannot be read. Waits for a hash in progress without blocking
    // the caller's thread. This base has no executable to hash.
    virtual QCoro::Task<std::optional<QString>> executableSHA256() const { co_return std::nullopt; }
};

// A build without a receipt and without a digest.
class NullBuildProvenance final : public BuildProvenance {
public:
    std::optional<BuildProvenanceReceipt> loadBundleReceipt() const override { return std::nullopt; }
};
