/*
 * Maps each kind of note to its media folders in the library and checks whether a file belongs
 * there. Each lookup starts from baseDirectoryURL, so it follows the library folder as it is at
 * that moment. New media go to the first candidate folder, created on demand by audioDirectory,
 * while the ownership checks accept both candidates. The const lookups report an unavailable
 * library as none or an empty list; audioDirectory throws instead.
 */
#include "library/storage/TranscriptStorage.h"

#include "core/FileOps.h"
#include "library/storage/StorageError.h"
#include "library/storage/location/LibraryPaths.h"
#include "library/storage/media/MediaFileOperations.h"
#include "library/storage/media/MediaOwnership.h"
#include "library/storage/media/TranscriptStorageMediaState.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// LIBRARY/Audio/SUB, then the older LIBRARY/SUB.
QStringList mediaRootCandidates(const QString& library, const QString& subfolder) {
    // The order matters: audioDirectory takes the first entry as the place for new files, and
    // matching tries the roots in this order.
    return {library + u'/' + QStringView(TranscriptStorage::audioFolder).toString() + u'/' + subfolder,
            library + u'/' + subfolder};
}

} // namespace

QString TranscriptStorage::audioDirectory(MessageSourceType source) {
    const std::optional<QString> library = baseDirectoryURL();
    const QString subfolder = audioSubfolder(source);
    if (!library || subfolder.isEmpty())
        throw StorageError::directoryNotAvailable();
    const QString folder = QDir::cleanPath(mediaRootCandidates(*library, subfolder).constFirst());
    ensureDirectoryExists(folder);
    return folder;
}

void TranscriptStorage::ensureDirectoryExists(const QString& folder) {
    FileOps& ops = m_environment.fileOps;
    const QString target = QDir::cleanPath(folder);
    struct stat info {};
    // The usual case, a folder that is already there, ends after one stat.
    if (ops.stat(QFile::encodeName(target).constData(), &info) == 0)
        return;

    // The deepest part that exists, then every missing folder below it.
    QStringList missing;
    QString existing = target;
    while (existing != u"/" && !existing.isEmpty()) {
        // Any stat error counts as missing, not just ENOENT; if the folder truly cannot be
        // reached, the mkdir below supplies the errno that gets reported.
        if (ops.stat(QFile::encodeName(existing).constData(), &info) == 0)
            break;
        // Prepending puts parents before children: with only /d/lib present, /d/lib/Audio/x gives
        // /d/lib/Audio, then /d/lib/Audio/x, the order mkdir needs.
        missing.prepend(existing);
        const qsizetype slash = existing.lastIndexOf(u'/');
        existing = slash <= 0 ? u"/"_s : existing.left(slash);
    }
    for (const QString& path : std::as_const(missing)) {
        // EEXIST means the entry appeared after the walk, for example made by another thread, and
        // is no failure.
        if (ops.mkdir(QFile::encodeName(path).constData(), kLibraryFolderMode) == 0 || errno == EEXIST)
            continue;
        const StorageFailure failure = mediaFileFailure(u"mkdir"_s, path, errno, m_environment.homePath);
        // Runs before the throw, and with the folder that was asked for rather than the parent
        // whose creation failed.
        showDocumentsAccessExplanationIfNeeded(failure, folder);
        throw StorageError::writeError(failure);
    }
}

std::optional<QStringList> TranscriptStorage::ownedMediaRoots(MessageSourceType source) const {
    const QString subfolder = audioSubfolder(source);
    // None says that the flat folder rule does not apply to this source, whereas the empty list
    // below says that there is no library now. ownedMediaFile gives none for both.
    if (source == MessageSourceType::meeting || subfolder.isEmpty())
        return std::nullopt;
    const std::optional<QString> library = baseDirectoryURL();
    if (!library)
        return QStringList();
    QStringList roots;
    for (const QString& root : mediaRootCandidates(*library, subfolder)) {
        // A root that does not exist yet still resolves through its parent and stays in the list.
        // One that cannot be resolved is left out, so no file can match it.
        if (const std::optional<QString> resolved = resolvedMediaPath(root, m_environment.fileOps))
            roots.append(*resolved);
    }
    return roots;
}

// These roots hold session folders, not the audio files themselves, so they are kept apart from
// ownedMediaRoots, and callers must allow for the extra level.
QStringList TranscriptStorage::meetingMediaRoots() const {
    const std::optional<QString> library = baseDirectoryURL();
    const QString subfolder = audioSubfolder(MessageSourceType::meeting);
    if (!library || subfolder.isEmpty())
        return {};
    QStringList roots;
    for (const QString& root : mediaRootCandidates(*library, subfolder)) {
        if (const std::optional<QString> resolved = resolvedMediaPath(root, m_environment.fileOps))
            roots.append(*resolved);
    }
    return roots;
}

std::optional<OwnedMediaFile> TranscriptStorage::ownedMediaFile(const QString& path, MessageSourceType source) const {
    const std::optional<QStringList> roots = ownedMediaRoots(source);
    // Meeting notes always end here, because ownedMediaRoots has no list for them.
    if (!roots)
        return std::nullopt;
    return matchOwnedMediaFile(path, *roots, m_environment.fileOps);
}

std::optional<QString> TranscriptStorage::ownedMediaURL(const QString& path, MessageSourceType source) const {
    if (const std::optional<OwnedMediaFile> owned = ownedMediaFile(path, source))
        return owned->url;
    return std::nullopt;
}

std::optional<QString> TranscriptStorage::storageDirectory(MessageSourceType source) const {
    try {
        // Creating the folder changes the disk, not this object.
        return m_media->storage.audioDirectory(source);
    } catch (const StorageError&) {
    }
    // Reached when the folder could not be provided. The path below is only composed, not created,
    // so a caller cannot count on it existing.
    if (!baseDirectoryURL() || m_environment.documentsPath.isEmpty())
        return std::nullopt;
    const QString product = QStringView(murmurscribeFolder).toString();
    return QDir::cleanPath(m_environment.documentsPath + u'/' + product + u'/' + audioSubfolder(source));
}

std::optional<QString> TranscriptStorage::libraryStorageDirectory(MessageSourceType source) const {
    // This may create the folder on disk, even though the method is a const query.
    const std::optional<QString> folder = storageDirectory(source);
    const std::optional<QString> base = baseDirectoryURL();
    if (!folder || !base)
        return std::nullopt;
    FileOps& ops = m_environment.fileOps;
    const QString root = resolvedPath(*base, ops);
    // Drops a Documents fallback that lies outside the library. The added slash keeps a sibling
    // from passing: /d/lib2/x begins with /d/lib but not with /d/lib/. The path returned is the
    // unresolved one.
    if (!resolvedPath(*folder, ops).startsWith(root + u'/'))
        return std::nullopt;
    return folder;
}
