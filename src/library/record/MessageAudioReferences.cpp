/*
 * Turns the media reference stored in a note into a usable URL, and writes new references back.
 * Reading goes through resolveStoredMediaURL, which parses the text, tests the file through the
 * shared existence cache and, if it is missing, tries two other locations. The thumbnail and
 * meeting lookups build on audioFileURL, so they search beside the repaired location rather than
 * the stored one. setAudioFileURL is the writing side and empties that cache, since the lookups
 * here would otherwise go on using remembered answers. Overloads without locations use the current
 * user's home.
 */
#include "library/record/MessageAudioReferences.h"

#include "core/Clock.h"
#include "diagnostics/PersistenceBenchmark.h"
#include "library/record/LibraryFolders.h"
#include "library/record/AudioMetadataFetch.h"
#include "library/record/Message.h"
#include "library/status/FileExistenceCache.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kFileScheme = u"file://";

// Strict parsing rejects raw spaces and stray percent signs, so "/a/x.m4a" parses as a scheme-less
// URL while "/a/My File.m4a" gives nullopt and is left to the caller to treat as a plain path.
std::optional<QUrl> parsedURL(const QString& text) {
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString urlPath(const QUrl& url) {
    return url.path(QUrl::FullyDecoded);
}

QString parentFolder(const QString& path) {
    return QFileInfo(path).path();
}

} // namespace

LegacyMediaLocations LegacyMediaLocations::current() {
    return forHome(QDir::homePath());
}

LegacyMediaLocations LegacyMediaLocations::forHome(const QString& homePath) {
    return {homePath, homePath + u"/Library/Containers/com.corvalune.Quietledger/Data"_s};
}

QUrl resolveStoredMediaURL(const QString& stored, const LegacyMediaLocations& locations) {
    QUrl url;
    if (stored.startsWith(kFileScheme)) {
        const std::optional<QUrl> parsed = parsedURL(stored);
        url = parsed ? *parsed : QUrl::fromLocalFile(QString(stored).remove(kFileScheme.toString()));
    } else {
        const std::optional<QUrl> parsed = parsedURL(stored);
        url = parsed ? *parsed : QUrl::fromLocalFile(stored);
    }

    const QString path = urlPath(url);
    // An existing file wins over both fallbacks, so a working reference is never redirected.
    if (cachedFileExists(path))
        return url;

    const QString documentsPrefix = locations.homePath + u"/Documents/"_s;
    // With an empty home the prefix would shrink to "/Documents/" and match unrelated paths, so no
    // repair is tried.
    if (locations.homePath.isEmpty() || !path.startsWith(documentsPrefix))
        return url;
    // With home "/Users/a", "/Users/a/Documents/Murmurscribe/Quick/x.m4a" leaves
    // "Murmurscribe/Quick/x.m4a". Both fallbacks are built from this remainder.
    const QString relative = path.sliced(documentsPrefix.size());

    const QString inContainer = locations.legacyContainerPath + u"/Documents/"_s + relative;
    if (cachedFileExists(inContainer))
        return QUrl::fromLocalFile(inContainer);

    // Meeting audio never lived outside the "Meetings" folder, so only the
    // per-source folders moved into "Audio".
    static const QString kMovedFolders[] = {u"Murmurscribe/Quick/"_s, u"Murmurscribe/Recorded/"_s,
                                            u"Murmurscribe/Imported/"_s};
    for (const QString& folder : kMovedFolders) {
        if (!relative.startsWith(folder))
            continue;
        // Continuing that example, the first 13 characters, "Murmurscribe/", are cut off and the
        // result is "/Users/a/Documents/Murmurscribe/Audio/Quick/x.m4a".
        const QString inAudioFolder =
            documentsPrefix + u"Murmurscribe/Audio/"_s + relative.sliced(QStringView(u"Murmurscribe/").size());
        if (cachedFileExists(inAudioFolder))
            return QUrl::fromLocalFile(inAudioFolder);
        // The folder prefixes exclude one another, so no later one could match.
        break;
    }
    return url;
}

QUrl resolveStoredMediaURL(const QString& stored) {
    return resolveStoredMediaURL(stored, LegacyMediaLocations::current());
}

// The cleaning works on the text alone: "/a/./b/../c.m4a" becomes "/a/c.m4a" whether or not the
// file exists, and symbolic links are not followed. Relative paths are first taken from the
// current working directory, so their result depends on it.
QUrl standardizedFileURL(const QUrl& url) {
    QString path = urlPath(url);
    if (QDir::isRelativePath(path))
        path = QDir::current().absoluteFilePath(path);
    return QUrl::fromLocalFile(QDir::cleanPath(path));
}

std::optional<QUrl> audioFileURL(const Message& message, const LegacyMediaLocations& locations) {
    const std::optional<QString>& stored = message.audioFileURLString();
    // Returning before the counter keeps notes without a reference out of the count.
    if (!stored)
        return std::nullopt;
    PersistenceBenchmark::shared().countAudioURLEvaluation();
    return resolveStoredMediaURL(*stored, locations);
}

std::optional<QUrl> audioFileURL(const Message& message) {
    return audioFileURL(message, LegacyMediaLocations::current());
}

void setAudioFileURL(Message& message, const std::optional<QUrl>& url, bool restartsRetention, const Clock& clock) {
    // Cancelled while the note still holds the task; the next step drops that handle.
    if (const std::shared_ptr<AudioMetadataFetch> running = message.audioMetadataFetchTask())
        running->cancel();
    message.setAudioMetadataFetchTask(nullptr);
    // Raised on every call, even when the reference is cleared or set to the same URL, so the
    // number differs from the one before the change.
    message.setAudioMetadataFetchGeneration(message.audioMetadataFetchGeneration() + 1);
    message.setFailedAudioMetadataURL(std::nullopt);
    message.setFailedAudioMetadataAt(std::nullopt);
    // A file that just appeared or vanished must be seen at once.
    clearFileExistsCache();

    // Clearing stops here: the removal reason and the retention start keep their values, so a
    // caller can record why the audio went.
    if (!url) {
        message.setAudioFileURLString(std::nullopt);
        return;
    }
    QUrl fileURL = *url;
    // A scheme-less URL, as resolveStoredMediaURL may return for older rows, is rebuilt as a file
    // URL before it is stored.
    if (!fileURL.isLocalFile()) {
        QString path = urlPath(fileURL);
        if (QDir::isRelativePath(path))
            path = QDir::current().absoluteFilePath(path);
        fileURL = QUrl::fromLocalFile(path);
    }
    message.setAudioFileURLString(fileURL.toString(QUrl::FullyEncoded));
    message.setAudioRemovalReason(std::nullopt);
    if (restartsRetention)
        message.setAudioRetentionStartedAt(clock.nowSeconds());
}

std::optional<QUrl> videoThumbnailURL(const std::optional<QString>& thumbnailName, const std::optional<QUrl>& audio,
                                      const std::optional<QString>& importedFolder) {
    if (!thumbnailName || thumbnailName->isEmpty())
        return std::nullopt;
    // A stored name must not reach outside the folder it is looked up in.
    if (thumbnailName->contains(u'/') || *thumbnailName == u"." || *thumbnailName == u"..")
        return std::nullopt;

    QString folder;
    // Audio takes precedence over the imported folder. The thumbnail's own existence is not
    // checked, so the returned URL may name a missing file.
    if (audio)
        folder = parentFolder(urlPath(*audio));
    else if (importedFolder)
        folder = *importedFolder;
    else
        return std::nullopt;
    return QUrl::fromLocalFile(QDir(folder).filePath(*thumbnailName));
}

std::optional<QUrl> videoThumbnailURL(const Message& message, const LibraryFolders& folders,
                                      const LegacyMediaLocations& locations) {
    const std::optional<QString>& name = message.videoThumbnailFilename();
    // Without a name the audio need not be resolved.
    if (!name || name->isEmpty())
        return std::nullopt;
    const std::optional<QUrl> audio = audioFileURL(message, locations);
    // The storage folder is looked up only when there is no audio, since the overload would ignore
    // it otherwise.
    return videoThumbnailURL(name, audio,
                             audio ? std::nullopt : folders.storageDirectory(MessageSourceType::imported));
}

std::optional<QUrl> videoThumbnailURL(const Message& message, const LibraryFolders& folders) {
    return videoThumbnailURL(message, folders, LegacyMediaLocations::current());
}

bool isAudioImportInterruptedOrFailed(const Message& message) {
    const std::optional<AudioImportTransactionReceipt>& receipt = message.audioImportTransaction();
    return receipt &&
           (receipt->stage == AudioImportStage::recoverableInterrupted || receipt->stage == AudioImportStage::failed);
}

bool hasRecoverableImportMedia(const Message& message) {
    // The first test also guarantees that a receipt is present, which makes the dereference after
    // it valid; keep this order.
    return isAudioImportInterruptedOrFailed(message) && message.audioImportTransaction()->ownedMedia.has_value();
}

// Returns the folder, not the manifest file itself: with audio "/m/1/x.m4a" and an existing
// "/m/1/manifest.json" the result is "/m/1". meetingCombinedAudioURL relies on this.
std::optional<QUrl> meetingManifestURL(const Message& message, const LegacyMediaLocations& locations) {
    if (message.sourceType() != MessageSourceType::meeting)
        return std::nullopt;
    const std::optional<QUrl> audio = audioFileURL(message, locations);
    if (!audio)
        return std::nullopt;
    const QString folder = parentFolder(urlPath(*audio));
    if (!cachedFileExists(QDir(folder).filePath(u"manifest.json"_s)))
        return std::nullopt;
    return QUrl::fromLocalFile(folder);
}

std::optional<QUrl> meetingManifestURL(const Message& message) {
    return meetingManifestURL(message, LegacyMediaLocations::current());
}

std::optional<QUrl> meetingCombinedAudioURL(const Message& message, const LegacyMediaLocations& locations) {
    const std::optional<QUrl> folder = meetingManifestURL(message, locations);
    if (!folder)
        return std::nullopt;
    // toLocalFile() is fine here because the folder URL was made by fromLocalFile and so has the
    // file scheme.
    const QString combined = QDir(folder->toLocalFile()).filePath(u"combined.m4a"_s);
    if (!cachedFileExists(combined))
        return std::nullopt;
    return QUrl::fromLocalFile(combined);
}

std::optional<QUrl> meetingCombinedAudioURL(const Message& message) {
    return meetingCombinedAudioURL(message, LegacyMediaLocations::current());
}
