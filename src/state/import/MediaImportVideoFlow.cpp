// One video file becomes a note: the placeholder is shown and saved before
// any file work, then the source is fetched, checked and measured. The
// second half (extraction, thumbnail, final note, transcription) is in
// MediaImportVideoExtraction.cpp.
#include "state/import/MediaImportState.h"

#include "state/import/AudioImportFlowSupport.h"
#include "state/import/MediaImportVideoRun.h"

#include "core/Clock.h"
#include "core/Error.h"
#include "core/LinuxFileOps.h"
#include "core/Log.h"
#include "core/FileDescriptors.h"
#include "core/PosixError.h"
#include "diagnostics/SupportBreadcrumbs.h"
#include "import/VideoError.h"
#include "import/VideoProbe.h"
#include "library/LibraryLifecycle.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/MessageCreation.h"
#include "library/status/StatusTexts.h"
#include "library/storage/media/MediaOwnership.h"
#include "platform/bookmarks/SecurityScopedBookmarks.h"
#include "platform/media/FfmpegAudioFileWriters.h"
#include "platform/media/FfmpegVideoMedia.h"
#include "state/VirevidState.h"
#include "state/VirevidStateMessageCommit.h"
#include "state/VirevidStateServices.h"
#include "state/import/MediaImportSharedOperations.h"
#include "state/import/MediaImportTexts.h"
#include "state/library/LibraryState.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A source that is no regular file (a FIFO would hang the probe, a device
// such as /dev/zero never ends) is refused before any media work opens it.
class NotARegularVideoFile final : public Error {
public:
    NotARegularVideoFile()
        : Error(u"video_not_regular_file"_s, u"This item is not a regular file and cannot be imported as a video."_s,
                u"video source is not a regular file"_s) {}
    QString errorDomain() const override { return u"VideoImport"_s; }
};

// The file's attributes, read through a descriptor opened without waiting
// for a writer (a FIFO). Throws PosixError when it cannot be opened or read,
// NotARegularVideoFile for anything but a regular file.
struct stat regularFileAttributes(const QByteArray& path) {
    FileOps& files = LinuxFileOps::shared();
    InspectedFile file = openForInspection(files, path);
    if (file.error != 0)
        throw PosixError(file.error, QString::fromLatin1(file.failedCall), QFile::decodeName(path));
    files.close(file.fd);
    if (!file.isRegularFile())
        throw NotARegularVideoFile();
    return file.attributes;
}

// The file's last path component as the user reads it.
QString lastPathComponent(const QUrl& url) {
    const QByteArray path = fileSystemPathOf(url);
    if (path.isEmpty())
        return url.fileName();
    return QFileInfo(QFile::decodeName(path)).fileName();
}

// The file name without its last extension; a name that is only an
// extension (".mp4") stays as it is.
QString nameWithoutExtension(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot <= 0)
        return fileName;
    return fileName.left(dot);
}

// A decimal number as a log reads it: "2.0", "12.345".
QString decimalText(double value) {
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u"inf"_s) && !text.contains(u"nan"_s))
        text += u".0"_s;
    return text;
}

QString trueOrFalse(bool value) {
    return value ? u"true"_s : u"false"_s;
}

// The position of the first note with the id that is not in the Recycle Bin.
std::optional<qsizetype> livePositionOf(const QList<std::shared_ptr<Message>>& notes, const QUuid& id) {
    for (qsizetype index = 0; index < notes.size(); ++index) {
        if (notes.at(index)->id() == id && !notes.at(index)->isDeleted())
            return index;
    }
    return std::nullopt;
}

} // namespace

// --- The working context ---------------------------------------------------------

VideoImportAccess::VideoImportAccess(QUrl url)
    : m_url(std::move(url)), m_started(PlainPathBookmarks::shared().startAccessing(m_url)) {}

VideoImportAccess::~VideoImportAccess() {
    release();
}

void VideoImportAccess::release() {
    if (!m_started)
        return;
    m_started = false;
    PlainPathBookmarks::shared().stopAccessing(m_url);
}

void MediaImportState::setVideoImportLayers(VideoMedia& media, AudioFileWriters& writers, FileOps& files) {
    m_videoMedia = &media;
    m_videoWriters = &writers;
    m_videoFiles = &files;
}

VideoImportLayers MediaImportState::videoImportLayers() {
    if (!m_videoMedia)
        m_videoMedia = &FfmpegVideoMedia::shared();
    if (!m_videoFiles)
        m_videoFiles = &LinuxFileOps::shared();
    if (!m_videoWriters) {
        static FfmpegAudioFileWriters writers(LinuxFileOps::shared());
        m_videoWriters = &writers;
    }
    return {*m_videoMedia, *m_videoWriters, *m_videoFiles};
}

// --- The ends of the first half ----------------------------------------------------

QCoro::Task<void> MediaImportState::failVideoImport(QUuid id, std::exception_ptr error) {
    logLine(u"Error during video import: "_s + errorUserDescription(error, errorLogValue(error)));
    QPointer<VirevidState> self(&m_state);
    if (const std::shared_ptr<Message> placeholder = liveMessageWithID(m_state.messages(), id)) {
        bool notRegular = false;
        visitError(error, [&](const std::exception& held) {
            notRegular = notRegular || dynamic_cast<const NotARegularVideoFile*>(&held) != nullptr;
        });
        // Something that is no file at all is no video a retry could read.
        QCoro::Task<void> marking =
            notRegular ? markVideoImportFailed(*placeholder, error) : recordVideoImportFailure(error, *placeholder);
        co_await std::move(marking);
        if (!self)
            co_return;
    }
    endVideoImport(id);
}

// --- One video file becomes a note -----------------------------------------------------

QCoro::Task<void> MediaImportState::importVideo(QUrl url, std::shared_ptr<Message> replacing,
                                                std::optional<QUuid> batchID) {
    // A retry or re-transcription of an existing note goes ahead while a
    // recording runs; a new file waits for the user.
    if (!replacing && rejectImportIfRecording(u"video import"_s))
        co_return;

    QPointer<VirevidState> self(&m_state);
    auto run = std::make_shared<VideoImportRun>(url);
    run->batchID = batchID;
    run->replacing = replacing;

    const double now = m_services.clock.nowSeconds();
    run->name = nameWithoutExtension(lastPathComponent(url));

    bool needsDownload = false;
    if (isICloudDrivePath(url)) {
        const std::optional<UbiquitousDownloadingStatus> status = ubiquitousDownloadingStatus(url);
        needsDownload = !status || *status != UbiquitousDownloadingStatus::current;
    }
    run->madeWithDownloadText = needsDownload;
    const QString placeholderText =
        needsDownload ? StatusTexts::kDownloadingFromCloud.text() : StatusTexts::kExtractingAudio.text();

    MessageCreationParameters parameters;
    parameters.id = replacing ? replacing->id() : QUuid::createUuid();
    parameters.text = placeholderText;
    parameters.rawText = placeholderText;
    parameters.timestamp = replacing ? replacing->timestamp() : noteTimestampText(now);
    parameters.createdAt = replacing ? replacing->createdAt() : now;
    parameters.sourceType = MessageSourceType::imported;
    parameters.originalFilename = run->name;
    parameters.originalVideoURL = url;
    parameters.videoImportRecoveryState = VideoImportRecoveryState::active;
    std::shared_ptr<Message> placeholder = initFromAudioFile(parameters, m_services.clock, PlainPathBookmarks::shared());
    // The name has lost its extension already: a second suffix ("Interview
    // 2024.05") belongs to the title. A title the user typed survives a retry.
    if (replacing && replacing->titleWasManuallyEdited()) {
        placeholder->setTitle(replacing->title());
        placeholder->setTitleWasManuallyEdited(true);
    } else {
        const QString title = run->name.trimmed();
        placeholder->setTitle(title.isEmpty() ? std::nullopt : std::optional<QString>(title));
    }
    run->placeholder = placeholder;
    const QUuid id = placeholder->id();
    run->id = id;

    // The same note's import already runs: that one goes on alone.
    if (m_state.activeVideoImportIDs().contains(id))
        co_return;

    QList<std::shared_ptr<Message>> notes = m_state.messages();
    if (replacing) {
        const std::optional<qsizetype> found = livePositionOf(notes, id);
        if (!found)
            co_return;
        notes[*found] = placeholder;
    } else {
        notes.append(placeholder);
    }
    m_state.setMessages(std::move(notes));
    m_state.refreshMessageIndexCaches();

    // Running from here, so a second import of the same note made while the
    // placeholder's save is awaited leaves this one alone, and a cancel
    // meanwhile reaches it.
    beginVideoImport(id);
    QCoro::Task<bool> savingPlaceholder = m_state.library().saveMessagesInBackground();
    const bool placeholderSaved = co_await std::move(savingPlaceholder);
    if (!self)
        co_return;
    if (!placeholderSaved) {
        logLine(u"[Import] rejected reason=persist_failed entry=video — messages.json could not be saved; "_s +
                (replacing ? u"retry row restored"_s : u"placeholder removed"_s));
        SupportBreadcrumbs::recordImportPersistFailure(m_services.settings, currentLibraryStatusSummary(),
                                   m_services.clock.nowSeconds());
        // Only the placeholder this import listed is taken back, while it is
        // still as listed: the list moved on while the save was awaited, and
        // a placeholder moved to the Recycle Bin meanwhile stays there.
        QList<std::shared_ptr<Message>> restored = m_state.messages();
        const qsizetype at = placeholder->isDeleted() ? -1 : restored.indexOf(placeholder);
        endVideoImport(id);
        if (at >= 0) {
            if (replacing)
                restored[at] = replacing;
            else
                restored.removeAt(at);
            m_state.setMessages(std::move(restored));
            m_state.refreshMessageIndexCaches();
        }
        notifyVideoImportPersistFailure(batchID);
        if (replacing && at >= 0) {
            QCoro::Task<void> marking = markVideoImportIncomplete(*replacing, std::nullopt, true);
            co_await std::move(marking);
        }
        co_return;
    }

    // The replaced note's media goes only once its placeholder is on disk:
    // a failed save above leaves the old note whole.
    if (replacing) {
        const std::optional<QUrl> oldAudio = audioFileURL(*replacing);
        if (const std::optional<QUrl> thumbnail =
                videoThumbnailURL(replacing->videoThumbnailFilename(), oldAudio,
                                  m_services.library.storageDirectory(MessageSourceType::imported)))
            QFile::remove(thumbnail->toLocalFile());
        if (oldAudio && AudioImportFlowSupport::isOwnedImportedAudio(oldAudio->toLocalFile(), m_services.library,
                                                                     LinuxFileOps::shared()))
            QFile::remove(oldAudio->toLocalFile());
    }

    // The placeholder left the list, or went to the Recycle Bin, while its
    // save was awaited: no file work for a note nobody shows.
    if (liveMessageWithID(m_state.messages(), id) != placeholder) {
        endVideoImport(id);
        co_return;
    }

    if (isICloudDrivePath(url)) {
        std::exception_ptr downloadError;
        try {
            QCoro::Task<QByteArray> downloading = downloadICloudFileIfNeeded(fileSystemPathOf(url), {});
            const QByteArray local = co_await std::move(downloading);
            run->localURL = fileURLFromFileSystemPath(local);
        } catch (...) {
            downloadError = std::current_exception();
        }
        if (!self)
            co_return;
        if (downloadError) {
            logLine(u"Error during video import: "_s +
                    errorUserDescription(downloadError, errorLogValue(downloadError)));
            if (const std::shared_ptr<Message> live = liveMessageWithID(m_state.messages(), id)) {
                QCoro::Task<void> marking = markVideoImportIncomplete(*live, kImportCloudDownloadFailed.text(), true);
                co_await std::move(marking);
                if (!self)
                    co_return;
            }
            endVideoImport(id);
            co_return;
        }
        if (run->madeWithDownloadText) {
            if (const std::shared_ptr<Message> live = liveMessageWithID(m_state.messages(), id)) {
                live->setText(StatusTexts::kExtractingAudio.text());
                // The text alone: the import goes on whatever the save says.
                QCoro::Task<bool> saving = m_state.library().saveMessagesInBackground();
                co_await std::move(saving);
                if (!self)
                    co_return;
            }
        }
    }

    // What the file is and how big, read through a descriptor that never
    // waits: only a regular file goes on to the media libraries.
    std::exception_ptr validationError;
    try {
        const struct stat attributes = regularFileAttributes(fileSystemPathOf(run->localURL));
        const qint64 megabytes = qint64(attributes.st_size) / 1'048'576;
        logLine(u"Importing video file: "_s + lastPathComponent(run->localURL) + u", size: "_s +
                QString::number(megabytes) + u" MB"_s);
    } catch (...) {
        validationError = std::current_exception();
    }
    if (validationError) {
        QCoro::Task<void> failing = failVideoImport(id, validationError);
        co_await std::move(failing);
        co_return;
    }

    try {
        QCoro::Task<VideoUtils::VideoProbe> validating =
            VideoUtils::validateVideo(videoImportLayers().media, run->localURL);
        run->probe = co_await std::move(validating);
    } catch (...) {
        validationError = std::current_exception();
    }
    if (!self)
        co_return;
    if (validationError) {
        QCoro::Task<void> failing = failVideoImport(id, validationError);
        co_await std::move(failing);
        co_return;
    }
    logLine(u"Validated video: duration="_s + decimalText(run->probe.duration) + u"s, video="_s +
            trueOrFalse(run->probe.hasVideoTrack) + u", audio="_s + trueOrFalse(run->probe.hasAudioTrack));

    if (cancelledVideoImportIDs.contains(id)) {
        QCoro::Task<void> failing =
            failVideoImport(id, std::make_exception_ptr(VideoUtils::VideoError(VideoUtils::VideoError::Kind::cancelled)));
        co_await std::move(failing);
        co_return;
    }

    QCoro::Task<void> rest = extractAndTranscribeVideo(std::move(run));
    co_await std::move(rest);
}
