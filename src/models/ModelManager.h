#pragma once

#include "models/ModelCatalogue.h"
#include "models/VirevidModel.h"

#include <QObject>
#include <QString>

class EngineModelChecks;
class MeetingLifecycleQuery;
class ModelDiskCapacity;
class ModelStore;
class OsFeatures;
class Qwen3InstallReverification;
class SettingsStore;
class TemporaryFolders;

// The one object through which the program sees the speech model store: the
// install state of each model, the selected Virevid model and the free disk
// space, all derived from the disk when it is created (metadata reads only),
// and the selection, persisted and announced. One instance, owned by the
// composition root. GUI thread only.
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
        Qwen3InstallReverification& qwen3Reverification;
    };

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
    void ensureSenseVoiceDiskSpace(qint64 downloaded);

    // Deletes the model's weight files and encoder folder in the store (a link
    // as a link) and puts an install of the earlier edition's store on the
    // ignore list. Throws PosixError for the first deletion that failed.
    void removeVirevidModelFiles(VirevidModel model);

    // For the Qwen3-ASR re-verification, which ends the "verifying" state.
    void publishQwen3ASR17BState(const ModelInstallationState& state);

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
    bool isBlockedByMeeting(QStringView operation, QStringView reason, VirevidModel model) const;
    void setCurrentModel(VirevidModel model);
    void setAvailableDiskSpaceGB(double value);

    void cleanUpStaleTempZips();
    void cleanUpQwen3InstallFolders();
    void cleanUpVirevidInstallFolders();
    void cleanUpSenseVoiceInstallFolders();
    void removeEntriesWithPrefix(const QString& folder, QStringView prefix);
    void deriveStates();
    void restoreSelection();
    void ensureRequiredBytes(qint64 required);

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
};
