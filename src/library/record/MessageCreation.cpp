/*
 * Turns a parameter struct into a new, fully assigned note, and formats the creation time a note
 * shows. The build runs straight down one function: identity and times go to the constructor, then
 * the text, audio, video, transcript, title and chat fields go in through setters while the
 * library-wide change relay is kept quiet. Absent parameters either clear their field or take a
 * fallback from a sibling. The caller owns the result.
 */
#include "library/record/MessageCreation.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "core/Redaction.h"
#include "library/record/Message.h"
#include "library/record/MessageFieldChanges.h"
#include "library/status/TitleFromFilename.h"
#include "platform/bookmarks/SecurityScopedBookmarks.h"

#include <QDateTime>
#include <QLocale>

using namespace Qt::Literals::StringLiterals;

namespace {

// Keeps a local file URL as it is and rebuilds any other from its path alone, dropping scheme,
// host and query: a URL without a scheme whose path is /a/b.mov becomes a file URL for /a/b.mov.
QUrl asFileURL(const QUrl& url) {
    return url.isLocalFile() ? url : QUrl::fromLocalFile(url.path());
}

QString absoluteString(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

std::unique_ptr<Message> initFromAudioFile(const MessageCreationParameters& p, const Clock& clock,
                                           const SecurityScopedBookmarks& bookmarks) {
    const double createdAt = p.createdAt.value_or(clock.nowSeconds());
    auto note = std::make_unique<Message>(p.id, p.timestamp, createdAt, p.sourceType, p.originalFilename);
    // Covers the setters below until the function returns; a setter moved above this line would
    // signal a note that no list holds yet.
    const MessageFieldChanges::QuietWhileMade quiet(*note);
    note->setText(p.text);
    note->setIsCopied(p.isCopied);
    note->setIsDeleted(p.isDeleted);
    note->setDeletedAt(p.deletedAt);

    // Paths under the home folder never reach the log in the clear.
    if (!p.audioFileURL) {
        note->setAudioFileURLString(std::nullopt);
    } else if (p.audioFileURL->isLocalFile()) {
        note->setAudioFileURLString(absoluteString(*p.audioFileURL));
        logLine(u"Message initialized with file URL: "_s + redactedPath(p.audioFileURL->toLocalFile()));
    } else {
        const QUrl fileURL = asFileURL(*p.audioFileURL);
        note->setAudioFileURLString(absoluteString(fileURL));
        logLine(u"Message initialized with converted file URL: "_s + redactedPath(fileURL.toLocalFile()));
    }

    note->setAudioRemovalReason(std::nullopt);
    note->setAudioRetentionStartedAt(std::nullopt);

    if (!p.originalVideoURL) {
        note->setOriginalVideoURLString(std::nullopt);
        note->setOriginalVideoBookmarkData(std::nullopt);
    } else {
        const QUrl videoURL = asFileURL(*p.originalVideoURL);
        note->setOriginalVideoURLString(absoluteString(videoURL));
        QString error;
        // The URL string above is kept whether or not the bookmark can be made, so a failure costs
        // only the bookmark.
        if (const std::optional<QByteArray> bookmark = bookmarks.create(*p.originalVideoURL, &error)) {
            note->setOriginalVideoBookmarkData(bookmark);
            logLine(u"Created security-scoped bookmark for video in init: "_s + videoURL.fileName());
        } else {
            note->setOriginalVideoBookmarkData(std::nullopt);
            logLine(u"Failed to create security-scoped bookmark in init: "_s + error);
        }
    }

    note->setOriginalVideoSourceIdentity(p.originalVideoSourceIdentity);
    note->setVideoThumbnailFilename(p.videoThumbnailFilename);
    note->setVideoImportRecoveryState(p.videoImportRecoveryState);
    note->setVideoImportErrorMessage(p.videoImportErrorMessage);

    note->setTimestampedText(p.timestampedText);
    note->setCachedAudioDuration(std::nullopt);

    note->setRawText(p.rawText.value_or(p.text));
    note->setRawTimestampedText(p.rawTimestampedText ? p.rawTimestampedText : p.timestampedText);
    note->setEditedText(p.editedText);
    note->setTranscriptReplacementReceipt(std::nullopt);

    // A given title wins even when empty, since only its presence is tested. A recorded note with
    // a filename but no title stays untitled.
    if (p.title)
        note->setTitle(p.title);
    else if (p.sourceType == MessageSourceType::imported && p.originalFilename)
        note->setTitle(titleFromFilename(p.originalFilename));
    else
        note->setTitle(std::nullopt);

    note->setAiChatHistory(p.aiChatHistory);

    note->setAsrRouteReceipt(std::nullopt);
    note->setAudioImportTransaction(std::nullopt);
    note->setDiarizationRunReceipt(std::nullopt);
    note->setDiarizationLastAttemptReceipt(std::nullopt);
    return note;
}

QString noteTimestampText(double createdAt) {
    // The cast drops any fraction of a millisecond, which the minute pattern does not show.
    // createdAtFromTimestamp parses the same pattern, so both must change together.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(qint64(createdAt * 1000.0)).toLocalTime();
    return QLocale::c().toString(local, u"yyyy-MM-dd HH:mm"_s);
}
