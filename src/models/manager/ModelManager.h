#pragma once

#include "models/ArchiveExtraction.h"
#include "models/ModelCatalogue.h"
#include "models/ModelServerCatalogue.h"
#include "models/VirevidModel.h"
#include "models/transfer/ResumableModelDownload.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class Clock;
class EngineModelChecks;
class FileOps;
class MeetingLifecycleQuery;
class ModelDiskCapacity;
class ModelStore;
class OsFeatures;
class SettingsStore;
class TemporaryFolders;
class TimerSource;
template <typename Manager>
struct DownloadProgressGate;

// The one object through which the program sees the speech model store: the
// install state of each model, the selected Virevid model and the free disk
// space, all derived from the disk when it is created (metadata reads only),
// and the selection, persisted and announced. One instance, owned by the
// composition root. GUI thread only. Design notes: docs/design/models.md.
class ModelManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(ModelInstallationState largeTurboState READ largeTurboState NOTIFY largeTurboStateChanged)
    Q_PROPERTY(ModelInstallationState smallState READ smallState NOTIFY smallStateChanged)
    Q_PROPERTY(ModelInstallationState parakeetState READ parakeetState NOTIFY parakeetStateChanged)
    Q_PROPERTY(ModelInstallationState senseVoiceState READ senseVoiceState NOTIFY senseVoiceStateChanged)
    Q_PROPERTY(ModelInstallationState qwen3ASR17BState READ qwen3ASR17BState NOTIFY qwen3ASR17BStateChanged)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)
    Q_PROPERTY(double downloadSpeedBytesPerSecond READ downloadSpeedBytesPerSecond NOTIFY
                   downloadSpeedBytesPerSecondChanged)
    Q_PROPERTY(VirevidModel currentModel READ currentModel NOTIFY currentModelChanged)
    Q_PROPERTY(double availableDiskSpaceGB READ availableDiskSpaceGB NOTIFY availableDiskSpaceGBChanged)
    Q_PROPERTY(bool downloadsAvailable READ downloadsAvailable CONSTANT)
    Q_PROPERTY(QString downloadsUnavailableText READ downloadsUnavailableText CONSTANT)

public:
    struct Services {
        ModelStore& store;
        SettingsStore& settings;
        // The sweep of stale archives looks only into this program's own
        // temporary folder.
        TemporaryFolders& temporaryFolders;
        EngineModelChecks& engines;
        MeetingLifecycleQuery& meetings;
        const OsFeatures& osFeatures;
        ModelDiskCapacity& diskCapacity;
        // Speed samples and the transfers' throttles.
        const Clock& clock;
        // The waits between the checks of unpacked files.
        TimerSource& timers;
        // Where the archives come from and what they must hash to; none when
        // this build has no model server, and then no download is offered.
        std::optional<ModelServerCatalogue> catalogue;
        ResumableTransferOptions transferOptions = {};
    };

    // The one install that may run at a time.
    enum class DownloadTarget { largeTurbo, small, senseVoice, qwen3ASR17B, parakeet };

    // The private temporary subfolder that the stale archive sweep covers.
    static constexpr QStringView kArchiveTemporaryFolderName = u"ModelArchives";

    // Runs the store's clean-ups and derives every state from the disk.
    explicit ModelManager(Services services, QObject* parent = nullptr);
    ~ModelManager() override;

    ModelInstallationState largeTurboState() const { return m_largeTurboState; }
    ModelInstallationState smallState() const { return m_smallState; }
    ModelInstallationState parakeetState() const { return m_parakeetState; }
    ModelInstallationState senseVoiceState() const { return m_senseVoiceState; }
    ModelInstallationState qwen3ASR17BState() const { return m_qwen3ASR17BState; }
    ModelInstallationState virevidState(VirevidModel model) const;
    double downloadProgress() const { return m_downloadProgress; }
    double downloadSpeedBytesPerSecond() const { return m_downloadSpeedBytesPerSecond; }
    VirevidModel currentModel() const { return m_currentModel; }
    double availableDiskSpaceGB() const { return m_availableDiskSpaceGB; }
    bool hasDiskSpaceMeasurement() const { return m_hasDiskSpaceMeasurement; }
    const ModelStore& store() const;
    // The SenseVoice model's folder where the engines look for it: the
    // store's, or the earlier edition's while only that one holds the model.
    QString senseVoiceModelFolder() const;
    std::optional<DownloadTarget> downloadingTarget() const { return m_downloadingTarget; }
    quint64 downloadOperationGeneration() const { return m_downloadOperationGeneration; }
    bool downloadsAvailable() const { return m_services.catalogue.has_value(); }
    // The downloads on offer, with their sizes; none without a model server.
    const std::optional<ModelServerCatalogue>& catalogue() const { return m_services.catalogue; }
    // Why nothing can be downloaded; empty when downloads are available.
    QString downloadsUnavailableText() const;

    // Switches to an installed model, persists and announces it; refused
    // (one log line) while a meeting runs, ignored for a model not installed.
    void selectModel(VirevidModel model);
    // As selectModel without the announcement: the caller loads the model.
    void saveModelSelection(VirevidModel model);

    QString downloadSpeedText() const;
    // "" below 1 KiB/s, whole KB/s below 1 MiB/s, MB/s with one decimal above.
    static QString downloadSpeedText(double bytesPerSecond);

    void refreshAvailableDiskSpace();
    static qint64 requiredInstallBytes(const ModelDownloadConfig& config, qint64 downloaded);
    // Throw ModelError::insufficientDiskSpace; without a measurement they pass.
    void ensureDiskSpace(const ModelDownloadConfig& config, qint64 downloaded);

    // Deletes the model's weight files and encoder folder in the store (a link
    // as a link) and puts an install of the earlier edition's store on the
    // ignore list. Throws PosixError for the first deletion that failed.
    void removeVirevidModelFiles(VirevidModel model);

    // Every change of the Qwen3-ASR state (an install, a delete) goes through here.
    void publishQwen3ASR17BState(const ModelInstallationState& state);

    // The file's SHA-256 as lower-case hex, hashed on the thread pool. Throws
    // the reader's PosixError.
    QCoro::Task<QString> sha256OfFile(const QString& path);
    // The same with the digest `algorithm`.
    QCoro::Task<QString> digestOfFile(const QString& path, DigestAlgorithm algorithm);

    // Moves a Virevid install from its staging folder into `destination`
    // (renames within the store's volume): the staged weight file of
    // `format` is flushed to disk, then the staged encoder folder, if the
    // archive had one, and the weight file each swap in one step with the
    // installed ones, which end up in the staging folder; the other format's
    // weight file (and an old encoder folder the archive does not replace)
    // go last. Throws ModelError::verificationFailed before touching the
    // destination when the staged files do not check (a linked or
    // non-folder encoder entry included), else PosixError.
    void installStagedVirevidFiles(VirevidModel model, VirevidModelFormat format, const QString& staging,
                                   const QString& destination);
    // Puts the staged file or folder at `installed` in one step: a file by a
    // rename over its namesake, a folder by an exchange with the installed
    // one, which takes the staged path. Throws PosixError.
    static void placeStagedEntry(FileOps& files, const QString& staged, const QString& installed);

    // Unpacks with the system's unzip tool on the thread pool, after every
    // entry of the archive was checked, and its declared sizes against
    // `bounds` when given. Throws ModelError::extractionFailed or
    // insufficientDiskSpace, or the launch's PosixError.
    QCoro::Task<void> unzipArchive(const QString& archive, const QString& destination,
                                   std::optional<UnpackBounds> bounds = std::nullopt);
    // Up to three checks of the staged files, 1 s and then 2 s apart on the
    // timer source; never throws.
    QCoro::Task<bool> verifyStagedVirevidFiles(VirevidModel model, VirevidModelFormat format, const QString& staging);

    // The install pipeline: download (resuming what an earlier attempt left),
    // size and digest of the archive, unpacking into a hidden staging folder,
    // checks of the unpacked files, and the swap into the store, which keeps
    // the installed model until then. One install
    // at a time: a call while any model installs, or for a model installed
    // or installing, returns at once. They throw the error that stopped the
    // install after publishing it as the model's failed state, a
    // CancelledError (nothing published) when cancelled or superseded, and
    // ModelError::serverUnavailable (nothing published, no request) without
    // a model server.
    QCoro::Task<void> downloadLargeTurboModel();
    QCoro::Task<void> downloadSmallModel();
    QCoro::Task<void> downloadSenseVoiceModel();
    QCoro::Task<void> downloadQwen3ASRModel();
    // The Parakeet weight file of `format` the catalogue names (the first it
    // offers when none is given), moved as it is into the Parakeet model
    // folder, which it replaces whole under the install lock; the digest it
    // was verified against is kept in the folder's receipt. Throws
    // ModelError::notOffered (nothing published, no request) when the
    // catalogue names no such file.
    QCoro::Task<void> downloadParakeetModel(std::optional<VirevidModelFormat> format = std::nullopt);

    // Stops the running install: its state becomes notInstalled, the bytes
    // fetched so far stay for a later install to resume.
    void cancelDownload();
    // Refused (one log line) while a meeting runs. Throw PosixError when an
    // installed item cannot be deleted.
    void deleteLargeTurbo();
    void deleteSmall();
    void deleteSenseVoice();
    void deleteQwen3ASR17B();
    // The Parakeet model folder, removed whole under the install lock, with
    // the bytes kept by transfers of either weight file.
    void deleteParakeet();
    // After `deleted` went, the other model becomes current when installed;
    // else the stored selection is removed. Announces nothing.
    void reselectAfterDeletion(VirevidModel deleted, VirevidModel other);
    // Installs the model again, for a model that failed to load: a kept
    // transfer resumes, and the installed files are replaced only once the
    // new ones are checked. False when refused (a meeting, another install).
    // Throws the install's error.
    QCoro::Task<bool> redownloadVirevidModel(VirevidModel model);

    // The transfer artifact of a Virevid archive; none without a catalogue.
    std::optional<ResumableModelDownloadArtifact> virevidArtifact(VirevidModel model) const;
    // Whether the transfers of an earlier SenseVoice or Qwen3-ASR install
    // keep bytes that the next one resumes from.
    bool hasKeptOnnxFolderDownload(DownloadTarget target) const;
    // None also when the catalogue names no Parakeet weight file of `format`
    // (the first offered when none is given).
    std::optional<ResumableModelDownloadArtifact>
    parakeetArtifact(std::optional<VirevidModelFormat> format = std::nullopt) const;

Q_SIGNALS:
    void largeTurboStateChanged();
    void smallStateChanged();
    void parakeetStateChanged();
    void senseVoiceStateChanged();
    void qwen3ASR17BStateChanged();
    void downloadProgressChanged();
    void downloadSpeedBytesPerSecondChanged();
    void currentModelChanged();
    void availableDiskSpaceGBChanged();

private:
    struct InstallPlan;

    ModelInstallationState installState(DownloadTarget target) const;
    void setInstallState(DownloadTarget target, const ModelInstallationState& state);
    void setDownloadProgress(double value);
    void setDownloadSpeed(double value);
    // Throws ModelError::serverUnavailable, after one log line, when no
    // model server is configured.
    void refuseWithoutModelServer(const QString& operation) const;
    bool isInstallBusy(DownloadTarget target) const;
    // A delete's first step: false (one log line) while a meeting runs;
    // else the model's own running download is cancelled.
    bool beginDeletion(DownloadTarget target, const QString& operation);
    // A delete's last step: the model shows as not installed.
    void endDeletion(DownloadTarget target);
    std::optional<ResumableModelDownloadArtifact> artifactFor(const ModelServerArchive& archive,
                                                              const QString& identifier) const;
    QCoro::Task<void> downloadVirevidModel(VirevidModel model);
    // The refusal without a server, then the install of `pinned` through
    // `artifact`; without an artifact (no digest pinned or published) the
    // target fails as unverifiable.
    QCoro::Task<void> installPinnedArchive(DownloadTarget target, QString operation, ModelServerArchive pinned,
                                           std::optional<ResumableModelDownloadArtifact> artifact,
                                           QString stagingPrefix);
    QCoro::Task<void> runInstall(InstallPlan plan);
    // The install of SenseVoice's or Qwen3-ASR's ONNX model folder: the
    // files (for Qwen3-ASR as ModelScope's list names them at this moment),
    // the disk space for them, and the folder's verified install, fenced
    // like runInstall.
    QCoro::Task<void> runOnnxFolderInstall(DownloadTarget target, QString operation);
    // What the plan's archive may unpack to: the model's known size plus
    // slack for small files, and the free space measured now.
    UnpackBounds unpackBounds(const InstallPlan& plan);
    // The unpacked files checked and moved into the store, fenced after each
    // await. `plan` outlives the call: the caller awaits it at once.
    QCoro::Task<void> unpackAndPlace(const InstallPlan& plan, const QString& staging, quint64 generation);
    // Throws CancelledError unless the install that kept `generation` is
    // still the one running.
    void checkFence(quint64 generation, DownloadTarget target) const;
    bool fenceHolds(quint64 generation, DownloadTarget target) const;
    ResumableModelDownload::ProgressHandler makeProgressHandler(DownloadTarget target, quint64 generation);
    void applyDownloadProgress(quint64 generation, DownloadTarget target, qint64 written, qint64 expected,
                               double stamp);
    void deleteVirevidModel(VirevidModel model);
    // Puts a copy of the model in the earlier edition's store on the ignore
    // list, since the store's own copy was replaced or removed.
    void ignoreLegacyVirevidCopy(VirevidModel model);
    // The refusal of a delete or re-download while a meeting runs, logged
    // as `operation` + " blocked: meeting lifecycle in progress".
    bool isBlockedByMeeting(const QString& operation) const;
    bool isBlockedByMeeting(QStringView operation, QStringView reason, VirevidModel model) const;
    // Makes the model current and persists it unless a meeting blocks the
    // change or the model is not installed; whether it did.
    bool storeSelection(QStringView operation, QStringView blockedReason, VirevidModel model);
    void setCurrentModel(VirevidModel model);
    void setAvailableDiskSpaceGB(double value);

    void cleanUpStaleTempZips();
    void cleanUpQwen3InstallFolders();
    void cleanUpVirevidInstallFolders();
    void cleanUpSenseVoiceInstallFolders();
    void cleanUpParakeetInstallFolders();
    // Every entry of `folder` whose name starts with `prefix`, but `keep`
    // (a path), goes.
    void removeEntriesWithPrefix(const QString& folder, QStringView prefix, const QString& keep = {});
    void deriveStates();
    void restoreSelection();
    void ensureRequiredBytes(qint64 required);
    // The rest of the download and the headroom: the file is moved, not unpacked.
    void ensureWeightFileDiskSpace(qint64 byteCount, qint64 downloaded);

    Services m_services;
    ModelInstallationState m_largeTurboState;
    ModelInstallationState m_smallState;
    ModelInstallationState m_parakeetState;
    ModelInstallationState m_senseVoiceState;
    ModelInstallationState m_qwen3ASR17BState;
    double m_downloadProgress = 0;
    double m_downloadSpeedBytesPerSecond = 0;
    VirevidModel m_currentModel = VirevidModel::small;
    double m_availableDiskSpaceGB = 0;
    bool m_hasDiskSpaceMeasurement = false;
    std::optional<DownloadTarget> m_downloadingTarget;
    quint64 m_downloadOperationGeneration = 0;
    std::shared_ptr<ResumableModelDownload> m_activeResumableTransfer;
    double m_lastSpeedCalcTime = 0;
    qint64 m_lastSpeedCalcBytes = 0;
    // Lets a transfer's progress reach the manager only while it exists.
    std::shared_ptr<DownloadProgressGate<ModelManager>> m_progressGate;
};
