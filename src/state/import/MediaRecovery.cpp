#include "state/import/MediaImportState.h"

#include "audio/decode/AudioFileDecoder.h"
#include "core/Clock.h"
#include "core/LinuxFileOps.h"
#include "core/OneShotResult.h"
#include "core/PosixError.h"
#include "import/AudioExtraction.h"
#include "import/ImportStaging.h"
#include "import/VideoProbe.h"
#include "import/VideoUtils.h"
#include "library/LibraryLifecycle.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "library/receipts/OriginalVideoSourceIdentity.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/MessageVideo.h"
#include "library/status/FileExistenceCache.h"
#include "library/storage/StorageError.h"
#include "platform/bookmarks/SecurityScopedBookmarks.h"
#include "platform/media/FfmpegAudioFileWriters.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/media/FfmpegVideoMedia.h"
#include "state/VirevidState.h"
#include "state/VirevidStateMessageCommit.h"
#include "state/VirevidStateServices.h"
#include "state/import/MediaImportSharedOperations.h"
#include "state/import/MediaRecoveryRules.h"
#include "state/library/LibraryState.h"
#include "library/media/MeetingTrackInspection.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QScopeGuard>

#include <cerrno>
#include <fcntl.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A bookmark of a located video that the bookmark layer could not make.
class VideoBookmarkError final : public Error {
public:
    explicit VideoBookmarkError(const QString& reason)
        : Error(u"video_bookmark_failed"_s, u"The located video could not be remembered."_s,
                u"bookmark of the located video failed: "_s + reason) {}
};

// The file name of a path given as the bytes the file system names.
QString lastPathComponent(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return QFile::decodeName(slash < 0 ? path : path.mid(slash + 1));
}

// The path of a file the library made itself (an ASCII name in a folder
// the library named), to open and remove.
QString libraryFilePath(const QUrl& url) {
    return QFile::decodeName(fileSystemPathOf(url));
}

void removeQuietly(const QString& path) {
    QFile::remove(path);
}

// Everything a relink may change on its note, to put back after a failed save.
struct RelinkRollback {
    std::optional<QString> audioFileURLString;
    std::optional<TranscriptAudioRemovalReason> audioRemovalReason;
    std::optional<double> audioRetentionStartedAt;
    std::optional<AudioImportTransactionReceipt> audioImportTransaction;
    std::optional<QList<SpeakerAttributedSegment>> speakerSegments;
    std::optional<QList<SpeakerTurn>> speakerTurns;
    std::optional<QMap<QString, QString>> speakerNames;
    std::optional<QList<SpeakerLabelOverride>> speakerLabelOverrides;
    std::optional<DiarizationRunReceipt> diarizationRunReceipt;

    static RelinkRollback of(const Message& note) {
        return {note.audioFileURLString(),
                note.audioRemovalReason(),
                note.audioRetentionStartedAt(),
                note.audioImportTransaction(),
                note.speakerSegments(),
                note.speakerTurns(),
                note.speakerNames(),
                note.speakerLabelOverrides(),
                note.diarizationRunReceipt()};
    }

    void restore(Message& note, const Clock& clock) const {
        // Through the setter, which forgets what was derived from the new
        // file; then the stored reference exactly as it was.
        setAudioFileURL(note, audioFileURLString ? std::optional<QUrl>(QUrl(*audioFileURLString)) : std::nullopt,
                        false, clock);
        note.setAudioFileURLString(audioFileURLString);
        note.setAudioRemovalReason(audioRemovalReason);
        note.setAudioRetentionStartedAt(audioRetentionStartedAt);
        note.setAudioImportTransaction(audioImportTransaction);
        note.setSpeakerSegments(speakerSegments);
        note.setSpeakerTurns(speakerTurns);
        note.setSpeakerNames(speakerNames);
        note.setSpeakerLabelOverrides(speakerLabelOverrides);
        note.setDiarizationRunReceipt(diarizationRunReceipt);
    }
};

// What a restore may change on each of its notes.
struct RestoreRollback {
    std::shared_ptr<Message> note;
    std::optional<QString> audioFileURLString;
    std::optional<TranscriptAudioRemovalReason> audioRemovalReason;
    std::optional<double> audioRetentionStartedAt;
    std::optional<double> cachedAudioDuration;
    std::optional<QString> originalVideoURLString;
    std::optional<QByteArray> originalVideoBookmarkData;
    std::optional<OriginalVideoSourceIdentity> originalVideoSourceIdentity;

    static RestoreRollback of(const std::shared_ptr<Message>& note) {
        return {note,
                note->audioFileURLString(),
                note->audioRemovalReason(),
                note->audioRetentionStartedAt(),
                note->cachedAudioDuration(),
                note->originalVideoURLString(),
                note->originalVideoBookmarkData(),
                note->originalVideoSourceIdentity()};
    }

    void restoreAudio(const Clock& clock) const {
        setAudioFileURL(*note, audioFileURLString ? std::optional<QUrl>(QUrl(*audioFileURLString)) : std::nullopt,
                        false, clock);
        note->setAudioFileURLString(audioFileURLString);
        note->setAudioRemovalReason(audioRemovalReason);
        note->setAudioRetentionStartedAt(audioRetentionStartedAt);
        note->setCachedAudioDuration(cachedAudioDuration);
    }

    // Any access to the video the note pointed at while the restore ran is
    // given up before its references go back.
    void restoreVideoReferences() const {
        forceStopAccessingOriginalVideo(*note);
        note->setOriginalVideoURLString(originalVideoURLString);
        note->setOriginalVideoBookmarkData(originalVideoBookmarkData);
        note->setOriginalVideoSourceIdentity(originalVideoSourceIdentity);
    }
};

// The chosen video, and how its access ends whatever the restore's outcome.
struct VideoAccess {
    Message* note = nullptr;
    SecurityScopedBookmarks* bookmarks = nullptr;
    QUrl url;
    bool ownVideo = false;
    bool scoped = false;

    ~VideoAccess() {
        if (ownVideo)
            stopAccessingOriginalVideo(*note, url);
        else if (scoped)
            bookmarks->stopAccessing(url);
    }
};

FfmpegAudioFileWriters& programAudioWriters() {
    static FfmpegAudioFileWriters writers(LinuxFileOps::shared());
    return writers;
}

AudioFileDecoder& programAudioDecoder() {
    static AudioFileDecoder decoder(FfmpegMediaDecoder::shared(), LinuxFileOps::shared());
    return decoder;
}

} // namespace

void MediaImportState::setMediaRecoveryLayers(MediaRecoveryLayers layers) {
    m_mediaRecoveryLayers = std::move(layers);
}

MediaImportState::MediaRecoveryLayers MediaImportState::mediaRecoveryLayers() const {
    MediaRecoveryLayers layers = m_mediaRecoveryLayers.value_or(MediaRecoveryLayers{});
    if (!layers.probeAudioDuration)
        layers.probeAudioDuration = [](QString path) { return programAudioDecoder().probeAudioDuration(path); };
    if (!layers.media)
        layers.media = &FfmpegVideoMedia::shared();
    if (!layers.writers)
        layers.writers = &programAudioWriters();
    if (!layers.files)
        layers.files = &LinuxFileOps::shared();
    if (!layers.bookmarks)
        layers.bookmarks = &PlainPathBookmarks::shared();
    return layers;
}

// --- Another audio file for a note whose audio is gone -------------------------------

QCoro::Task<void> MediaImportState::relinkTranscriptAudio(std::shared_ptr<Message> note, QUrl chosen) {
    if (!note || note->sourceType() == MessageSourceType::meeting || isVideoSource(*note) ||
        !liveMessageWithID(m_state.messages(), note->id()) || VideoUtils::isVideoFile(chosen))
        throw mediarecovery::relinkAudioOnlyError();

    const MediaRecoveryLayers layers = mediaRecoveryLayers();
    const bool scoped = layers.bookmarks->startAccessing(chosen);
    const auto endAccess = qScopeGuard([&] {
        if (scoped)
            layers.bookmarks->stopAccessing(chosen);
    });

    // Refused before the probe opens it: the probe would hang on a FIFO.
    const QByteArray sourcePath = fileSystemPathOf(chosen);
    if (const int openError = mediarecovery::refuseIrregularFile(sourcePath, *layers.files))
        throw PosixError(openError, u"open", QFile::decodeName(sourcePath));

    // The probe takes a name as text. A name whose bytes do not survive the
    // round trip is measured through a handle of the file instead.
    QString probePath = QFile::decodeName(sourcePath);
    int probeHandle = -1;
    if (QFile::encodeName(probePath) != sourcePath) {
        probeHandle = layers.files->open(sourcePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
        if (probeHandle >= 0)
            probePath = u"/proc/self/fd/%1"_s.arg(probeHandle);
    }
    const auto closeProbeHandle = qScopeGuard([&] {
        if (probeHandle >= 0)
            layers.files->close(probeHandle);
    });
    const std::optional<double> measured = co_await layers.probeAudioDuration(probePath);
    const std::optional<double> reference = mediarecovery::transcriptReferenceDuration(*note);
    if (!mediarecovery::relinkDurationFits(reference, measured))
        throw mediarecovery::relinkDurationMismatchError();

    const std::optional<QString> folder = m_services.library.audioDirectory(note->sourceType());
    if (!folder)
        throw StorageError::directoryNotAvailable();

    // The user waits for this copy; nothing else stops it.
    const StagedAudioImport staged =
        co_await stageImportedAudio(sourcePath, *folder, QUuid::createUuid(), std::stop_token());

    if (!liveMessageWithID(m_state.messages(), note->id())) {
        removeQuietly(staged.path);
        co_return;
    }

    const RelinkRollback rollback = RelinkRollback::of(*note);

    OwnedAudioImportReceipt receipt = staged.receipt;
    // As staging spells it: an extension that is no valid text is none.
    const QString extension = ImportStaging::keptExtension(sourcePath).toLower();
    receipt.sourceFileExtension = extension.isEmpty() ? std::nullopt : std::optional<QString>(extension);
    receipt.sourceDurationSeconds = measured;
    receipt.decodedDurationSeconds = measured;
    receipt.durationAssessment = mediarecovery::relinkDurationAssessment(reference, measured);

    const std::optional<AudioImportTransactionReceipt>& transaction = note->audioImportTransaction();
    const bool sameMedia = transaction && transaction->ownedMedia &&
                           transaction->ownedMedia->sha256.toLower() == receipt.sha256.toLower();
    if (!sameMedia) {
        note->setSpeakerSegments(std::nullopt);
        note->setSpeakerTurns(std::nullopt);
        note->setSpeakerNames(std::nullopt);
        note->setSpeakerLabelOverrides(std::nullopt);
        note->setDiarizationRunReceipt(std::nullopt);
    }

    setAudioFileURL(*note, QUrl::fromLocalFile(staged.path), true, m_services.clock);

    if (note->sourceType() == MessageSourceType::imported) {
        const double now = m_services.clock.nowSeconds();
        AudioImportTransactionReceipt recorded;
        if (transaction) {
            recorded = *transaction;
            recorded.generation += 1;
            recorded.revision += 1;
        } else {
            recorded.transactionID = QUuid::createUuid();
            recorded.generation = 1;
            recorded.revision = 1;
        }
        recorded.stage = AudioImportStage::completed;
        recorded.stageStartedAt = now;
        recorded.lastHeartbeatAt = now;
        recorded.ownedMedia = receipt;
        recorded.failureReason = std::nullopt;
        recorded.errorDescription = std::nullopt;
        note->setAudioImportTransaction(recorded);
    }

    const std::optional<QString> relinked = note->audioFileURLString();
    QPointer<VirevidState> self(&m_state);
    QCoro::Task<bool> saving = m_state.library().saveMessagesInBackground();
    if (co_await std::move(saving))
        co_return;
    // Gone meanwhile: the quit's flush wrote the note as it is, the copy
    // among it.
    if (!self)
        throw mediarecovery::relinkSaveFailedError();
    // The old reference goes back only while the note still holds the copy
    // this relink gave it; a note that moved on meanwhile keeps what it
    // holds. Either way nothing names the copy any more.
    if (note->audioFileURLString() == relinked)
        rollback.restore(*note, m_services.clock);
    removeQuietly(staged.path);
    throw mediarecovery::relinkSaveFailedError();
}

// --- The extracted audio of a video note, made again from its video --------------------

QCoro::Task<void> MediaImportState::restoreMissingVideoAudio(std::shared_ptr<Message> note,
                                                             std::optional<QUrl> located) {
    if (!note || note->sourceType() != MessageSourceType::imported || !isVideoSource(*note) ||
        !liveMessageWithID(m_state.messages(), note->id()))
        throw mediarecovery::videoRecoveryUnavailableError();

    if (const std::optional<QUrl> audio = audioFileURL(*note); audio && cachedFileExists(audio->path()))
        co_return;

    const QUuid id = note->id();
    if (activeVideoAudioRecoveryIDs.contains(id) || videoExtractionOperations.contains(id))
        throw mediarecovery::videoRecoveryBusyError();
    activeVideoAudioRecoveryIDs.insert(id);
    // The slice goes with the state, which may end while this awaits.
    const auto unregister = qScopeGuard([this, id, state = QPointer<VirevidState>(&m_state)] {
        if (state)
            activeVideoAudioRecoveryIDs.remove(id);
    });

    const MediaRecoveryLayers layers = mediaRecoveryLayers();
    VideoAccess access;
    access.note = note.get();
    access.bookmarks = layers.bookmarks;
    if (!located) {
        QPointer<VirevidState> state(&m_state);
        std::optional<QUrl> own = startAccessingOriginalVideo(*note, [state] {
            if (state)
                state->library().scheduleCoalescedSave(0.1);
        });
        if (!own)
            throw mediarecovery::videoSourceMissingError();
        access.url = *own;
        access.ownVideo = true;
    } else {
        // A located URL that is no file URL names its file by its path.
        access.url = located->isLocalFile() ? *located
                                            : fileURLFromFileSystemPath(QByteArray::fromPercentEncoding(
                                                  located->path(QUrl::FullyEncoded).toLatin1()));
        access.scoped = layers.bookmarks->startAccessing(access.url);
    }
    const QUrl video = access.url;

    // Refused before the probe opens it; a missing file is the probe's to report.
    const QByteArray videoPath = fileSystemPathOf(video);
    if (const int openError = mediarecovery::refuseIrregularFile(videoPath, *layers.files);
        openError != 0 && openError != ENOENT)
        throw PosixError(openError, u"open", QFile::decodeName(videoPath));

    const VideoUtils::VideoProbe probe = co_await VideoUtils::validateVideo(*layers.media, video);

    OriginalVideoSourceIdentity candidate;
    candidate.filename = lastPathComponent(videoPath);
    candidate.fileSize = probe.fileSize;
    candidate.duration = probe.duration;
    candidate.videoTrackCount = probe.videoTrackCount;
    candidate.audioTrackCount = probe.audioTrackCount;
    candidate.pixelWidth = probe.pixelWidth;
    candidate.pixelHeight = probe.pixelHeight;
    LibraryState::verifyVideoRelinkIdentity(candidate, *note, access.ownVideo);

    FileOps* trackFiles = m_trackFileOps;
    const AudioFileProbe* trackProbe = m_trackProbe;
    LibraryLifecycle& library = m_services.library;
    const AudioExtractionServices extraction{
        *layers.media, *layers.writers, *layers.files,
        [&library] {
            const std::optional<QString> folder = library.audioDirectory(MessageSourceType::imported);
            if (!folder)
                throw StorageError::directoryNotAvailable();
            return *folder;
        },
        [trackFiles, trackProbe](const QString& path) {
            return inspectMeetingTrackFile(path, false, *trackFiles, *trackProbe).has_value();
        }};
    const auto finished = std::make_shared<OneShotResult<AudioExtractionResult>>();
    auto completion = [finished](AudioExtractionResult result) { finished->resolve(std::move(result)); };
    videoExtractionOperations.insert(id, VideoUtils::extractAudio(extraction, video, id, std::move(completion)));
    QObject anchor;
    const AudioExtractionResult extracted = co_await finished->wait(anchor);
    videoExtractionOperations.remove(id);

    if (extracted.error)
        std::rethrow_exception(extracted.error);
    if (!extracted.audioFile)
        throw mediarecovery::videoAudioInvalidError();
    const QUrl audioFile = *extracted.audioFile;
    const QString audioPath = libraryFilePath(audioFile);

    const std::optional<MeetingTrackInfo> track = inspectMeetingTrackFile(audioPath, false, *trackFiles, *trackProbe);
    if (!track) {
        removeQuietly(audioPath);
        throw mediarecovery::videoAudioInvalidError();
    }

    if (!liveMessageWithID(m_state.messages(), id)) {
        removeQuietly(audioPath);
        co_return;
    }

    // The note the detail view holds, and the library's own object of that
    // note when it is another one: both must end alike.
    QList<RestoreRollback> targets{RestoreRollback::of(note)};
    for (const std::shared_ptr<Message>& listed : m_state.messages()) {
        if (listed->id() == id && listed != note) {
            targets.append(RestoreRollback::of(listed));
            break;
        }
    }

    if (located) {
        for (const RestoreRollback& target : targets) {
            QString reason;
            const std::optional<QByteArray> bookmark = layers.bookmarks->create(video, &reason);
            if (!bookmark) {
                for (const RestoreRollback& changed : targets)
                    changed.restoreVideoReferences();
                removeQuietly(audioPath);
                throw VideoBookmarkError(reason);
            }
            forceStopAccessingOriginalVideo(*target.note);
            target.note->setOriginalVideoURLString(video.toString(QUrl::FullyEncoded));
            target.note->setOriginalVideoBookmarkData(*bookmark);
            target.note->setOriginalVideoSourceIdentity(candidate);
        }
    }

    for (const RestoreRollback& target : targets) {
        setAudioFileURL(*target.note, audioFile, true, m_services.clock);
        target.note->setCachedAudioDuration(track->duration);
    }
    const std::optional<QString> restored = note->audioFileURLString();

    QPointer<VirevidState> self(&m_state);
    QCoro::Task<bool> saving = m_state.library().saveMessagesInBackground();
    if (co_await std::move(saving))
        co_return;
    // Gone meanwhile: the quit's flush wrote the notes as they are, the file
    // among them.
    if (!self)
        throw mediarecovery::videoAudioSaveFailedError();
    // Each note is taken back only while it still holds the restored audio;
    // one that moved on meanwhile keeps what it holds. Nothing names the
    // file afterwards.
    for (const RestoreRollback& target : targets) {
        if (target.note->audioFileURLString() != restored)
            continue;
        target.restoreAudio(m_services.clock);
        if (located)
            target.restoreVideoReferences();
    }
    removeQuietly(audioPath);
    throw mediarecovery::videoAudioSaveFailedError();
}
