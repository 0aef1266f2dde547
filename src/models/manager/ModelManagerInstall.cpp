// The install pipeline of ModelManager: one install at a time, every step
// after an await fenced by the install's generation.
#include "models/manager/ModelManager.h"

#include "core/CancelledError.h"
#include "core/Clock.h"
#include "core/FileOps.h"
#include "core/FileTree.h"
#include "core/Log.h"
#include "core/PosixError.h"
#include "models/CoreMLErrorFacts.h"
#include "models/DownloadProgressGate.h"
#include "models/ModelInstallWork.h"
#include "models/ModelStore.h"
#include "models/Sha256Hex.h"
#include "models/onnx/OnnxModelFolderInstall.h"
#include "models/transfer/ModelScopeFileList.h"
#include "models/transfer/PublishedFileDigest.h"
#include "models/transfer/ResumableModelDownloadError.h"
#include "models/ModelDiskCapacity.h"
#include "platform/os/OsFeatures.h"
#include "models/checks/EngineModelChecks.h"
#include "models/parakeet/ParakeetInstallLock.h"
#include "models/parakeet/ParakeetModelFolders.h"
#include "models/parakeet/ParakeetModelInstall.h"
#include "models/parakeet/ParakeetModelLoadGate.h"

#include <QFile>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

// Everything runInstall needs, held by value so that it lives in the coroutine's frame across the
// awaits. For a published digest, artifact and digest start out incomplete, and runInstall fills
// both in once the server has answered.
struct ModelManager::InstallPlan {
    DownloadTarget target;
    ResumableModelDownloadArtifact artifact;
    // The hidden staging folder's name before its UUID.
    QString stagingPrefix;
    // The Virevid model and format; unused for the MLX models.
    VirevidModel model = VirevidModel::small;
    // Picks the weight file's name in the staging folder, for the Parakeet file too, and the
    // expected unpacked size of a Virevid model.
    VirevidModelFormat format = VirevidModelFormat::q8_0;
    // What the whole download must hash to.
    ModelDigest digest {};
    // The download is the Virevid weight file itself, moved instead of unpacked.
    bool isWeightFile = false;
    // The digest and size are the ones the server publishes, asked for
    // before the transfer; the catalogue may pin the size (0: it does not).
    bool verifiesPublishedDigest = false;
    qint64 pinnedByteCount = 0;
    // The install's name in its log lines, "downloadParakeetModel".
    QString operation {};
};

namespace {

constexpr QStringView kModelManagerInstallTag = u"ModelManager";
// 1 GiB that must stay free on top of the bytes still to fetch. Despite the name,
// runOnnxFolderInstall asks for it for SenseVoice as well as for Qwen3-ASR.
constexpr qint64 kQwen3InstallHeadroomBytes = 1073741824;
// What an archive may declare beyond the model's known files: the small
// files a release carries beside them (read-me, licence, metadata).
constexpr qint64 kUnpackSlackBytes = 16 * 1048576;

ModelManager::DownloadTarget targetOf(VirevidModel model) {
    return model == VirevidModel::small ? ModelManager::DownloadTarget::small : ModelManager::DownloadTarget::largeTurbo;
}

// Where a checked weight file goes in the staging folder: a Virevid file
// under its own name, the Parakeet file inside a model folder of its own.
QString stagedWeightFilePath(FileOps& files, const ModelManager::DownloadTarget target, VirevidModel model,
                             VirevidModelFormat format, const QString& staging) {
    // No folder is made for a Virevid file, so the staging folder must exist before the file is
    // moved to this path. runInstall creates it first.
    if (target != ModelManager::DownloadTarget::parakeet)
        return staging + u'/' + virevidModelFileName(model, format);
    // unpackAndPlace builds this same folder path again and commits the folder whole, so the two
    // must stay in step.
    const QString folder = staging + u'/' + ModelStore::kParakeetFolderName.toString();
    if (const int error = createFolderWithParents(files, folder); error != 0)
        throw PosixError(error, u"mkdir", folder);
    const QStringView name = format == VirevidModelFormat::f16 ? ParakeetModelFolders::kF16WeightFileName
                                                               : ParakeetModelFolders::kQ8WeightFileName;
    return folder + u'/' + name.toString();
}

// The text shown with a failed state: the program's own errors bring a text written for the user,
// other exceptions just their what() text, decoded from the local 8-bit encoding.
QString localizedDescription(const std::exception_ptr& error) {
    QString text;
    visitError(error, [&](const std::exception& held) {
        if (const auto* ours = dynamic_cast<const Error*>(&held))
            text = ours->userText();
        else
            text = QString::fromLocal8Bit(held.what());
    });
    return text;
}

// Path bytes in the file system's encoding, as the POSIX calls expect them. The result is a
// temporary, so its constData() must be used within the same expression.
QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// bytes / total, at most 1; 0 without a positive total (a published size
// not read yet).
double fractionOfDownload(qint64 bytes, qint64 total) {
    // A total of 0 would otherwise divide by zero. With a real total, 50 of 200 bytes give 0.25,
    // and 250 of 200 are capped at 1.0.
    if (total < 1)
        return 0.0;
    return std::min(static_cast<double>(bytes) / static_cast<double>(total), 1.0);
}

QString publishedDigestRefusalText(PublishedDigestError::Kind kind) {
    switch (kind) {
    case PublishedDigestError::Kind::notPublished:
        return u"the model server publishes no digest of the file"_s;
    case PublishedDigestError::Kind::sizeDiffers:
        return u"the published size is not the one the catalogue pins"_s;
    case PublishedDigestError::Kind::changedSinceEarlierAttempt:
        return u"the published digest changed since the kept bytes were fetched; they are deleted"_s;
    }
    return {};
}

// lstat does not follow links, so a link whose target is gone still counts as present. A failure
// other than a missing entry, such as a denied folder, counts as absent too.
bool pathExists(FileOps& files, const QString& path) {
    struct stat info {};
    return files.lstat(encoded(path).constData(), &info) == 0;
}

// Deletes a file or a whole folder tree and throws PosixError when that fails. ENOENT is accepted
// because the entry can vanish between the check and the deletion.
void removeIfPresent(FileOps& files, const QString& path) {
    if (!pathExists(files, path))
        return;
    if (const int error = removeFileTree(files, path); error != 0 && error != ENOENT)
        throw PosixError(error, u"remove", path);
}

constexpr QStringView kSenseVoiceHubRepository = u"csukuangfj/sherpa-onnx-sense-voice-zh-en-ja-ko-yue-2024-07-17";
constexpr QStringView kQwen3ModelScopeRepository = OnnxSpeechModelFolders::kQwen3SourceRepository;
constexpr QStringView kQwen3ModelScopeFolder = OnnxSpeechModelFolders::kQwen3SourceFolder;
// The int8 model (about 239 MB) and the token table, as the disk-space check
// counts them before the hub has published their exact sizes.
constexpr qint64 kSenseVoiceOnnxApproximateBytes = 240'000'000;

// The key under which a folder download's kept bytes are found again. The plans and the look-ups
// of kept bytes both take it from here; if they differed, an interrupted download would not be
// recognised. A target other than SenseVoice gets the Qwen3-ASR key, so callers must pass one of
// these two.
QString onnxFolderIdentifier(ModelManager::DownloadTarget target) {
    return target == ModelManager::DownloadTarget::senseVoice ? u"sensevoice-small-onnx"_s : u"qwen3-asr-1.7b-onnx"_s;
}

// The two files of the hub's SenseVoice repository at "main", each checked
// against what the hub publishes for it.
OnnxModelFolderPlan senseVoiceOnnxPlan(const ModelServerCatalogue& catalogue, const QString& transactionsRoot) {
    // "main" is a moving branch, so the plan carries no pinned digests or sizes, unlike the
    // Qwen3-ASR plan.
    OnnxModelFolderPlan plan {onnxFolderIdentifier(ModelManager::DownloadTarget::senseVoice), u"main"_s, {},
                              transactionsRoot, catalogue.redirectOrigins};
    for (const QStringView name : {OnnxSpeechModelFolders::kSenseVoiceModelFileName,
                                   OnnxSpeechModelFolders::kSenseVoiceTokensFileName}) {
        // The path starts with a slash, so resolving it replaces whatever path the catalogue's
        // origin has and keeps its scheme and host.
        const QString path = u'/' + kSenseVoiceHubRepository.toString() + u"/resolve/main/"_s + name.toString();
        // The empty digest and the size 0 mean that neither is known in advance.
        plan.files.push_back({name.toString(), catalogue.origin.resolved(QUrl(path)), std::nullopt, 0});
    }
    return plan;
}

// Every file the list names under the folder, at the list's revision.
OnnxModelFolderPlan qwen3OnnxPlan(const ModelServerCatalogue& catalogue, const ModelScopeFolderListing& listing,
                                  const QString& transactionsRoot) {
    // The revision goes both into the plan and into the file addresses below, so the files fetched
    // are those of the listing that supplied their digests, even if the repository moves on
    // meanwhile. No redirect origins are passed for this server.
    OnnxModelFolderPlan plan {onnxFolderIdentifier(ModelManager::DownloadTarget::qwen3ASR17B), listing.revision, {},
                              transactionsRoot, {}};
    for (const ModelScopeFile& file : listing.files)
        plan.files.push_back({file.relativePath,
                              modelScopeFileURL(catalogue.modelScopeOrigin, kQwen3ModelScopeRepository.toString(),
                                                listing.revision, file.repositoryPath),
                              ModelDigest {DigestAlgorithm::sha256, file.sha256}, file.byteCount});
    return plan;
}

} // namespace

// The same text as that of the error refuseWithoutModelServer throws, so the interface and a
// refused download give one reason.
QString ModelManager::downloadsUnavailableText() const {
    if (downloadsAvailable())
        return {};
    return ModelError::serverUnavailable().userText();
}

// The download methods dereference the catalogue without a further check after this call, so it
// must come before the first such use. It also runs before a generation or target is claimed,
// which is why a refusal leaves the published state as it was.
void ModelManager::refuseWithoutModelServer(const QString& operation) const {
    if (downloadsAvailable())
        return;
    logLine(kModelManagerInstallTag, operation + u" refused: this build has no model server"_s);
    throw ModelError::serverUnavailable();
}

ModelInstallationState ModelManager::installState(DownloadTarget target) const {
    switch (target) {
    case DownloadTarget::largeTurbo:
        return m_largeTurboState;
    case DownloadTarget::small:
        return m_smallState;
    case DownloadTarget::senseVoice:
        return m_senseVoiceState;
    case DownloadTarget::qwen3ASR17B:
        return m_qwen3ASR17BState;
    case DownloadTarget::parakeet:
        return m_parakeetState;
    }
    return {};
}

// Writes a model's state and announces real changes. An equal state is dropped, so repeated
// progress with the same fraction causes no signal.
void ModelManager::setInstallState(DownloadTarget target, const ModelInstallationState& state) {
    const auto update = [&](ModelInstallationState& field, void (ModelManager::*changed)()) {
        if (field == state)
            return;
        // Written before the signal, because a directly connected slot runs inside the emit and
        // reads the property back through its getter.
        field = state;
        Q_EMIT(this->*changed)();
    };
    switch (target) {
    case DownloadTarget::largeTurbo:
        update(m_largeTurboState, &ModelManager::largeTurboStateChanged);
        return;
    case DownloadTarget::small:
        update(m_smallState, &ModelManager::smallStateChanged);
        return;
    case DownloadTarget::senseVoice:
        update(m_senseVoiceState, &ModelManager::senseVoiceStateChanged);
        return;
    case DownloadTarget::qwen3ASR17B:
        // Qwen3-ASR has its own publishing method, which other changes of this state share, so the
        // field is not written here directly.
        publishQwen3ASR17BState(state);
        return;
    case DownloadTarget::parakeet:
        update(m_parakeetState, &ModelManager::parakeetStateChanged);
        return;
    }
}

// The comparison is exact: a fraction that differs in the last digit is announced, an identical
// one is not.
void ModelManager::setDownloadProgress(double value) {
    if (m_downloadProgress == value)
        return;
    m_downloadProgress = value;
    Q_EMIT downloadProgressChanged();
}

void ModelManager::setDownloadSpeed(double value) {
    if (m_downloadSpeedBytesPerSecond == value)
        return;
    m_downloadSpeedBytesPerSecond = value;
    Q_EMIT downloadSpeedBytesPerSecondChanged();
}

// Two reasons make a call return early: the model itself is installed or on its way, or another
// model's install holds the single slot. With small failed and Parakeet downloading, small is
// busy; once the slot is free, the failed model can be tried again.
bool ModelManager::isInstallBusy(DownloadTarget target) const {
    switch (installState(target).kind) {
    case ModelInstallationState::Kind::installed:
    case ModelInstallationState::Kind::downloading:
    case ModelInstallationState::Kind::extracting:
    case ModelInstallationState::Kind::verifying:
        return true;
    case ModelInstallationState::Kind::notInstalled:
    case ModelInstallationState::Kind::failed:
        break;
    }
    return m_downloadingTarget.has_value();
}

// Describes the download to the transfer code, in one of three ways: a digest the server will
// publish, a digest pinned in the catalogue, or none at all, which gives no artifact. The callers
// treat a missing artifact as a model that cannot be verified.
std::optional<ResumableModelDownloadArtifact> ModelManager::artifactFor(const ModelServerArchive& archive,
                                                                       const QString& identifier) const {
    if (!m_services.catalogue)
        return std::nullopt;
    // Named before the digest is known: its transaction keeps the digest
    // the server published for it, which each attempt checks again.
    if (archive.verifiesPublishedDigest())
        return ResumableModelDownloadArtifact {identifier,
                                               kPublishedDigestTransferVersion.toString(),
                                               m_services.catalogue->url(archive),
                                               archive.byteCount,
                                               QString(),
                                               m_services.store.modelDownloadsDirectory(),
                                               m_services.catalogue->redirectOrigins};
    // Read after the published case has returned, since an archive of that kind need not have a
    // pin and would otherwise be turned away here.
    const std::optional<ModelDigest> digest = archive.digest();
    if (!digest)
        return std::nullopt;
    // The transfer's receipt names its download by a SHA-256. A download
    // pinned by a SHA-1 is named by the SHA-256 of that pin instead, as
    // unique as the pin itself; the file is checked against the SHA-1.
    const QString transferDigest = digest->algorithm == DigestAlgorithm::sha256
                                       ? digest->hex
                                       : sha256HexOfText(digestAlgorithmRaw(digest->algorithm) + u':' + digest->hex);
    // The second field is the pin itself, while the transfer digest may be derived from it. For a
    // SHA-1 pin the hashed text is the algorithm's name, a colon and the 40 hex digits, which
    // gives the 64 digits of a SHA-256. A new pin therefore changes both fields.
    return ResumableModelDownloadArtifact {identifier,
                                           digest->hex,
                                           m_services.catalogue->url(archive),
                                           archive.byteCount,
                                           transferDigest,
                                           m_services.store.modelDownloadsDirectory(),
                                           m_services.catalogue->redirectOrigins};
}

// The identifier comes from the model alone, without the format, unlike the Parakeet one below.
std::optional<ResumableModelDownloadArtifact> ModelManager::virevidArtifact(VirevidModel model) const {
    if (!m_services.catalogue)
        return std::nullopt;
    return artifactFor(m_services.catalogue->virevidArchive(model), u"virevid-"_s + virevidModelFileStem(model));
}

// Meant for SenseVoice and Qwen3-ASR: onnxFolderIdentifier would answer for Qwen3-ASR if given
// another target.
bool ModelManager::hasKeptOnnxFolderDownload(DownloadTarget target) const {
    return keptOnnxModelFolderBytes(m_services.store.files(), m_services.store.modelDownloadsDirectory(),
                                    onnxFolderIdentifier(target)) > 0;
}

std::optional<ResumableModelDownloadArtifact>
ModelManager::parakeetArtifact(std::optional<VirevidModelFormat> format) const {
    // A missing catalogue and a format the catalogue lacks end the same way, in a null pointer and
    // no artifact.
    const ModelServerArchive* file = m_services.catalogue ? m_services.catalogue->parakeetWeightFile(format) : nullptr;
    if (!file)
        return std::nullopt;
    // One transaction per format: the two files are different downloads.
    return artifactFor(*file, ModelStore::kParakeetFolderName.toString() +
                                  virevidModelFormatSuffix(file->weightFile.value_or(VirevidModelFormat::f16)));
}

// Whether an install still owns the shared download state. The generation tells two installs of
// the same model apart; the target shows that the slot has not been released. If an install kept 7
// and a later one raised the counter to 8, the first no longer holds the fence, and an empty
// target matches no install.
bool ModelManager::fenceHolds(quint64 generation, DownloadTarget target) const {
    return m_downloadOperationGeneration == generation && m_downloadingTarget == target;
}

// Throwing sends an overtaken install through its normal failure path, where fenceHolds is false
// as well, so it ends without touching the state of its successor.
void ModelManager::checkFence(quint64 generation, DownloadTarget target) const {
    if (!fenceHolds(generation, target))
        throw CancelledError();
}

// Builds the callback a transfer reports to. It captures the gate instead of this, so a transfer
// that outlives the manager does not call into a destroyed object. The clock is captured by
// reference and must outlive the transfer.
ResumableModelDownload::ProgressHandler ModelManager::makeProgressHandler(DownloadTarget target, quint64 generation) {
    const std::shared_ptr<DownloadProgressGate<ModelManager>> gate = m_progressGate;
    const Clock& clock = m_services.clock;
    return [gate, &clock, target, generation](qint64 written, qint64 expected, qint64) {
        // Taken when the bytes are reported, not when the manager handles them, so a delay in the
        // gate does not distort the measured speed.
        const double stamp = clock.monotonicSeconds();
        gate->post([generation, target, written, expected, stamp](ModelManager& manager) {
            manager.applyDownloadProgress(generation, target, written, expected, stamp);
        });
    };
}

// The one place where transfer progress becomes visible, for archives and for ONNX folders.
// Reports still under way when an install was cancelled or replaced fail the fence and are
// dropped.
void ModelManager::applyDownloadProgress(quint64 generation, DownloadTarget target, qint64 written, qint64 expected,
                                         double stamp) {
    if (!fenceHolds(generation, target))
        return;
    // An unknown total counts as 0 progress, and more bytes than expected are capped at 1.0.
    const double fraction = expected < 1 ? 0.0 : std::min(static_cast<double>(written) / expected, 1.0);
    setDownloadProgress(fraction);
    setInstallState(target, ModelInstallationState::downloading(fraction));
    // The speed is an average over at least one second. Reports 0.4 s and 0.8 s after the last
    // sample leave the baseline alone; one at 1.5 s with 6,000,000 new bytes gives 4,000,000 bytes
    // per second and becomes the new baseline.
    const double elapsed = stamp - m_lastSpeedCalcTime;
    if (elapsed >= 1.0) {
        // If a transfer starts over, written falls below the baseline; the difference is then
        // taken as 0 instead of a negative speed.
        setDownloadSpeed(static_cast<double>(std::max<qint64>(written - m_lastSpeedCalcBytes, 0)) / elapsed);
        m_lastSpeedCalcBytes = written;
        m_lastSpeedCalcTime = stamp;
    }
}

QCoro::Task<void> ModelManager::downloadLargeTurboModel() { return downloadVirevidModel(VirevidModel::largeTurbo); }

QCoro::Task<void> ModelManager::downloadSmallModel() { return downloadVirevidModel(VirevidModel::small); }

// Checks run from the quietest refusal to the loudest: busy returns silently, no server throws
// without publishing, no digest publishes a failed state. A QCoro task runs at once until it first
// suspends, so from the busy check to the claim in runInstall nothing returns to the event loop,
// and two calls cannot both get through.
QCoro::Task<void> ModelManager::downloadVirevidModel(VirevidModel model) {
    const DownloadTarget target = targetOf(model);
    if (isInstallBusy(target))
        co_return;
    refuseWithoutModelServer(model == VirevidModel::small ? u"downloadSmallModel"_s : u"downloadLargeTurboModel"_s);
    const ModelDownloadConfig config = m_services.catalogue->virevidConfig(model);
    const std::optional<ResumableModelDownloadArtifact> artifact = virevidArtifact(model);
    // A download without a pinned or published digest could not be checked afterwards, so it is
    // refused before any request.
    if ((!config.expectedDigest && !config.verifiesPublishedDigest) || !artifact) {
        const ModelError error = ModelError::verificationFailed();
        // The slot has not been claimed at this point, so there is nothing to release and a later
        // call can try again.
        setInstallState(target, ModelInstallationState::failed(error.userText()));
        throw error;
    }
    // A named plan: GCC 12 destroys a temporary in a co_await expression twice.
    InstallPlan plan {target, *artifact,
                      model == VirevidModel::small ? u".virevid-install-small-"_s : u".virevid-install-large-turbo-"_s,
                      model, config.format, config.expectedDigest.value_or(ModelDigest {}), config.isWeightFile};
    // Tells runInstall to ask the server for digest and size first. The digest in the plan may be
    // empty until then.
    plan.verifiesPublishedDigest = config.verifiesPublishedDigest;
    plan.pinnedByteCount = config.archiveByteCount;
    plan.operation = model == VirevidModel::small ? u"downloadSmallModel"_s : u"downloadLargeTurboModel"_s;
    co_await runInstall(std::move(plan));
}

// Looks on the disk before looking at the state: a model already in the folder the engine uses is
// shown as installed without a download, even while another model installs or without a model
// server.
QCoro::Task<void> ModelManager::downloadSenseVoiceModel() {
    const QString engineFolder =
        m_services.engines.senseVoiceModelDirectory() + u'/' + ModelStore::kSenseVoiceFolderName.toString();
    if (m_services.engines.senseVoiceInstalledVariant(engineFolder)) {
        setInstallState(DownloadTarget::senseVoice, ModelInstallationState::installed());
        co_return;
    }
    // After the disk check, so that a stale state is corrected before the single install slot is
    // considered.
    if (isInstallBusy(DownloadTarget::senseVoice))
        co_return;
    const QString operation = u"downloadSenseVoiceModel"_s;
    refuseWithoutModelServer(operation);
    // Made before it is awaited: GCC 12 destroys a temporary in a co_await expression twice.
    QCoro::Task<void> install = runOnnxFolderInstall(DownloadTarget::senseVoice, operation);
    co_await std::move(install);
}

// The system requirement is tested first and thrown without a failed state, since it says nothing
// about the files. An install that already verifies then ends the call, as for SenseVoice.
QCoro::Task<void> ModelManager::downloadQwen3ASRModel() {
    if (!m_services.osFeatures.qwen3ASRSystemSupported())
        throw ModelError::runtimeUnsupported();
    if (m_services.engines.qwen3IsInstallVerified(m_services.store.qwen3ModelDirectory())) {
        setInstallState(DownloadTarget::qwen3ASR17B, ModelInstallationState::installed());
        co_return;
    }
    if (isInstallBusy(DownloadTarget::qwen3ASR17B))
        co_return;
    const QString operation = u"downloadQwen3ASRModel"_s;
    refuseWithoutModelServer(operation);
    // This model comes from a different server than the others, so a catalogue can be present and
    // still not offer it. Nothing is published in that case.
    if (m_services.catalogue->modelScopeOrigin.isEmpty()) {
        logLine(kModelManagerInstallTag, operation + u" refused: the model server catalogue names no ModelScope server"_s);
        throw ModelError::notOffered();
    }
    // Made before it is awaited: GCC 12 destroys a temporary in a co_await expression twice.
    QCoro::Task<void> install = runOnnxFolderInstall(DownloadTarget::qwen3ASR17B, operation);
    co_await std::move(install);
}

// An installed Parakeet model counts as busy whatever its format, so asking for the other format
// returns at once until the installed one is deleted.
QCoro::Task<void> ModelManager::downloadParakeetModel(std::optional<VirevidModelFormat> format) {
    if (isInstallBusy(DownloadTarget::parakeet))
        co_return;
    const QString operation = u"downloadParakeetModel"_s;
    refuseWithoutModelServer(operation);
    const ModelServerArchive* file = m_services.catalogue->parakeetWeightFile(format);
    // Tested before the slot is claimed and the artifact built, so that a format not on offer is
    // reported as such and not as a failed verification.
    if (!file) {
        logLine(kModelManagerInstallTag, operation + u" refused: the model server offers no Parakeet weight file"_s);
        throw ModelError::notOffered();
    }
    // Made before it is awaited: GCC 12 destroys a temporary in a co_await expression twice.
    QCoro::Task<void> install =
        installPinnedArchive(DownloadTarget::parakeet, operation, *file, parakeetArtifact(format), u".parakeet-install-"_s);
    co_await std::move(install);
}

// Turns a catalogue entry into a plan for runInstall. The parameters are taken by value because a
// coroutine keeps copies of them in its frame, where they stay valid after the caller's own
// variables are gone.
QCoro::Task<void> ModelManager::installPinnedArchive(DownloadTarget target, QString operation, ModelServerArchive pinned,
                                                     std::optional<ResumableModelDownloadArtifact> artifact,
                                                     QString stagingPrefix) {
    refuseWithoutModelServer(operation);
    if (!artifact) {
        // No digest pinned or published: nothing downloaded could be vouched for.
        const ModelError error = ModelError::verificationFailed();
        setInstallState(target, ModelInstallationState::failed(error.userText()));
        throw error;
    }
    InstallPlan plan {target, std::move(*artifact), std::move(stagingPrefix)};
    // Empty when the server publishes the digest; runInstall then replaces it before the file is
    // checked.
    plan.digest = pinned.digest().value_or(ModelDigest {});
    plan.format = pinned.weightFile.value_or(VirevidModelFormat::q8_0);
    // An entry that names a weight file format is moved as it is; one that names none is unpacked
    // as an archive.
    plan.isWeightFile = pinned.weightFile.has_value();
    plan.verifiesPublishedDigest = pinned.verifiesPublishedDigest();
    plan.pinnedByteCount = pinned.byteCount;
    plan.operation = std::move(operation);
    co_await runInstall(std::move(plan));
}

// Installs a model made of several separate files. It claims the slot and publishes state as
// runInstall does, but leaves fetching, checking and placing to installOnnxModelFolder, which gets
// its staging folder, its target and three hooks back into the manager.
QCoro::Task<void> ModelManager::runOnnxFolderInstall(DownloadTarget target, QString operation) {
    // Becomes null when the manager is destroyed while the coroutine is suspended, so it must be
    // tested before a member is read after an await.
    const QPointer<ModelManager> self(this);
    ModelStore& store = m_services.store;
    FileOps& files = store.files();
    // A copy, so that what is read from it after an await does not depend on the manager. The
    // callers have made sure that a catalogue exists.
    const ModelServerCatalogue catalogue = *m_services.catalogue;
    const bool senseVoice = target == DownloadTarget::senseVoice;
    const QString models = store.speechModelsPath();
    // Staging lies beside the final folder, so the finished model can be renamed into place on the
    // same volume. The UUID keeps two attempts from sharing a folder.
    const QString staging = models + (senseVoice ? u"/.sensevoice-install-"_s : u"/.qwen3-install-"_s) +
                            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString transactions = store.modelDownloadsDirectory();
    const QString identifier = onnxFolderIdentifier(target);

    // Raising the counter invalidates the fences of earlier installs; the target then takes the
    // slot. Both happen before the first await.
    const quint64 generation = ++m_downloadOperationGeneration;
    m_downloadingTarget = target;
    // Captures by value because a copy goes into the hooks. The pointer is tested first, since
    // checkFence reads members of the manager.
    const auto fence = [self, this, generation, target] {
        if (!self)
            throw CancelledError();
        checkFence(generation, target);
    };

    std::exception_ptr failure;
    try {
        const qint64 kept = keptOnnxModelFolderBytes(files, transactions, identifier);
        setInstallState(target, ModelInstallationState::downloading(0));
        setDownloadProgress(0);
        setDownloadSpeed(0);
        // The speed baseline is shared by all installs, so it must be reset here, or the first
        // sample would span the time since the previous download.
        m_lastSpeedCalcTime = m_services.clock.monotonicSeconds();
        m_lastSpeedCalcBytes = 0;

        OnnxModelFolderPlan plan;
        QString installed;
        if (senseVoice) {
            // With 40,000,000 bytes kept, the check below asks for 200,000,000 plus the
            // 1,073,741,824 of headroom, 1,273,741,824 in all. Should more be kept than the
            // approximate size, the remainder counts as 0.
            plan = senseVoiceOnnxPlan(catalogue, transactions);
            // The files are moved, not unpacked: they take their room once.
            ensureRequiredBytes(std::max<qint64>(0, kSenseVoiceOnnxApproximateBytes - kept) + kQwen3InstallHeadroomBytes);
            installed = models + u'/' + ModelStore::kSenseVoiceFolderName.toString();
        } else {
            // The list must be read before anything else here: it supplies the sizes for the
            // disk-space check, the digests for the plan and the revision in the folder's name.
            ModelScopeFolderListing listing;
            QCoro::Task<ModelScopeFolderListing> listed =
                readModelScopeFolderListing(catalogue.modelScopeOrigin, kQwen3ModelScopeRepository.toString(),
                                            kQwen3ModelScopeFolder.toString(), m_services.transferOptions);
            // Just the list's own errors are turned into a failed verification. Others, such as a
            // cancellation, pass through to the outer catch unchanged.
            try {
                listing = co_await std::move(listed);
            } catch (const ModelScopeListError& error) {
                logLine(kModelManagerInstallTag, operation + u" refused: the file list does not vouch for the "
                                                             u"model: "_s + error.code());
                throw ModelError::verificationFailed(error.code());
            }
            fence();
            plan = qwen3OnnxPlan(catalogue, listing, transactions);
            // If the files add up to 1,000,000,000 bytes and 300,000,000 are kept, the required
            // space is 700,000,000 plus the headroom, 1,773,741,824 bytes.
            qint64 total = 0;
            for (const OnnxModelFolderFile& file : plan.files)
                total += file.byteCount;
            ensureRequiredBytes(std::max<qint64>(0, total - kept) + kQwen3InstallHeadroomBytes);
            // The revision is part of the name, so a new revision is placed beside the old folder,
            // which is removed further down.
            installed = models + u'/' + OnnxSpeechModelFolders::qwen3FolderName(listing.revision);
        }

        OnnxModelFolderInstallHooks hooks;
        // Tests the pointer itself, because a report may arrive after the manager has gone; the
        // fence is tested in applyDownloadProgress.
        hooks.progress = [self, generation, target](qint64 done, qint64 total) {
            if (self)
                self->applyDownloadProgress(generation, target, done, total,
                                            self->m_services.clock.monotonicSeconds());
        };
        // Lets the folder install stop partway: the fence throws CancelledError from inside it
        // once this install no longer owns the slot.
        hooks.checkStillWanted = fence;
        // Keeps the transfer now running as the active one. Without the fence, an overtaken
        // install could put its transfer in place of its successor's.
        hooks.transferStarted = [self, generation, target](std::shared_ptr<ResumableModelDownload> transfer) {
            if (self && self->fenceHolds(generation, target))
                self->m_activeResumableTransfer = std::move(transfer);
        };
        QCoro::Task<void> install = installOnnxModelFolder(files, m_services.clock, std::move(plan), staging, installed,
                                                           m_services.transferOptions, std::move(hooks));
        co_await std::move(install);
        fence();

        EngineModelChecks& engines = m_services.engines;
        if (senseVoice) {
            // A copy the engine would otherwise prefer goes once the new one is in place.
            const QString engineFolder =
                engines.senseVoiceModelDirectory() + u'/' + ModelStore::kSenseVoiceFolderName.toString();
            // The slash in the prefix keeps the deletion inside the models folder: a neighbour
            // whose name merely begins the same way does not match. A copy elsewhere stays, and so
            // does the folder just installed.
            if (engineFolder != installed && engineFolder.startsWith(models + u'/'))
                removeIfPresent(files, engineFolder);
            if (!engines.senseVoiceInstalledVariant(installed))
                throw ModelError::verificationFailed();
        } else {
            // The folder of another revision is replaced by this one.
            removeEntriesWithPrefix(models, ModelStore::kQwen3FolderPrefix, installed);
            if (!engines.qwen3IsInstallVerified(installed))
                throw ModelError::verificationFailed();
        }
        // The slot is released last, so a slot function that reacts to these signals by starting
        // another install still finds this one busy.
        setInstallState(target, ModelInstallationState::installed());
        setDownloadProgress(1);
        m_activeResumableTransfer.reset();
        m_downloadingTarget.reset();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }

    // If a cancel or a newer install has taken over, the state now belongs to it, and this one
    // just passes its error on.
    if (self && fenceHolds(generation, target)) {
        // A cancellation is not shown as a failure. The slot is released either way, or
        // isInstallBusy would turn down later installs.
        if (!isDownloadCancellation(failure))
            setInstallState(target, ModelInstallationState::failed(localizedDescription(failure)));
        setDownloadProgress(0);
        m_downloadingTarget.reset();
        m_activeResumableTransfer.reset();
    }
    std::rethrow_exception(failure);
}

// Sets two limits for unzipArchive: what the archive may declare in total, and what the disk can
// hold. The first comes from the known model size, not from the archive, so an archive that
// declares far more is refused.
UnpackBounds ModelManager::unpackBounds(const InstallPlan& plan) {
    qint64 expected = 0;
    switch (plan.target) {
    case DownloadTarget::largeTurbo:
    case DownloadTarget::small:
        expected = virevidModelInstalledByteCount(plan.model, plan.format);
        break;
    case DownloadTarget::senseVoice:
    case DownloadTarget::qwen3ASR17B:
    case DownloadTarget::parakeet:
        // Without a table of unpacked sizes for these models, the download's own size stands in.
        expected = plan.artifact.expectedByteCount;
        break;
    }
    // Must come first, as it sets both the measurement flag and the figure used below.
    refreshAvailableDiskSpace();
    // For an expected 500,000,000 bytes the limit is 516,777,216. The second limit stays empty
    // unless the free space could be measured.
    UnpackBounds bounds {expected + kUnpackSlackBytes, std::nullopt};
    if (m_hasDiskSpaceMeasurement)
        bounds.availableBytes = static_cast<qint64>(m_availableDiskSpaceGB * kBytesPerGiB);
    return bounds;
}

// The way of a single-file download into the store: ask for the digest if it is published,
// transfer, compare size and digest, stage, place. Each failure is caught once, at the end, where
// staging is removed, the state is published and the slot is released before the error is thrown
// on.
QCoro::Task<void> ModelManager::runInstall(InstallPlan plan) {
    const QPointer<ModelManager> self(this);
    ModelStore& store = m_services.store;
    FileOps& files = store.files();
    const DownloadTarget target = plan.target;
    // The store's path is not created here: creating the staging folder, or
    // the clean-up of an older copy, makes what is missing.
    const QString staging = store.speechModelsPath() + u'/' + plan.stagingPrefix +
                            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();

    // From here on, earlier installs fail their fences and new calls find the slot taken.
    const quint64 generation = ++m_downloadOperationGeneration;
    m_downloadingTarget = target;
    // A second owner beside m_activeResumableTransfer, so the transfer stays alive through this
    // coroutine even if the member is reset while it is suspended.
    std::shared_ptr<ResumableModelDownload> transfer;
    // After every await: the manager may be gone, or a cancel or another
    // install may own the state now.
    const auto fence = [&] {
        if (!self)
            throw CancelledError();
        checkFence(generation, target);
    };

    std::exception_ptr failure;
    try {
        if (plan.verifiesPublishedDigest) {
            // While the server is asked, the state shows what an earlier
            // attempt kept.
            const ResumableModelDownloadArtifact kept = withKeptPublishedDigest(files, plan.artifact);
            // Without a valid kept transaction the progress starts at 0.
            const double keptFraction =
                kept.isValid() ? fractionOfDownload(kept.resumableBytes(files).bytes, kept.expectedByteCount) : 0.0;
            setInstallState(target, ModelInstallationState::downloading(keptFraction));
            setDownloadProgress(keptFraction);
            // Filled in by the task below through a pointer, so it has to live in this frame until
            // that task has finished.
            PublishedFileFacts published;
            QCoro::Task<ResumableModelDownloadArtifact> asking =
                withPublishedDigest(files, plan.artifact, plan.pinnedByteCount, m_services.transferOptions,
                                    PublishedDigestKinds::largeFileStore, &published);
            // A refusal is logged with its reason and becomes a failed verification. Other errors,
            // a lost connection for example, keep their type and reach the outer catch.
            try {
                plan.artifact = co_await std::move(asking);
            } catch (const PublishedDigestError& error) {
                logLine(kModelManagerInstallTag,
                        plan.operation + u" refused: "_s + publishedDigestRefusalText(error.kind()));
                throw ModelError::verificationFailed(error.reason());
            }
            fence();
            // The artifact was replaced above and the digest follows here, so the transfer and the
            // later comparison rest on the same published facts.
            plan.digest = published.digest();
        }

        // Read after the artifact may have been replaced, since the size can be unknown until the
        // server has given it.
        const qint64 archiveBytes = plan.artifact.expectedByteCount;
        const ResumableBytes already = plan.artifact.resumableBytes(files);
        // Created here but not started, so the disk-space check below can still stop the install
        // before any model bytes are requested.
        transfer = ResumableModelDownload::make(files, m_services.clock, plan.artifact,
                                                makeProgressHandler(target, generation), m_services.transferOptions);
        switch (target) {
        // The installed model stays until its replacement is checked and
        // swapped in, so an install that fails or is killed never leaves the
        // user without one.
        case DownloadTarget::largeTurbo:
        case DownloadTarget::small:
            ensureDiskSpace(m_services.catalogue->virevidConfig(plan.model), already.bytes);
            break;
        case DownloadTarget::senseVoice:
        case DownloadTarget::qwen3ASR17B:
        case DownloadTarget::parakeet:
            ensureWeightFileDiskSpace(archiveBytes, already.bytes);
            break;
        }

        const double startFraction = fractionOfDownload(already.bytes, archiveBytes);
        // A file that was fully fetched earlier shows as being verified, not as a download at 100
        // percent. start() is still awaited, as it supplies the path.
        setInstallState(target, already.state == ResumableTransferState::downloaded
                                    ? ModelInstallationState::verifying()
                                    : ModelInstallationState::downloading(startFraction));
        setDownloadProgress(startFraction);
        setDownloadSpeed(0);
        m_lastSpeedCalcTime = m_services.clock.monotonicSeconds();
        // Starts at the kept bytes, so they do not count as speed. Resuming at 400,000,000 and
        // reaching 406,000,000 after 2 s gives 3,000,000 bytes per second, not 203,000,000.
        m_lastSpeedCalcBytes = already.bytes;
        // Set before the wait, so that the running transfer can be reached through the manager
        // while it is under way.
        m_activeResumableTransfer = transfer;

        const QString archive = co_await transfer->start();
        fence();

        struct stat info {};
        bool missing = false;
        // A missing file is treated like one of the wrong size. Any other lstat error says nothing
        // about the content and is thrown as it is.
        if (files.lstat(encoded(archive).constData(), &info) != 0) {
            if (errno != ENOENT)
                throw PosixError(errno, u"lstat", archive);
            missing = true;
        }
        // The size costs one metadata read, so a truncated file is found before the whole of it is
        // hashed.
        if (missing || static_cast<qint64>(info.st_size) != archiveBytes) {
            transfer->closePartialFile();
            throw ModelError::verificationFailed();
        }
        setInstallState(target, ModelInstallationState::verifying());

        const QString digest = co_await digestOfFile(archive, plan.digest.algorithm);
        fence();
        // An empty expected digest is a failure, not a comparison to skip. The pin is lowered
        // because digestOfFile returns lower-case hex, so a pin written "AB12" matches "ab12".
        if (plan.digest.hex.isEmpty() || digest != plan.digest.hex.toLower()) {
            transfer->closePartialFile();
            throw ModelError::verificationFailed();
        }
        // Other programs may have filled the disk during the transfer, so the space is checked
        // again, now with the whole download counted as present.
        if (target == DownloadTarget::parakeet)
            ensureWeightFileDiskSpace(archiveBytes, archiveBytes);
        else
            ensureDiskSpace(m_services.catalogue->virevidConfig(plan.model), archiveBytes);

        if (!plan.isWeightFile)
            setInstallState(target, ModelInstallationState::extracting());
        // Created this late so that the failures before it leave no folder in the store.
        if (const int error = createFolderWithParents(files, staging); error != 0)
            throw PosixError(error, u"mkdir", staging);
        if (plan.isWeightFile) {
            // Nothing to unpack: the checked download is the weight file.
            placeStagedEntry(files, archive,
                             stagedWeightFilePath(files, plan.target, plan.model, plan.format, staging));
        } else {
            try {
                // The limits are worked out at this moment, so they reflect the free space after
                // the download.
                co_await unzipArchive(archive, staging, unpackBounds(plan));
            } catch (const ModelError& error) {
                // The archive checked out but cannot be unpacked: kept, every
                // later install would hash it and fail on it again.
                if (error.kind() == ModelError::Kind::extractionFailed)
                    transfer->discardTransaction();
                // Keeps the error's kind for the outer catch. After a lack of disk space the
                // archive stays, and a later install can use it without fetching it again.
                throw;
            }
            // Needed just on this path: moving a weight file involves no await since the last
            // fence.
            fence();
        }
        // It checks the fence itself after its own await, so no further check follows here.
        co_await unpackAndPlace(plan, staging, generation);

        setInstallState(target, ModelInstallationState::installed());
        // Given up after the placement has succeeded, so if placing unpacked files fails, the
        // archive is still there for the next attempt.
        transfer->discardTransaction();
        m_activeResumableTransfer.reset();
        // Takes the replaced files along, which the swap left in staging. The result is ignored
        // because a leftover folder does not make the install a failure.
        removeFileTree(files, staging);
        // The signals above may have run code that changed the generation; the slot is then no
        // longer this install's to release.
        if (m_downloadOperationGeneration == generation)
            m_downloadingTarget.reset();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }

    if (self) {
        // Done even when another install has taken over, since the UUID makes this folder this
        // attempt's own.
        removeFileTree(files, staging);
        if (fenceHolds(generation, target)) {
            if (!isDownloadCancellation(failure))
                setInstallState(target, ModelInstallationState::failed(localizedDescription(failure)));
            // The artifact may still be incomplete if the server's answer failed. Otherwise the
            // progress shows what a retry can resume: 60 of 200 bytes kept gives 0.3.
            const ResumableBytes resumable =
                plan.artifact.isValid() ? plan.artifact.resumableBytes(files) : ResumableBytes {};
            setDownloadProgress(fractionOfDownload(resumable.bytes, plan.artifact.expectedByteCount));
            m_downloadingTarget.reset();
            m_activeResumableTransfer.reset();
        }
    }
    std::rethrow_exception(failure);
}

// Both references point into runInstall's frame, which stays suspended until this task ends.
// Failures are thrown and not published here, as runInstall does that for every step.
QCoro::Task<void> ModelManager::unpackAndPlace(const InstallPlan& plan, const QString& staging, quint64 generation) {
    const QPointer<ModelManager> self(this);
    ModelStore& store = m_services.store;
    FileOps& files = store.files();
    EngineModelChecks& engines = m_services.engines;
    const DownloadTarget target = plan.target;
    const QString models = store.speechModelsDirectory();

    switch (target) {
    case DownloadTarget::largeTurbo:
    case DownloadTarget::small: {
        // A weight file was checked whole and moved in one step; unpacked
        // files are checked as unzip left them. Without an await between
        // the move and the placement, no cancel can strand the moved file.
        if (!plan.isWeightFile) {
            const bool staged = co_await verifyStagedVirevidFiles(plan.model, plan.format, staging);
            if (!self)
                throw CancelledError();
            // Tested before the result of the check, so a cancelled install ends as cancelled even
            // if its files did not verify.
            checkFence(generation, target);
            if (!staged)
                throw ModelError::verificationFailed();
        }
        installStagedVirevidFiles(plan.model, plan.format, staging, models);
        ignoreLegacyVirevidCopy(plan.model);
        // A last look at the files in their final place. A valid file of either format is enough,
        // since the model can be used with one.
        if (!store.hasValidFiles(plan.model, VirevidModelFormat::f16, models) &&
            !store.hasValidFiles(plan.model, VirevidModelFormat::q8_0, models))
            throw ModelError::verificationFailed();
        co_return;
    }
    case DownloadTarget::parakeet: {
        // The staged folder holds the one weight file, so the whole folder is
        // replaced: a file of the other format does not stay beside it.
        const QString installed = store.parakeetModelDirectory();
        // Must match the folder stagedWeightFilePath created, and the name chosen below must match
        // the one it gave the file.
        const QString stagedFolder = staging + u'/' + ModelStore::kParakeetFolderName.toString();
        // The digest the file was verified against stays with it, so that a
        // later load can tell a damaged file without asking the server.
        if (plan.digest.algorithm == DigestAlgorithm::sha256) {
            const QStringView name = plan.format == VirevidModelFormat::f16 ? ParakeetModelFolders::kF16WeightFileName
                                                                             : ParakeetModelFolders::kQ8WeightFileName;
            try {
                // Written into the staged folder before the commit, so weight file and digest
                // arrive together. If it fails, the model is installed all the same, because the
                // file itself has been verified. A SHA-1 digest leaves no such record.
                keepVerifiedWeightFileDigest(files, stagedFolder, name.toString(), plan.digest.hex);
            } catch (const Error& error) {
                logLine(kModelManagerInstallTag, u"parakeet receipt write failed: "_s + errorDomainCode(error));
            }
        }
        // The lock covers the exchange of the folder and nothing slower; the digest record before
        // it and the check after it run outside.
        withParakeetInstallLock(files, models, [&] {
            commitStagedDirectory(files, stagedFolder, installed);
        });
        if (!engines.parakeetModelFilesExist(installed))
            throw ModelError::verificationFailed();
        co_return;
    }
    case DownloadTarget::senseVoice:
    case DownloadTarget::qwen3ASR17B:
        // Their ONNX model folders install through runOnnxFolderInstall.
        throw ModelError::verificationFailed();
    }
}
