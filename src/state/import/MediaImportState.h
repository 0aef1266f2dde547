#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QUrl>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QtGlobal>
#include <QCoro/QCoroFwd>

#include "library/receipts/AudioImportFailureReason.h"
#include "library/receipts/AudioImportStage.h"
#include "library/receipts/OwnedAudioImportReceipt.h"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class AudioFileProbe;
class AudioFileWriters;
class CloudFileStatus;
class DialogService;
class FileOps;
class ImportSaveFailureNotices;
class ImportStager;
class Message;
class VideoMedia;
class VirevidState;
struct StagedAudioImport;
struct VideoImportLayers;
struct VirevidStateServices;
namespace VideoUtils {
class AudioExtractionOperation;
}
// What the media repairs work with.
class SecurityScopedBookmarks;

// Why an audio import made no note.
enum class AudioImportRefusal {
    recordingInProgress,
    // Its note could not be saved in the library's index.
    notSaved,
    // The same, because the disk is full.
    diskFull,
};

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

    // --- Video import bookkeeping ------------------------------------------------
    // Clears an old cancelled mark and publishes the id as running (the
    // imports hold comes on).
    void beginVideoImport(const QUuid& id);
    // A running import is marked cancelled; a restoration of a stored video's
    // audio is stopped without a mark; any other id changes nothing. Either
    // way a registered extraction is cancelled, not removed.
    void cancelRunningVideoImport(const QUuid& id);
    // Every running import and restoration, and the transcription of a video
    // note among them. For the library reload, before the list is replaced.
    void cancelAllVideoImports();
    // Forgets the extraction without cancelling it.
    void removeVideoExtractionOperation(const QUuid& id);
    // Drops the extraction, unpublishes the id (the hold follows) and clears
    // its cancelled mark.
    void endVideoImport(const QUuid& id);

    // --- Audio import bookkeeping ------------------------------------------------
    // False, and nothing changed, when the id already runs.
    bool beginAudioImport(const QUuid& id, quint64 generation);
    void endAudioImport(const QUuid& id);
    // Running under this generation, not cancelled, and a live note carries a
    // receipt of this generation.
    bool isAudioImportCurrent(const QUuid& id, quint64 generation) const;
    // Moves the live note's receipt to `stage` (with `newText` as its text,
    // when given) and saves when asked. False, and nothing written, for a
    // stale generation or a missing note; false, and the note as it was
    // before the call, when the save failed (unless the receipt moved on
    // while the save was awaited). Without a save it is done when it returns.
    QCoro::Task<bool> advanceAudioImportTransaction(QUuid id, quint64 generation, AudioImportStage stage,
                                                    std::optional<AudioImportFailureReason> failureReason,
                                                    std::optional<QString> errorDescription,
                                                    std::optional<QString> newText,
                                                    std::optional<OwnedAudioImportReceipt> ownedMedia, bool save);

    // --- The end of a video import, on its note ------------------------------------
    // Each does nothing unless the note is live; none reports a failed save.
    // The note is marked when the call returns; the save is awaited, so the
    // task ends once the index has answered. The note must outlive the task.
    QCoro::Task<void> markVideoImportIncomplete(Message& note, std::optional<QString> errorText, bool save);
    QCoro::Task<void> markVideoImportSourceUnavailable(Message& note);
    QCoro::Task<void> markVideoImportFailed(Message& note, std::exception_ptr error);
    // Source unavailable, failed or incomplete, by the error.
    QCoro::Task<void> recordVideoImportFailure(std::exception_ptr error, Message& note);
    // A video note whose import is still active after its transcription:
    // "No speech detected" is committed, any other text makes it incomplete.
    QCoro::Task<void> commitNoSpeechResult(Message& note);
    // Attaches an extraction that finished after its import stopped to the
    // note of `id`, or deletes the files when the note is gone or holds
    // other audio. The note holds the files when the call returns; its save
    // is awaited.
    QCoro::Task<void> persistPreservedVideoExtraction(QUrl audioFile, std::optional<QString> thumbnailName, QUuid id);
    // Where the preserved extraction's track is inspected; the system's
    // files and FFmpeg unless a test replaces them.
    void setTrackInspection(FileOps& fileOps, const AudioFileProbe& probe);

    // The failure detail line of an import, or none.
    std::optional<QString> importFailureDetailText(const std::optional<AudioImportFailureReason>& reason,
                                                   const std::optional<QString>& errorDescription) const;

    // Stops the note's playback when it plays and moves it to the Recycle
    // Bin; false when no live note has its id or the move was refused. The
    // note is marked deleted when it returns; the move's save is awaited.
    QCoro::Task<bool> stopPlaybackIfPlaying(std::shared_ptr<Message> note);

    // --- Import actions of a note card -------------------------------------------
    // The note's video import runs as its own task (not the transcription in
    // progress).
    bool isVideoImportTaskActive(const Message& note) const;
    // Stops the running video import of the note; cancelRunningVideoImport
    // unless the composition root sets another.
    std::function<void(const QUuid&)> cancelVideoImport;
    // What a note card's actions call in subsystems that may not exist here;
    // each is empty where its subsystem does not, and the card then offers
    // the action disabled or not at all.
    // Restarts a stopped audio import from its staged media.
    std::function<QCoro::Task<void>(std::shared_ptr<Message>)> retryAudioImport;
    // Imports the file at `videoPath` (the name's own bytes) in place of the
    // note's unavailable video; throws an error whose text the user reads
    // when it cannot.
    std::function<QCoro::Task<void>(std::shared_ptr<Message>, QByteArray videoPath)> replaceUnavailableVideo;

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

    // --- One audio file becomes a note -------------------------------------------
    // True, with the log line and the status text, while a recording runs;
    // `kind` names the import in the line ("audio import", "video import").
    bool rejectImportIfRecording(const QString& kind);
    // The note is saved before any file work; the copy is staged, recorded
    // and transcribed. Null when refused, not saved or abandoned; else the
    // note as it then stands. `batchID` names the batch the file belongs to.
    // `refusal`, when given, learns why a refused or unsaved import made no
    // note, for a caller that answers someone the window does not reach.
    QCoro::Task<std::shared_ptr<Message>> importAudioFile(QUrl url, std::optional<QUuid> batchID,
                                                          AudioImportRefusal* refusal = nullptr);

    // --- Transcription of an imported note's staged audio ------------------------
    // Every outcome is recorded on the note; a stale generation writes nothing.
    QCoro::Task<void> transcribeImportedAudio(QUuid id, quint64 generation, QUrl stagedAudio,
                                              bool verifyStagedMedia);
    // A new generation of a stopped import from its staged copy; the note
    // card's Retry (the `retryAudioImport` hook).
    QCoro::Task<void> retryStoppedAudioImport(std::shared_ptr<Message> note);
    // The staged copy is still the file the receipt names: a regular file,
    // no link, of that name, byte count and SHA-256; false when it cannot be
    // inspected. Reads the whole file: any thread but the GUI thread.
    static bool stagedAudioMatchesReceipt(const QString& stagedPath, const OwnedAudioImportReceipt& receipt,
                                          FileOps& ops);
    // The running import of the note works on a copy that ends before the
    // length its index declares, holding `heldSeconds`: a decode of about
    // that much is all there is to it, not a decoder that stopped early.
    // Forgotten when the import ends.
    void noteCopyCutShort(const QUuid& id, quint64 generation, double heldSeconds);
    bool isShortfallOfACopyCutShort(const QUuid& id, quint64 generation, double decodedSeconds) const;
    // The support detail of a failed first save of an imported note: the
    // library store's status summary, or, where the lifecycle has none,
    // what the lifecycle knows of the library's reach.
    QString currentLibraryStatusSummary() const;

    // --- One video file becomes a note ---------------------------------------------
    // A placeholder at once, then the checked video's audio, thumbnail and
    // transcription; `replacing` is the note a retry or re-transcription
    // imports into. Every outcome is recorded on the note.
    QCoro::Task<void> importVideo(QUrl url, std::shared_ptr<Message> replacing, std::optional<QUuid> batchID);
    // Where the video import's media work runs: FFmpeg, its M4A writers and
    // the system's files unless the composition root or a test hands others.
    void setVideoImportLayers(VideoMedia& media, AudioFileWriters& writers, FileOps& files);

private:
    struct VideoImportRun;
    // The second half of a video import: extraction, thumbnail, final note
    // and transcription.
    QCoro::Task<void> extractAndTranscribeVideo(std::shared_ptr<VideoImportRun> run);
    // An extraction that outlived its import kept on its note, then the
    // import ended.
    QCoro::Task<void> preserveAndEndVideoImport(QUrl audio, std::optional<QString> thumbnail, QUuid id);
    // The end of a video import that failed before its final note: the
    // error on the live placeholder, the import ended once its save answered.
    QCoro::Task<void> failVideoImport(QUuid id, std::exception_ptr error);
    // The layers set, or the program's own.
    VideoImportLayers videoImportLayers();
    VideoMedia* m_videoMedia = nullptr;
    AudioFileWriters* m_videoWriters = nullptr;
    FileOps* m_videoFiles = nullptr;

public:

    // --- Several files, and files handed over from outside -------------------------
    using BatchFileImport = std::function<QCoro::Task<void>(QUrl url, std::optional<QUuid> batchID)>;
    // importVideo for a video (no note to replace), else importAudioFile.
    QCoro::Task<void> importMediaFile(QUrl url, std::optional<QUuid> batchID);
    // The files strictly one after another; waits while a recording runs and
    // stops the rest when the library can no longer be saved. Never throws.
    QCoro::Task<void> importMediaBatch(QList<QUrl> urls, QString entry, std::chrono::nanoseconds waitInterval,
                                       BatchFileImport perFile);
    // Opened files once start-up is complete: waits for a model that can
    // transcribe (or drops them with an alert when its load failed), then
    // imports them as one batch "external".
    QCoro::Task<void> importExternallyOpenedFiles(QList<QUrl> urls);
    // How often opened files look again whether the model can transcribe,
    // and how often a batch looks whether a recording has ended.
    static constexpr std::chrono::milliseconds kOpenedFilesModelPoll{50};
    static constexpr std::chrono::milliseconds kBatchRecordingPoll{200};

    // --- Repairs of a note that outlived its media --------------------------------
    // Throws the refusal or failure, with a text for the user.
    QCoro::Task<void> relinkTranscriptAudio(std::shared_ptr<Message> note, QUrl chosen);
    QCoro::Task<void> restoreMissingVideoAudio(std::shared_ptr<Message> note, std::optional<QUrl> located);
    // What the repairs measure, extract and record with; the program's own
    // (FFmpeg, the system's files, plain-path bookmarks) until a test sets
    // others. The extracted track is inspected as setTrackInspection says.
    struct MediaRecoveryLayers {
        // The chosen audio's length, measured off the GUI thread; none when
        // it cannot be measured. Never throws.
        std::function<QCoro::Task<std::optional<double>>(QString path)> probeAudioDuration;
        VideoMedia* media = nullptr;
        AudioFileWriters* writers = nullptr;
        FileOps* files = nullptr;
        SecurityScopedBookmarks* bookmarks = nullptr;
    };
    void setMediaRecoveryLayers(MediaRecoveryLayers layers);

private:
    MediaRecoveryLayers mediaRecoveryLayers() const;
    std::optional<MediaRecoveryLayers> m_mediaRecoveryLayers;

private:
    // --- Batch import helpers ------------------------------------------------------
    // The library cannot take a new note now: its index must be reloaded, its
    // folder is unreachable or unknown.
    bool isLibraryStorageUnavailable() const;
    // Ends the batch with `text` and how many files it leaves out; returns
    // once the user has dismissed the alert.
    QCoro::Task<void> stopMediaBatch(QString entry, qsizetype total, QString text, qsizetype notImported);

    // Publishes the hold for the imports: on while any audio or video import runs.
    void updateImportsHold();

    VirevidState& m_state;
    VirevidStateServices& m_services;
    FileOps* m_trackFileOps;
    const AudioFileProbe* m_trackProbe;
    std::unique_ptr<ImportSaveFailureNotices> m_notices;
    std::shared_ptr<ImportStager> m_stager;
    std::shared_ptr<CloudFileStatus> m_cloudStatus;
    QHash<QUuid, std::stop_source> m_audioImportStops;
    struct CopyCutShort {
        quint64 generation = 0;
        double heldSeconds = 0;
    };
    QHash<QUuid, CopyCutShort> m_copiesCutShort;
};
