// The second half of a video import: the audio of the checked video is
// extracted into the library with a thumbnail beside it, the placeholder
// becomes the final note, and the note is transcribed. A cancel is honoured
// at every checkpoint; audio that was already extracted stays on the note.
#include "state/import/MediaImportState.h"
#include "state/import/MediaImportVideoRun.h"

#include "core/Error.h"
#include "core/Log.h"
#include "core/OneShotResult.h"
#include "core/Redaction.h"
#include "core/TimerSleep.h"
#include "import/AudioExtraction.h"
#include "import/VideoError.h"
#include "import/VideoProbe.h"
#include "library/LibraryLifecycle.h"
#include "library/receipts/OriginalVideoSourceIdentity.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/MessageCreation.h"
#include "library/status/StatusTexts.h"
#include "library/storage/StorageError.h"
#include "platform/bookmarks/SecurityScopedBookmarks.h"
#include "state/VirevidState.h"
#include "state/VirevidStateMessageCommit.h"
#include "state/VirevidStateServices.h"
#include "state/dispatch/DispatchState.h"
#include "state/import/MediaImportSharedOperations.h"
#include "state/library/LibraryState.h"
#include "library/media/MeetingTrackInspection.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QPointer>

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace {

// The short wait before the transcription starts, so that the final note's
// save and the list's refresh reach the views first.
constexpr std::chrono::milliseconds kTranscriptionStartPause(500);

// The index holds only for the list passed in. A note marked as deleted counts as not found.
std::optional<qsizetype> listPositionOf(const QList<std::shared_ptr<Message>>& notes, const QUuid& id) {
    for (qsizetype index = 0; index < notes.size(); ++index) {
        if (notes.at(index)->id() == id && !notes.at(index)->isDeleted())
            return index;
    }
    return std::nullopt;
}

// Falls back on the log value when the error has no text meant for users.
QString describe(const std::exception_ptr& error) {
    return errorUserDescription(error, errorLogValue(error));
}

// The error as the log prints it: its type and codes, then what it says.
QString printedForm(const std::exception_ptr& error) {
    // Without a description only the log value is printed, so no line ends in a bare colon.
    const QString logValue = errorLogValue(error);
    const QString description = errorUserDescription(error, QString());
    return description.isEmpty() ? logValue : logValue + u": "_s + description;
}

} // namespace

// The import is ended only after the extracted audio has been recorded on the note, so it still
// counts as running during that await.
QCoro::Task<void> MediaImportState::preserveAndEndVideoImport(QUrl audio, std::optional<QString> thumbnail, QUuid id) {
    QPointer<VirevidState> self(&m_state);
    QCoro::Task<void> preserving = persistPreservedVideoExtraction(audio, thumbnail, id);
    co_await std::move(preserving);
    if (self)
        endVideoImport(id);
}

// Expects a checked video with its probe in the run and a placeholder in the list. Each return
// made while the state still exists ends the import, directly or through
// preserveAndEndVideoImport; a new early return has to do the same, or the id stays registered as
// running. Once the state is gone, the coroutine leaves without touching a member.
QCoro::Task<void> MediaImportState::extractAndTranscribeVideo(std::shared_ptr<VideoImportRun> run) {
    QPointer<VirevidState> self(&m_state);
    const QUuid id = run->id;
    const VideoImportLayers layers = videoImportLayers();

    // The extraction: registered so that a cancel reaches it, and cancelled
    // at once when the cancel came first.
    LibraryLifecycle& library = m_services.library;
    FileOps* trackFiles = m_trackFileOps;
    const AudioFileProbe* trackProbe = m_trackProbe;
    // The target folder is looked up when the extraction asks for it, and a missing one is raised
    // as a storage error. The second callback accepts an audio file only if the track inspection
    // yields a result.
    AudioExtractionServices extraction{
        layers.media, layers.writers, layers.files,
        [&library]() -> QString {
            const std::optional<QString> folder = library.audioDirectory(MessageSourceType::imported);
            if (!folder)
                throw StorageError::directoryNotAvailable();
            return *folder;
        },
        [trackFiles, trackProbe](const QString& path) {
            return inspectMeetingTrackFile(path, false, *trackFiles, *trackProbe).has_value();
        }};
    // Owned jointly by the callback and this coroutine, so a result that arrives late still has a
    // live object to go to.
    auto outcome = std::make_shared<OneShotResult<AudioExtractionResult>>();
    const std::shared_ptr<VideoUtils::AudioExtractionOperation> operation = VideoUtils::extractAudio(
        extraction, run->localURL, id, [outcome](AudioExtractionResult result) { outcome->resolve(std::move(result)); });
    // Registering first and checking afterwards covers both orders: a later cancel finds the
    // operation in the map, an earlier one has left its id in the set.
    videoExtractionOperations.insert(id, operation);
    if (cancelledVideoImportIDs.contains(id))
        operation->cancel();
    QObject anchor;
    const AudioExtractionResult result = co_await outcome->wait(anchor);
    if (!self)
        co_return;
    videoExtractionOperations.remove(id);

    // A cancelled extraction that yields no file takes this path too. An error is made up if the
    // result carries none, so the log and the note have something to state.
    if (!result.audioFile) {
        // Nothing reads the source after a failed extraction. On success the access is held
        // longer, because the thumbnail is still made from the video.
        run->access.release();
        const std::exception_ptr error = result.error ? result.error
                                                      : std::make_exception_ptr(VideoUtils::VideoError(
                                                            VideoUtils::VideoError::Kind::extractionFailed));
        logLine(u"Failed to extract audio from video: "_s + describe(error));
        if (const std::shared_ptr<Message> placeholder = liveMessageWithID(m_state.messages(), id)) {
            QCoro::Task<void> recording = recordVideoImportFailure(error, *placeholder);
            co_await std::move(recording);
            if (!self)
                co_return;
        }
        endVideoImport(id);
        co_return;
    }
    const QUrl audio = *result.audioFile;
    logLine(u"Successfully extracted audio from video: "_s + redactedPath(audio.toLocalFile()));
    // The cancel came too late to stop the extraction, so the finished audio is kept, without a
    // thumbnail as none has been made yet.
    if (cancelledVideoImportIDs.contains(id)) {
        QCoro::Task<void> preserving = preserveAndEndVideoImport(audio, std::nullopt, id);
        co_await std::move(preserving);
        co_return;
    }

    QCoro::Task<std::optional<QString>> thumbnailing = VideoUtils::generateThumbnail(
        layers.media, layers.files, run->localURL, id, audio, run->probe.duration);
    const std::optional<QString> thumbnail = co_await std::move(thumbnailing);
    if (!self)
        co_return;
    // Checked again because making the thumbnail was another wait; this time the thumbnail, if
    // there is one, is kept as well.
    if (cancelledVideoImportIDs.contains(id)) {
        QCoro::Task<void> preserving = preserveAndEndVideoImport(audio, thumbnail, id);
        co_await std::move(preserving);
        co_return;
    }

    // A copy of the list. Nothing is awaited between here and setMessages, so the position found
    // stays right and no other change to the list is overwritten.
    QList<std::shared_ptr<Message>> notes = m_state.messages();
    const std::optional<qsizetype> position = listPositionOf(notes, id);
    // The placeholder was deleted or has left the list during the waits. No final note is made,
    // and the audio goes through the same preserving step as after a cancel.
    if (!position) {
        QCoro::Task<void> preserving = preserveAndEndVideoImport(audio, thumbnail, id);
        co_await std::move(preserving);
        co_return;
    }
    const std::shared_ptr<Message> placeholder = notes.at(*position);

    MessageCreationParameters parameters;
    // The final note takes over the placeholder's id and times, so lookups by id, the cancel set
    // among them, go on working for it.
    parameters.id = id;
    parameters.text = StatusTexts::kTranscribing.text();
    parameters.timestamp = placeholder->timestamp();
    parameters.createdAt = placeholder->createdAt();
    parameters.audioFileURL = audio;
    parameters.sourceType = MessageSourceType::imported;
    parameters.originalFilename = run->name;
    parameters.originalVideoURL = run->url;
    // Describes the source by its name on disk and the figures from the earlier probe. Unknown
    // pixel sizes stay empty instead of becoming 0, so they cannot pass for measured values.
    parameters.originalVideoSourceIdentity = OriginalVideoSourceIdentity{
        QFileInfo(QFile::decodeName(fileSystemPathOf(run->localURL))).fileName(),
        run->probe.fileSize,
        run->probe.duration,
        run->probe.videoTrackCount,
        run->probe.audioTrackCount,
        run->probe.pixelWidth ? std::optional<qint64>(*run->probe.pixelWidth) : std::nullopt,
        run->probe.pixelHeight ? std::optional<qint64>(*run->probe.pixelHeight) : std::nullopt};
    parameters.videoThumbnailFilename = thumbnail;
    // Still running until the transcription has settled it.
    parameters.videoImportRecoveryState = VideoImportRecoveryState::active;
    parameters.title = placeholder->title();
    const std::shared_ptr<Message> finalNote =
        initFromAudioFile(parameters, m_services.clock, PlainPathBookmarks::shared());
    finalNote->setTitle(placeholder->title());
    // Set after the title, so that the placeholder's flag stands whatever setTitle does to it.
    finalNote->setTitleWasManuallyEdited(placeholder->titleWasManuallyEdited());

    notes[*position] = finalNote;
    m_state.setMessages(std::move(notes));
    m_state.refreshMessageIndexCaches();
    // Remembered before the save, so that a change to the audio reference made during the wait can
    // be noticed afterwards.
    const std::optional<QString> extractedReference = finalNote->audioFileURLString();
    QCoro::Task<bool> savingFinal = m_state.library().saveMessagesInBackground();
    const bool finalSaved = co_await std::move(savingFinal);
    if (!self)
        co_return;
    if (!finalSaved) {
        logLine(u"Video import paused because the extracted media index could not be saved"_s);
        // Taken back only while the list still shows the final note as this
        // import left it: a note moved to the Recycle Bin meanwhile keeps its
        // audio, which the move's own save may have written.
        QList<std::shared_ptr<Message>> restored = m_state.messages();
        // Searched anew by object, because the list may have been reordered or shortened while the
        // save ran; the old position is no longer valid.
        const qsizetype at = restored.indexOf(finalNote);
        if (at < 0 || finalNote->isDeleted() || finalNote->audioFileURLString() != extractedReference) {
            endVideoImport(id);
            co_return;
        }
        restored[at] = placeholder;
        m_state.setMessages(std::move(restored));
        m_state.refreshMessageIndexCaches();
        // Nothing of this extraction outlives the failed save; a retry
        // extracts again.
        if (const std::optional<QUrl> thumbnailFile = videoThumbnailURL(thumbnail, audio, std::nullopt))
            QFile::remove(thumbnailFile->toLocalFile());
        // Both files go only after the placeholder is back in the list, so the list does not show
        // a note whose audio has just been deleted.
        QFile::remove(audio.toLocalFile());
        QCoro::Task<void> marking = markVideoImportIncomplete(*placeholder, std::nullopt, true);
        co_await std::move(marking);
        if (!self)
            co_return;
        endVideoImport(id);
        co_return;
    }
    // From here on only the extracted audio is needed. The failure branch above works without the
    // video as well, since it merely restores the note and deletes the extracted files.
    run->access.release();
    removeVideoExtractionOperation(id);

    const QString audioPath = audio.toLocalFile();
    const QFileInfo audioInfo(audioPath);
    // The file may have gone while the list was being saved. The note is then marked incomplete
    // instead of being sent to a transcription that has nothing to read.
    if (!audioInfo.exists()) {
        logLine(u"ERROR: Audio file doesn't exist at path: "_s + redactedPath(audioPath));
        if (const std::shared_ptr<Message> live = liveMessageWithID(m_state.messages(), id)) {
            QCoro::Task<void> marking = markVideoImportIncomplete(*live, std::nullopt, true);
            co_await std::move(marking);
            if (!self)
                co_return;
        }
        endVideoImport(id);
        co_return;
    }
    logLine(u"About to transcribe audio file: "_s + audioInfo.fileName() + u", size: "_s +
            QString::number(audioInfo.size()) + u" bytes"_s);

    QCoro::Task<> pausing = sleepOnTimer(m_services.timers, kTranscriptionStartPause);
    co_await std::move(pausing);
    if (!self)
        co_return;
    // A note deleted during the pause is left unmarked; only the bookkeeping of the import is
    // closed.
    if (!m_state.isMessageLive(id)) {
        endVideoImport(id);
        co_return;
    }
    // Last check for a cancel before the transcription. The final note is already saved with its
    // audio, so marking it incomplete is enough and nothing has to be preserved again.
    if (cancelledVideoImportIDs.contains(id)) {
        if (const std::shared_ptr<Message> live = liveMessageWithID(m_state.messages(), id)) {
            QCoro::Task<void> marking = markVideoImportIncomplete(
                *live, VideoUtils::videoErrorDescription(VideoUtils::VideoError::Kind::cancelled), true);
            co_await std::move(marking);
            if (!self)
                co_return;
        }
        endVideoImport(id);
        co_return;
    }

    // An imported note asks the gate for a file transcription, which waits
    // up to 300 s for the lease.
    std::exception_ptr transcriptionError;
    try {
        QCoro::Task<void> transcribing = m_state.dispatch().transcribeMessage(finalNote, std::nullopt, audio, false);
        co_await std::move(transcribing);
    } catch (...) {
        // Kept only for the log. The steps below run after a failure too, so the import is ended
        // either way.
        transcriptionError = std::current_exception();
    }
    if (!self)
        co_return;
    if (transcriptionError)
        logLine(u"Transcription failed: "_s + printedForm(transcriptionError));
    // Prefers the note now in the list. If it is gone, the final note still held here stands in,
    // so the call has a valid object to work on.
    const std::shared_ptr<Message> settled = liveMessageWithID(m_state.messages(), id);
    QCoro::Task<void> committing = commitNoSpeechResult(settled ? *settled : *finalNote);
    co_await std::move(committing);
    if (!self)
        co_return;
    endVideoImport(id);
}
