#pragma once

#include "llm/models/LLMModel.h"
#include "models/transfer/ResumableModelDownload.h"
#include "models/transfer/ResumableModelDownloadArtifact.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

class Clock;
class ModelDiskCapacity;
class ModelStore;
class SettingsStore;
template <typename Manager>
struct DownloadProgressGate;

// Loads the selected language model ahead of its first use. The language
// model service is one; the manager asks it after the first install, when
// that install became the selection.
class LLMModelPreloader {
public:
    virtual ~LLMModelPreloader() = default;
    // Starts the load and returns; its outcome is the loader's own.
    virtual void preloadSelectedModel() = 0;
};

// The one owner of the language model files: where each catalogue entry's
// file lives (the folder "LLM" inside the speech models folder, one file per
// model named by its id and ".gguf"), the install state of each entry as the
// start-up scan found it and the downloads changed it since, the selection
// the text services use, and the free space of the models' volume. Files
// that change on disk later are not noticed until the next start.
//
// The selection is announced by the signal `llmSelectionChanged`, with the
// newly selected model, or none after it was cleared; the start-up scan
// announces nothing. Downloads run one at a time (see `download`).
//
// GUI thread only; the transfer and the digest run off it.
class LLMModelManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(double downloadSpeedBytesPerSecond READ downloadSpeedBytesPerSecond NOTIFY
                   downloadSpeedBytesPerSecondChanged)
    Q_PROPERTY(double availableDiskSpaceGB READ availableDiskSpaceGB NOTIFY availableDiskSpaceGBChanged)

public:
    struct Services {
        // The speech models folder and the earlier edition's, and the file calls.
        ModelStore& store;
        // "selectedLLMModelID" and the shared "ignoredLegacyContainerModels".
        SettingsStore& settings;
        // The free space of the models folder's volume.
        ModelDiskCapacity& diskCapacity;
        // The speed samples.
        const Clock& clock;
        LLMModelCatalogue catalogue;
        ResumableTransferOptions transferOptions = {};
    };

    static constexpr QStringView kModelsFolderName = u"LLM";
    static constexpr QStringView kDownloadsFolderName = u".downloads";
    static constexpr QStringView kModelFileExtension = u".gguf";
    // Kept free beyond the bytes still to fetch (decimal, not 500 MiB).
    static constexpr qint64 kDownloadHeadroomBytes = 500'000'000;

    // Runs the start-up scan: every entry's state from its file, the stored
    // selection restored, moved to an installed entry or cleared, and the
    // free space read.
    explicit LLMModelManager(Services services, QObject* parent = nullptr);
    // Cancels a running transfer and waits for it to stop writing.
    ~LLMModelManager() override;

    const LLMModelCatalogue& catalog() const { return m_services.catalogue; }
    std::optional<LLMModel> findModel(QStringView id) const { return m_services.catalogue.find(id); }

    // A model without an entry reads as notDownloaded.
    const QHash<QString, LLMInstallationState>& states() const { return m_states; }
    LLMInstallationState modelState(const LLMModel& model) const;
    // The last or running transfer's progress of each model, 0 to 1.
    const QHash<QString, double>& downloadProgress() const { return m_downloadProgress; }
    double downloadProgress(const LLMModel& model) const { return m_downloadProgress.value(model.id, 0.0); }
    double downloadSpeedBytesPerSecond() const { return m_downloadSpeedBytesPerSecond; }
    const std::optional<QString>& selectedModelID() const { return m_selectedModelID; }
    // Gigabytes of 2^30 bytes; the last figure that could be read, 0 before any.
    double availableDiskSpaceGB() const { return m_availableDiskSpaceGB; }
    // Set while a download runs.
    const std::optional<QString>& currentDownloadingModelID() const { return m_currentDownloadingModelID; }

    // The models folder, created with its parents when missing (a failure to
    // create is left to the writers that follow).
    QString modelsDirectory() const;
    // The model's file: the one in the models folder when anything is there
    // (links followed); else the earlier edition's copy when it exists and
    // is not on the ignore list; else the models folder's path.
    QString fileURL(const LLMModel& model) const;

    // Selects an installed model, stores it and announces it (also when it
    // was selected already); any other state changes nothing.
    void selectModel(const LLMModel& model);
    // Clears the selection, removes it from the settings and announces it;
    // nothing when nothing is selected.
    void clearSelection();
    // A query that fails or gives no figure keeps the last one.
    void refreshAvailableDiskSpace();
    // Removes the model's file in the models folder (a link as a link), or
    // puts the earlier edition's copy, which is never touched, on the
    // ignore list. Throws PosixError when the removal fails.
    void removeModelFile(const LLMModel& model);

    // The model's transfer: "llm-" + id, versioned by its digest (or, for a
    // digest the server publishes, by that fact, the digest being known only
    // once asked for), under ".downloads" in the models folder. Download,
    // deletion and the resumable check all address the same transaction
    // folder through it.
    ResumableModelDownloadArtifact transferArtifact(const LLMModel& model) const;

    // Downloads, verifies (exact size, then SHA-256 in any letter case) and
    // installs the model; the first install while nothing is selected
    // becomes the selection and is preloaded. Completes at once for an
    // installed model. Refused, with the model's state failed and the error
    // thrown, while another download runs (anotherDownloadInProgress), when
    // the model has no digest pinned or published or no server
    // (verificationFailed) and when the space needed is not free
    // (insufficientDiskSpace). A digest the server publishes is asked for
    // first: none published, a published size other than the model's, or
    // kept bytes fetched for another digest (deleted then) fail as
    // verificationFailed. Otherwise throws the transfer's
    // ResumableModelDownloadError, LLMModelError for a size or digest
    // mismatch, PosixError for a failed install, or CancelledError when the
    // download was cancelled or superseded while it waited.
    QCoro::Task<void> download(LLMModel model);
    // Stops the running download, if any: its state becomes notDownloaded,
    // its progress stays, and the bytes fetched stay for a resume. Returns
    // once the transfer has stopped writing.
    void cancelDownload();
    // Cancels the model's running download, removes its file (throws
    // PosixError when that fails, changing nothing else) and its transfer
    // folder, and clears the selection when it was the selected model.
    void deleteModel(const LLMModel& model);
    // Whether the model's transaction folder holds bytes to reuse.
    bool hasResumableDownload(const LLMModel& model) const;
    // Holds the model's file to the receipt its verified download left: an
    // unchanged stamp vouches for it, a changed one is hashed on the thread
    // pool (a match renews the stamp). A file of another size or digest
    // fails the model's state with modelFileChanged and throws it. No
    // receipt (an install from before receipts, the earlier edition's copy)
    // and a file that cannot be stat'ed pass: the load reports those.
    QCoro::Task<void> checkModelFileForLoad(LLMModel model);

    // None below 1 KiB/s, "%.0f KB/s" below 1 MiB/s, "%.1f MB/s" above.
    std::optional<QString> downloadSpeedText() const { return downloadSpeedText(m_downloadSpeedBytesPerSecond); }
    static std::optional<QString> downloadSpeedText(double bytesPerSecond);

    // Who loads the model after the first install; none until the composition
    // root has built the service. Not owned; must outlive the manager or be reset.
    void setPreloader(LLMModelPreloader* preloader) { m_preloader = preloader; }

Q_SIGNALS:
    void statesChanged();
    void downloadProgressChanged();
    void downloadSpeedBytesPerSecondChanged();
    void selectedModelIDChanged();
    void availableDiskSpaceGBChanged();
    // The newly selected model, or none after the selection was cleared.
    void llmSelectionChanged(const std::optional<LLMModel>& model);

private:
    void refreshInstallationStates();
    void restoreSelection();
    void setState(const QString& id, const LLMInstallationState& state);
    void setDownloadProgress(const QString& id, double progress);
    void setDownloadSpeed(double bytesPerSecond);
    void setSelectedModelID(const std::optional<QString>& id);
    QString primaryFileURL(const LLMModel& model) const;
    // Writes the receipt of a file just verified and put in place; a failed
    // write is logged (the file was verified; only the later check is lost).
    void keepVerifiedDigest(const QString& destination, const QString& sha256);
    bool fenceHolds(quint64 generation, const QString& id) const;
    ResumableModelDownload::ProgressHandler makeProgressHandler(const QString& id, quint64 generation);
    void applyDownloadProgress(quint64 generation, const QString& id, qint64 written, qint64 expected, double stamp);
    void installDownloadedFile(const QString& downloaded, const QString& destination);
    // The transfer artifact with the digest its transaction kept, where the
    // server publishes the digest: what an earlier attempt left, measurable
    // before the server is asked.
    ResumableModelDownloadArtifact keptTransferArtifact(const LLMModel& model) const;
    void finishInstall(const LLMModel& model, const QString& destination);

    Services m_services;
    QHash<QString, LLMInstallationState> m_states;
    QHash<QString, double> m_downloadProgress;
    double m_downloadSpeedBytesPerSecond = 0;
    std::optional<QString> m_selectedModelID;
    double m_availableDiskSpaceGB = 0;
    std::shared_ptr<ResumableModelDownload> m_activeTransfer;
    std::optional<QString> m_currentDownloadingModelID;
    quint64 m_downloadGeneration = 0;
    double m_lastSpeedCalcTime = 0;
    qint64 m_lastSpeedCalcBytes = 0;
    LLMModelPreloader* m_preloader = nullptr;
    // Lets the transfer's thread reach the manager only while it lives.
    std::shared_ptr<DownloadProgressGate<LLMModelManager>> m_progressGate;
};
