#pragma once

#include "models/ModelServerCatalogue.h"
#include "models/parakeet/ParakeetModelFolders.h"
#include "models/parakeet/ParakeetModelManifest.h"

#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

class FileOps;

// Puts the joint-decision network ("JointDecisionv3.mlmodelc") back into the
// installed Parakeet model folder when it is missing: copied from the
// program's own copy of the model when that has it, otherwise fetched as the
// patch archive the model server publishes, checked against its pinned
// digest, unpacked and verified. Every install is one rename into the model
// folder under the install lock, so the folder never holds a partial
// network. It repairs the Core ML layout only: the ggml weight file holds
// the joint network, so the engine of that layout never calls it. Runs on
// the caller's thread (which runs an event loop); the blocking work runs on
// the thread pool.
class ParakeetJointDecisionPatch {
public:
    struct Services {
        FileOps& files;
        ParakeetModelFolders folders;
        // The server and the archive's digest; without them nothing is fetched.
        std::optional<ModelServerCatalogue> catalogue;
        // The manifest the program ships (ParakeetModelManifest::shipped()).
        std::optional<ParakeetModelManifest> manifest;
        // Trusted beside the system's authorities; tests put their loopback
        // server's certificate here.
        QList<QSslCertificate> extraCertificateAuthorities;
    };

    // Beside the resolved model folder; leftovers of an interrupted copy are
    // deleted by the next one.
    static constexpr QStringView kStagingPrefix = u"parakeet-JointDecisionv3.partial-";
    // The hidden folder beside the resolved model folder that holds the
    // downloaded archive and the unpacked files while one patch runs: on the
    // model folder's volume, so the final move is a rename.
    static constexpr QStringView kPatchFolderPrefix = u".parakeet-JointDecisionv3.patch-";
    static constexpr QStringView kDownloadedFileName = u"ParakeetJointDecisionv3.zip";
    static constexpr QStringView kUnpackFolderName = u"unpacked";

    explicit ParakeetJointDecisionPatch(Services services);

    // Whether the model's required files and something at the network's
    // path both exist.
    bool jointDecisionV3Present() const;

    // Restores the network from the program's copy, or else from the patch.
    // Throws the patch's error.
    QCoro::Task<void> ensureJointDecisionV3();

    // Fetches, checks, unpacks and installs the patch archive. Refuses with
    // ParakeetError::patchFailed before any request when no model server is
    // configured or the archive has no pinned digest. Throws
    // ParakeetPatchDownloadError for a failed request or an answer other
    // than 200, ParakeetError::patchFailed for a digest mismatch, an unzip
    // failure or a network still missing afterwards, ModelError for an
    // archive refused before unzip, ParakeetModelInstallError for a failed
    // verification or move, PosixError for the file system.
    QCoro::Task<void> downloadJointV3Patch(std::optional<ParakeetModelManifest> manifest);

    // Copies `sourceFolder` (the program's "JointDecisionv3.mlmodelc") into a
    // fresh staging folder beside the resolved `modelFolder` and commits it.
    // The caller holds the install lock. Blocking.
    void installJointDecisionV3FromBundle(const QString& modelFolder, const QString& sourceFolder,
                                          const std::optional<ParakeetModelManifest>& manifest);
    // Commits the "JointDecisionv3.mlmodelc" that unzip wrote into
    // `unpackFolder` into the model folder. The caller holds the install
    // lock. Blocking.
    void installExtractedJointDecisionV3(const QString& unpackFolder,
                                         const std::optional<ParakeetModelManifest>& manifest);
    // Verifies `sourceFolder` (against the manifest's entries below
    // "JointDecisionv3.mlmodelc/", hashing every file, or by the structural
    // check when there are none) and moves it onto the network's path in
    // `modelFolder`, replacing whatever is there. Blocking.
    void commitJointDecisionV3(const QString& sourceFolder, const QString& modelFolder,
                               const std::optional<ParakeetModelManifest>& manifest);
    // Deletes every entry of `folder` whose name starts with kStagingPrefix;
    // never fails.
    void removeStaleJointDecisionV3Staging(const QString& folder);
    // Unpacks the archive into `destination` once every entry has passed the
    // check. An exit status s other than 0 throws patchFailed "unzip exit s".
    QCoro::Task<void> unzipArchive(const QString& archive, const QString& destination);

    // Two lower-case hexadecimal digits per byte, in order, nothing between.
    static QString hexDigest(QByteArrayView digest);

private:
    // GET `url` over HTTPS into a new file at `path`; the body is kept only
    // for a 200 answer.
    QCoro::Task<void> fetchToFile(QUrl url, QString path);

    Services m_services;
};
