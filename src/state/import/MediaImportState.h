#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QtGlobal>
#include <QCoro/QCoroFwd>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class CloudFileStatus;
class DialogService;
class ImportSaveFailureNotices;
class ImportStager;
class Message;
struct StagedAudioImport;
class VirevidState;
struct VirevidStateServices;
namespace VideoUtils {
class AudioExtractionOperation;
}

// The media import slice: the running audio and video imports, their
// cancellations and generations, the import batches, and the note card's
// import actions.
// Owned by the app-wide state, which hands it out; it reaches the other
// slices through the state. GUI thread only.
class MediaImportState final {
public:
    MediaImportState(VirevidState& state, VirevidStateServices& services);
    ~MediaImportState();
    MediaImportState(const MediaImportState&) = delete;
    MediaImportState& operator=(const MediaImportState&) = delete;

    // --- Media import ------------------------------------------------------------
    QHash<QUuid, std::shared_ptr<VideoUtils::AudioExtractionOperation>> videoExtractionOperations;
    QSet<QUuid> activeVideoAudioRecoveryIDs;
    QSet<QUuid> cancelledVideoImportIDs;
    QSet<QUuid> activeAudioImportIDs;
    QSet<QUuid> cancelledAudioImportIDs;
    QHash<QUuid, quint64> activeAudioImportGenerations;
    std::optional<quint64> currentAudioImportGeneration;
    QSet<QUuid> activeMediaImportBatches;
    QHash<QUuid, QString> deferredMediaImportBatchFailures;

    // --- Import actions of a note card -------------------------------------------
    // The note's video import runs as its own task (not the transcription in
    // progress).
    bool isVideoImportTaskActive(const Message& note) const;
    // Stops the running video import of the note; set where media import exists.
    std::function<void(const QUuid&)> cancelVideoImport;
    // What a note card's actions call in subsystems that may not exist here;
    // each is empty where its subsystem does not, and the card then offers
    // the action disabled or not at all.
    // Restarts a stopped audio import from its staged media.
    std::function<QCoro::Task<void>(std::shared_ptr<Message>)> retryAudioImport;
    // Imports `videoPath` in place of the note's unavailable video; throws
    // an error whose text the user reads when it cannot.
    std::function<QCoro::Task<void>(std::shared_ptr<Message>, QString videoPath)> replaceUnavailableVideo;

    // --- Import file work: cloud download, staging, save-failure notices --------
    // The layers below the import flows, handed in by the composition root;
    // a state built without them stages nothing and alerts nobody.
    void attachImportLayers(DialogService& dialogs, std::shared_ptr<ImportStager> stager,
                            std::shared_ptr<CloudFileStatus> cloudStatus);
    // The stop of the note's file work (download wait, staging), made on
    // first use; cancelAudioImport and a reload trigger it.
    std::stop_token audioImportStopToken(const QUuid& noteID);
    // The import of the note counts as cancelled from now on, and its file
    // work ends at once: a staging blocked in a read leaves its await, and
    // its late copy is removed when the read comes back.
    void cancelAudioImport(const QUuid& noteID);
    // Drops the note's stop once its import has ended.
    void forgetAudioImportStop(const QUuid& noteID);
    // The file to import from once its contents are local (the real name of
    // a cloud placeholder). Throws as CloudPlaceholderDownload does.
    QCoro::Task<QByteArray> downloadICloudFileIfNeeded(QByteArray path, std::stop_token stop);
    // The library's copy of the file, made on a thread of its own. Throws
    // AudioImportError, PosixError, or CancelledError once `stop` is requested.
    QCoro::Task<StagedAudioImport> stageImportedAudio(QByteArray sourcePath, QString destinationFolder,
                                                      QUuid transactionID, std::stop_token stop);
    // After the caller has logged the failed save and recorded it for
    // support: the status line, then an alert at once, or, for a file of a
    // running batch, the text its batch shows when it stops.
    void notifyAudioImportPersistFailure(const std::optional<QUuid>& batchID);
    void notifyVideoImportPersistFailure(const std::optional<QUuid>& batchID);
    // The batch registry; null until the layers are attached.
    ImportSaveFailureNotices* saveFailureNotices() { return m_notices.get(); }

private:
    VirevidState& m_state;
    VirevidStateServices& m_services;
    std::unique_ptr<ImportSaveFailureNotices> m_notices;
    std::shared_ptr<ImportStager> m_stager;
    std::shared_ptr<CloudFileStatus> m_cloudStatus;
    QHash<QUuid, std::stop_source> m_audioImportStops;
};
