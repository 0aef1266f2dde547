/*
 * Classifies a note's video import by its recovery state, resets its texts, and forwards access to
 * the original video to the note's OriginalVideoAccess. Starting access also passes a callback
 * that carries a refreshed bookmark back into the note through its event loop. A note without an
 * access object yields no URL, and stopping does nothing.
 */
#include "library/record/MessageVideo.h"

#include "library/record/Message.h"
#include "library/video/OriginalVideoAccess.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

namespace {

// A note with no recovery state matches nothing, so every question built on this answers false for
// it.
bool stateIs(const Message& note, std::initializer_list<VideoImportRecoveryState> states) {
    const std::optional<VideoImportRecoveryState>& state = note.videoImportRecoveryState();
    if (!state)
        return false;
    for (VideoImportRecoveryState candidate : states) {
        if (*state == candidate)
            return true;
    }
    return false;
}

} // namespace

bool isVideoSource(const Message& note) {
    return note.originalVideoURLString().has_value() || note.originalVideoBookmarkData().has_value();
}

bool isVideoImportActive(const Message& note) {
    return stateIs(note, {VideoImportRecoveryState::active});
}

bool hasVideoImportProblem(const Message& note) {
    return stateIs(note, {VideoImportRecoveryState::retryAvailable, VideoImportRecoveryState::sourceUnavailable,
                          VideoImportRecoveryState::failed});
}

bool canRetryVideoImport(const Message& note) {
    return stateIs(note, {VideoImportRecoveryState::retryAvailable});
}

bool isVideoImportUnrecoverable(const Message& note) {
    // Together with retryAvailable these make up the states of hasVideoImportProblem; a new
    // problem state has to be placed in both functions.
    return stateIs(note, {VideoImportRecoveryState::sourceUnavailable, VideoImportRecoveryState::failed});
}

void replaceVideoNoteTexts(Message& note, const QString& text) {
    note.setText(text);
    note.setRawText(text);
    // Any of these optional texts left set would keep words of the earlier transcript beside the
    // new text.
    note.setTranslatedText(std::nullopt);
    note.setTimestampedText(std::nullopt);
    note.setRawTimestampedText(std::nullopt);
    note.setEditedText(std::nullopt);
    note.setHasSubtitleEditorEdits(false);
}

std::optional<QUrl> startAccessingOriginalVideo(Message& note, std::function<void()> onBookmarkRefreshed) {
    OriginalVideoAccess* access = note.originalVideoAccess();
    if (!access)
        return std::nullopt;
    // Becomes null when the note is destroyed, so the callback does not keep a plain pointer to
    // it.
    QPointer<Message> target(&note);
    // The refreshed bookmark reaches the note on its own thread, never from
    // the thread that opened the access.
    const auto refreshed = [target, onBookmarkRefreshed](const QByteArray& data, const QUrl& url) {
        if (!target)
            return;
        // Queued even when the callback already runs on the note's thread, so the setters wait for
        // the event loop and do not run inside the callback.
        QMetaObject::invokeMethod(
            target.data(),
            [target, data, url, onBookmarkRefreshed] {
                if (!target)
                    return;
                target->setOriginalVideoBookmarkData(data);
                target->setOriginalVideoURLString(url.toString(QUrl::FullyEncoded));
                if (std::optional<OriginalVideoSourceIdentity> identity = target->originalVideoSourceIdentity()) {
                    identity->filename = QFileInfo(url.toLocalFile()).fileName();
                    target->setOriginalVideoSourceIdentity(identity);
                }
                // Runs after the setters, so a save scheduled here sees the new references.
                if (onBookmarkRefreshed)
                    onBookmarkRefreshed();
            },
            Qt::QueuedConnection);
    };
    return access->start(refreshed);
}

void stopAccessingOriginalVideo(Message& note, const QUrl& url) {
    if (OriginalVideoAccess* access = note.originalVideoAccess())
        access->stop(url);
}

void forceStopAccessingOriginalVideo(Message& note) {
    if (OriginalVideoAccess* access = note.originalVideoAccess())
        access->forceStop();
}

std::optional<QUrl> originalVideoURL(const Message& note) {
    // Without an access object there is no fallback to the stored URL text, unlike
    // NoteMediaReferences::standard.
    if (const OriginalVideoAccess* access = note.originalVideoAccess())
        return access->originalVideoURL();
    return std::nullopt;
}
