#pragma once

#include "core/Error.h"
#include "models/ModelDigest.h"
#include "models/VirevidModel.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

class FileOps;
class ModelStore;
struct ModelStoreLocations;

// The install state of one speech model, as the model manager publishes it.
struct ModelInstallationState {
    enum class Kind { notInstalled, downloading, extracting, verifying, installed, failed };

    Kind kind = Kind::notInstalled;
    // Fraction 0 to 1 while downloading.
    double progress = 0;
    // The user-facing error text when failed.
    QString error;

    static ModelInstallationState notInstalled() { return {}; }
    static ModelInstallationState downloading(double progress) { return {Kind::downloading, progress, {}}; }
    static ModelInstallationState extracting() { return {Kind::extracting, 0, {}}; }
    static ModelInstallationState verifying() { return {Kind::verifying, 0, {}}; }
    static ModelInstallationState installed() { return {Kind::installed, 0, {}}; }
    static ModelInstallationState failed(QString error) { return {Kind::failed, 0, std::move(error)}; }

    // Only the payload of the state's own case takes part.
    friend bool operator==(const ModelInstallationState& a, const ModelInstallationState& b) {
        if (a.kind != b.kind)
            return false;
        if (a.kind == Kind::downloading)
            return a.progress == b.progress;
        if (a.kind == Kind::failed)
            return a.error == b.error;
        return true;
    }
};

// What the model installs and the model views report.
class ModelError final : public Error {
public:
    enum class Kind {
        extractionFailed,
        insufficientDiskSpace,
        verificationFailed,
        modelNotInstalled,
        runtimeUnsupported,
        // This build names no model server, so nothing can be downloaded.
        serverUnavailable,
        // The model server's catalogue names no file of this model.
        notOffered
    };

    static ModelError extractionFailed(const QString& detail);
    // Both in GiB (bytes divided by 2^30).
    static ModelError insufficientDiskSpace(double availableGiB, double requiredGiB);
    static ModelError verificationFailed();
    // The same text; `reason` (a code naming no user content) goes into the log detail.
    static ModelError verificationFailed(const QString& reason);
    static ModelError modelNotInstalled();
    static ModelError runtimeUnsupported();
    static ModelError serverUnavailable();
    static ModelError notOffered();

    Kind kind() const noexcept { return m_kind; }
    double availableGiB() const noexcept { return m_available; }
    double requiredGiB() const noexcept { return m_required; }

private:
    ModelError(Kind kind, QString code, QString userText, QString logDetail);

    Kind m_kind;
    double m_available = 0;
    double m_required = 0;
};

// One downloadable Virevid archive or weight file, as the model server
// catalogue (ModelServerCatalogue::virevidConfig) describes it.
struct ModelDownloadConfig {
    QUrl url;
    // The digest of the whole download; none when the catalogue pins none,
    // and then the install refuses it.
    std::optional<ModelDigest> expectedDigest;
    qint64 archiveByteCount = 0;
    VirevidModel model = VirevidModel::small;
    VirevidModelFormat format = VirevidModelFormat::q8_0;
    // The download is the weight file itself, moved into the store as it is;
    // otherwise a zip archive that is unpacked.
    bool isWeightFile = false;
    // No digest of its own: it is checked against the SHA-256 and size the
    // server publishes for it.
    bool verifiesPublishedDigest = false;
};

// A model that is no longer offered, whose folder may still be on disk.
struct DeprecatedModel {
    QString id;
    QString displayName;
    QString directory;
    QString approximateSize;

    friend bool operator==(const DeprecatedModel&, const DeprecatedModel&) = default;

    // The two withdrawn models, under the user's application data folder.
    static std::vector<DeprecatedModel> all(const ModelStoreLocations& locations);
    // Those whose folder (or anything at that path) is still there.
    static std::vector<DeprecatedModel> installed(const ModelStore& store);
    // Removes the folder with everything in it; a link at the path, or inside
    // it, is removed as a link. Throws PosixError.
    void deleteModel(FileOps& files) const;
};
