/*
 * Points a note at a video file the user picks and reads a video's duration and shape for the
 * page. A relink runs in stages: inspect the file on the thread pool, judge it against the note,
 * change the reference, save the library, then open the video through the saved reference and load
 * the player. Nothing on the note's video reference changes before the judgement, and failures
 * after that put the old reference back. The object may be destroyed while a stage is awaited, so
 * relinkVideo and loadVideoMetadata test a QPointer to it before touching members again.
 */
#include "ui/video/VideoRelink.h"

#include "core/Error.h"
#include "core/FileDescriptors.h"
#include "core/FileOps.h"
#include "core/FileURLBytes.h"
#include "core/Log.h"
#include "core/OneShotResult.h"
#include "core/ThreadPoolTask.h"
#include "import/VideoError.h"
#include "import/VideoProbe.h"
#include "import/VideoUtils.h"
#include "library/record/Message.h"
#include "library/record/MessageOriginalVideoReferenceSnapshot.h"
#include "library/record/MessageVideo.h"
#include "platform/bookmarks/SecurityScopedBookmarks.h"
#include "platform/dialogs/DialogService.h"
#include "platform/media/VideoMedia.h"
#include "state/VirevidState.h"
#include "state/library/FirstNoteWithID.h"
#include "state/library/LibraryState.h"
#include "ui/video/VideoRelinkTexts.h"

#include <QPointer>

#include <cmath>
#include <stop_token>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double kStaleBookmarkSaveDelay = 0.1;

// Opens the chosen name without waiting on a writer and keeps only a regular
// file; the media libraries would block forever on a FIFO and never reach
// the end of a device.
void requireRegularFile(FileOps& files, const QUrl& video) {
    const QByteArray path = fileSystemPathOf(video);
    const InspectedFile inspected = openForInspection(files, path);
    const bool regular = inspected.isRegularFile();
    // Closed before the throw below, so a rejected file leaves no descriptor open.
    if (inspected.fd >= 0)
        files.close(inspected.fd);
    if (path.isEmpty() || !regular)
        throw VideoUtils::VideoError(VideoUtils::VideoError::Kind::fileNotFound);
}

// Blocks while it opens and probes the file, so readVideoMetadata runs it on the thread pool.
VideoMetadata readMetadataBlocking(VideoMedia& media, FileOps& files, const QUrl& video) {
    requireRegularFile(files, video);
    VideoStreamFacts facts;
    try {
        // A default stop_token can never signal a stop, so the probe runs to its own end even if
        // the page goes away.
        facts = media.probe(fileSystemPathOf(video), std::stop_token());
    } catch (...) {
        throw VideoUtils::mapMediaError(std::current_exception(), video);
    }
    // Turns away NaN and infinity as well as zero and negative durations, so the page's clock gets
    // a finite positive number.
    if (!std::isfinite(facts.duration) || !(facts.duration > 0))
        throw VideoUtils::VideoError(VideoUtils::VideoError::Kind::invalidDuration);
    return {facts.duration, displayAspectRatio(facts)};
}

} // namespace

QCoro::Task<VideoMetadata> readVideoMetadata(VideoMedia& media, FileOps& files, QUrl video) {
    // The URL is copied into the job, but media and files are only referred to: both must outlive
    // the work, even when the page that asked for it does not.
    auto job = [&media, &files, video] { return readMetadataBlocking(media, files, video); };
    co_return co_await runOnThreadPool(std::move(job));
}

QCoro::Task<VideoUtils::VideoProbe> inspectRelinkCandidate(VideoMedia& media, FileOps& files, QUrl video) {
    auto check = [&files, video] { requireRegularFile(files, video); };
    co_await runOnThreadPool(std::move(check));
    co_return co_await VideoUtils::validateVideo(media, video);
}

VideoRelink::VideoRelink(Services services, std::shared_ptr<Message> note, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_note(std::move(note)) {}

void VideoRelink::locateVideo() {
    if (m_state.isRelinkingVideo)
        return;
    FilePanelSpec panel;
    panel.title = VideoRelinkTexts::kPanelTitle.text();
    panel.message = VideoRelinkTexts::kPanelMessage.text();
    panel.fileNamePatterns = VideoUtils::videoFileNamePatterns();
    panel.multipleSelection = false;
    QPointer<VideoRelink> self(this);
    // The open panel does not set isRelinkingVideo, so relinkVideo tests the flag again for
    // itself. An empty list means there is nothing to relink.
    m_services.dialogs.chooseFiles(panel, [self](QList<QUrl> files) {
        if (!self || files.isEmpty())
            return;
        // The returned task is dropped on purpose of running alone: a QCoro task starts at once
        // and carries on without its handle.
        self->relinkVideo(files.constFirst());
    });
}

QCoro::Task<> VideoRelink::relinkVideo(QUrl chosen) {
    if (m_state.isRelinkingVideo)
        co_return;
    QPointer<VideoRelink> self(this);
    m_state.isRelinkingVideo = true;
    Q_EMIT pageStateChanged();
    // Taken as a local reference because finish may need it after this object, and m_services with
    // it, is gone.
    SecurityScopedBookmarks& bookmarks = m_services.bookmarks;
    const bool accessing = bookmarks.startAccessing(chosen);
    // Every way out from here on goes through finish, once. It gives back the file access only if
    // it was granted, and touches m_state only while the object lives; a path that skipped it
    // would leave the page marked as relinking for good.
    const auto finish = [&] {
        if (accessing)
            bookmarks.stopAccessing(chosen);
        if (!self)
            return;
        m_state.isRelinkingVideo = false;
        Q_EMIT pageStateChanged();
    };

    VideoUtils::VideoProbe probe;
    try {
        probe = co_await inspectRelinkCandidate(m_services.media, m_services.files, chosen);
    } catch (...) {
        const QString description = errorUserDescription(std::current_exception(), {});
        if (self) {
            reopenAfterFailure();
            showError(description);
        }
        finish();
        co_return;
    }
    if (!self) {
        finish();
        co_return;
    }

    const OriginalVideoSourceIdentity candidate = relinkCandidateIdentity(chosen, probe);
    const bool goAhead = co_await verifyRelinkCandidate(candidate);
    // A refusal has already shown its error or was the user's own answer, and nothing has changed
    // yet, so there is nothing to roll back.
    if (!self || !goAhead) {
        finish();
        co_return;
    }

    // The page's note, and the app-wide list's object of it when that is
    // another one: both must end alike.
    QList<std::pair<std::shared_ptr<Message>, MessageOriginalVideoReferenceSnapshot>> targets{
        {m_note, MessageOriginalVideoReferenceSnapshot::take(*m_note)}};
    if (const std::shared_ptr<Message> listed = firstNoteWithID(m_services.state.messages(), m_note->id());
        listed && listed != m_note)
        targets.append({listed, MessageOriginalVideoReferenceSnapshot::take(*listed)});
    // Restores without comparing, which is right only while the coroutine has not been suspended
    // since the snapshots were taken. After the save, rollBackOwn takes its place.
    const auto rollBack = [&targets] {
        for (const auto& [target, snapshot] : targets)
            snapshot.restore(*target);
    };
    const auto failAfterChange = [&](const QString& description) {
        rollBack();
        reopenAfterFailure();
        showError(description);
        finish();
    };

    if (m_services.player.unload)
        m_services.player.unload();
    // Besides forgetting the old video, this lets reopenAfterFailure work: it does nothing while a
    // URL is set. Failures before this point therefore leave the player as it was, later ones
    // reopen the note's video.
    m_state.accessedVideoURL.reset();

    const QString urlString = relinkedVideoURLString(chosen);
    // What each object holds once relinked: a failed save takes back only
    // an object that still holds it.
    QList<MessageOriginalVideoReferenceSnapshot> relinked;
    for (const auto& [target, snapshot] : targets) {
        QString reason;
        // With two targets the second bookmark can fail after the first target has changed;
        // failAfterChange then restores both.
        const std::optional<QByteArray> bookmark = bookmarks.create(chosen, &reason);
        if (!bookmark) {
            failAfterChange(reason);
            co_return;
        }
        // Called while the target still holds its old reference; after the setters below it would
        // name the new video.
        forceStopAccessingOriginalVideo(*target);
        target->setOriginalVideoURLString(urlString);
        target->setOriginalVideoBookmarkData(*bookmark);
        target->setOriginalVideoSourceIdentity(candidate);
        // Taken after all three setters and appended in the order of targets, since rollBackOwn
        // pairs the two lists by index.
        relinked.append(MessageOriginalVideoReferenceSnapshot::take(*target));
    }
    const auto rollBackOwn = [&targets, &relinked] {
        for (qsizetype index = 0; index < targets.size(); ++index) {
            const auto& [target, snapshot] = targets.at(index);
            // If something else changed an object's video reference during the save, its snapshot
            // no longer matches and that newer reference is kept.
            if (MessageOriginalVideoReferenceSnapshot::take(*target) == relinked.at(index))
                snapshot.restore(*target);
        }
    };

    // The page may go while the index is written; the state it wrote to
    // stays reachable through this.
    QPointer<VirevidState> state(&m_services.state);
    // Belongs to the state, so after the save it is used again only once `state` has been tested.
    LibraryState& library = m_services.state.library();
    QCoro::Task<bool> saving = library.saveMessagesInBackground();
    const bool saved = co_await std::move(saving);
    if (!saved) {
        // A state gone meanwhile wrote the notes as they are at its quit.
        if (state)
            rollBackOwn();
        if (self) {
            reopenAfterFailure();
            showError(VideoRelinkTexts::kSaveFailed.text());
        }
        finish();
        co_return;
    }
    // The save succeeded, so the new reference stays; there is just no page left to show it.
    if (!self || !state) {
        finish();
        co_return;
    }

    // Goes through the note's stored reference, not through `chosen`, so a reference that was
    // saved but cannot be opened is caught here and taken back.
    const std::optional<QUrl> reopened = startAccessingNoteVideo();
    if (!reopened) {
        rollBackOwn();
        // Nothing acts on this save's outcome: the old reference is back in
        // memory either way, and the next save writes it.
        QCoro::Task<bool> savingBack = library.saveMessagesInBackground();
        co_await std::move(savingBack);
        if (self) {
            reopenAfterFailure();
            showError(VideoRelinkTexts::kReopenFailed.text());
        }
        finish();
        co_return;
    }

    m_state.accessedVideoURL = *reopened;
    // The inspected duration serves until loadVideoMetadata delivers its own, and remains if that
    // load fails.
    m_state.videoDuration = candidate.duration;
    if (m_services.player.load)
        m_services.player.load(*reopened);
    if (m_services.player.seek)
        m_services.player.seek(0);
    if (m_services.player.clearActiveSegment)
        m_services.player.clearActiveSegment();
    // Ends the relink before the metadata load, so a slow or failed read does not keep the page
    // marked as relinking. The signal it emits could lead to this object's deletion, hence the
    // test that follows.
    finish();
    if (self)
        co_await loadVideoMetadata(*reopened);
}

QCoro::Task<bool> VideoRelink::verifyRelinkCandidate(OriginalVideoSourceIdentity candidate) {
    QPointer<VideoRelink> self(this);
    if (!m_note->cachedAudioDuration() && m_services.fetchAudioMetadata) {
        // The fetch takes the note by reference, so this copy keeps the note alive if the page
        // goes meanwhile.
        std::shared_ptr<Message> note = m_note;
        co_await m_services.fetchAudioMetadata(*note);
        if (!self)
            co_return false;
    }
    // Judged after the fetch, as a freshly stored audio duration may be the only thing to compare
    // with. A mismatch is final; the two confirm verdicts leave the decision to the user.
    switch (judgeRelinkCandidate(*m_note, candidate)) {
    case RelinkCandidateVerdict::link:
        co_return true;
    case RelinkCandidateVerdict::identityMismatch:
        showError(VideoRelinkTexts::kIdentityMismatch.text());
        co_return false;
    case RelinkCandidateVerdict::confirmChanged:
        co_return co_await confirm(VideoRelinkTexts::kConfirmTitle, VideoRelinkTexts::kConfirmMessage,
                                   candidate.filename);
    case RelinkCandidateVerdict::confirmUnverified:
        co_return co_await confirm(VideoRelinkTexts::kUnverifiedTitle, VideoRelinkTexts::kUnverifiedMessage,
                                   candidate.filename);
    }
    co_return false;
}

QCoro::Task<bool> VideoRelink::confirm(const LocalizedText& title, const LocalizedText& message, QString fileName) {
    AlertSpec alert;
    alert.title = title.text();
    alert.message = message.text().replace(u"%@"_s, fileName);
    alert.buttons = {VideoRelinkTexts::kConfirmAction.text(), VideoRelinkTexts::kCancel.text()};
    alert.style = AlertSpec::Style::warning;
    // Shared with the dialog's callback, so the result exists for as long as either side needs it.
    const auto answer = std::make_shared<OneShotResult<int>>();
    m_services.dialogs.showAlert(alert, [answer](int button) { answer->resolve(button); });
    // The wait gets an object of this coroutine instead of `this`, and no member is read
    // afterwards, so it can resume without the page; relinkVideo then tests its own pointer.
    QObject anchor;
    const int button = co_await answer->wait(anchor);
    // Button 0 is the confirm action, first in the list above; any other number counts as no.
    co_return button == 0;
}

QCoro::Task<> VideoRelink::loadVideoMetadata(QUrl video) {
    QPointer<VideoRelink> self(this);
    try {
        const VideoMetadata metadata = co_await readVideoMetadata(m_services.media, m_services.files, video);
        if (self)
            applyVideoMetadata(metadata);
    } catch (...) {
        // The detailed description goes to the log only; the user sees a fixed text.
        const QString description = errorUserDescription(std::current_exception(), u"unknown error"_s);
        if (!self)
            co_return;
        logLine(u"Failed to load video metadata: "_s + description);
        showError(VideoRelinkTexts::kMetadataFailed.text());
    }
}

void VideoRelink::applyVideoMetadata(const VideoMetadata& metadata) {
    m_state.videoDuration = metadata.duration;
    m_state.videoAspectRatio = metadata.aspectRatio;
    if (m_services.onDurationLoaded)
        m_services.onDurationLoaded(metadata.duration);
    logLine(videoMetadataLogLine(metadata));
    Q_EMIT pageStateChanged();
}

void VideoRelink::showError(const QString& message) {
    m_state.errorMessage = message;
    m_state.showingError = true;
    Q_EMIT pageStateChanged();
}

std::optional<QUrl> VideoRelink::startAccessingNoteVideo() {
    VirevidState* state = &m_services.state;
    // Captures the state rather than `this`, so the callback does not depend on the page.
    return startAccessingOriginalVideo(*m_note, [state] { state->library().scheduleCoalescedSave(kStaleBookmarkSaveDelay); });
}

void VideoRelink::reopenAfterFailure() {
    if (m_state.accessedVideoURL)
        return;
    if (const std::optional<QUrl> url = startAccessingNoteVideo()) {
        m_state.accessedVideoURL = *url;
        if (m_services.player.load)
            m_services.player.load(*url);
    }
}
