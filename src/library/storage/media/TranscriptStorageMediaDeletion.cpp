/*
 * Deletes a note's media in two stages tied together by a JSON marker on disk, so that a deletion
 * cut short can be taken up again. The marker is written first and names the files; the files are
 * then deleted from what the marker says, and the marker itself goes last. Marker paths are built
 * on a folder that has been checked to be a real directory directly inside the library. Paths read
 * back from a marker must match a media root of the note's source before anything is removed.
 * Failures are returned as an empty result or false.
 */
#include "library/storage/TranscriptStorage.h"

#include "core/Clock.h"
#include "core/DurableFile.h"
#include "core/DurableWriteError.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "core/Redaction.h"
#include "library/storage/location/LibraryPaths.h"
#include "library/storage/media/MediaFileOperations.h"
#include "library/storage/media/MediaOwnership.h"
#include "library/storage/media/TranscriptStorageMediaState.h"
#include "core/PathParts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Anything at the path, a dangling link included; an error that leaves it
// unknown counts as something.
bool somethingExistsAt(const QString& path, FileOps& ops) {
    struct stat info {};
    // errno is looked at only after lstat has failed, so a stale value cannot mislead. ENOENT
    // gives false, while EACCES, for example, gives true.
    return ops.lstat(QFile::encodeName(path).constData(), &info) == 0 || errno != ENOENT;
}

} // namespace

// Gives the marker folder's path under the resolved library. With `create` false, a folder that
// does not exist yet still yields its path, so callers must cope with nothing being there. An
// empty result means that there is no usable library or that the folder failed a check.
std::optional<QString> TranscriptStorage::pendingMediaDeletionDirectory(bool create) {
    FileOps& ops = m_environment.fileOps;
    const std::optional<QString> library = baseDirectoryURL();
    if (!library)
        return std::nullopt;
    const std::optional<QString> resolvedLibrary = resolvedMediaPath(*library, ops);
    if (!resolvedLibrary)
        return std::nullopt;
    const QString folderName = QStringView(pendingMediaDeletionFolder).toString();
    const QString folder = QDir::cleanPath(*resolvedLibrary + u'/' + folderName);
    const QByteArray encodedFolder = QFile::encodeName(folder);
    const auto invalid = [&](const StorageFailure& failure) {
        logLine(u"TranscriptStorage: invalid media deletion marker directory: "_s + failure.description);
        return std::nullopt;
    };

    struct stat info {};
    // lstat looks at the entry itself, so a link standing in for the folder is seen as a link and
    // turned away below.
    if (ops.lstat(encodedFolder.constData(), &info) != 0) {
        if (errno != ENOENT)
            return invalid(mediaFileFailure(u"lstat"_s, folder, errno, m_environment.homePath));
        if (!create)
            return folder;
        // EEXIST is accepted because something may have created the entry since the first lstat.
        // The second lstat then refills `info`, so the type check below covers the entry whoever
        // made it.
        if (ops.mkdir(encodedFolder.constData(), kLibraryFolderMode) != 0 && errno != EEXIST)
            return invalid(mediaFileFailure(u"mkdir"_s, folder, errno, m_environment.homePath));
        if (ops.lstat(encodedFolder.constData(), &info) != 0)
            return invalid(mediaFileFailure(u"lstat"_s, folder, errno, m_environment.homePath));
    }
    if (!S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode))
        return std::nullopt;
    const std::optional<QString> resolvedFolder = resolvedMediaPath(folder, ops);
    // Comparing resolved paths makes sure that the folder really lies directly in the library, not
    // merely that its text says so.
    if (!resolvedFolder || PathParts::parentFolder(*resolvedFolder) != *resolvedLibrary)
        return std::nullopt;
    return folder;
}

// Creates the marker folder when it is absent, so this suits writing a marker; the lookups ask for
// the folder without creating it.
std::optional<QString> TranscriptStorage::pendingMediaDeletionMarkerURL(const QUuid& messageID) {
    const std::optional<QString> folder = pendingMediaDeletionDirectory(true);
    if (!folder)
        return std::nullopt;
    return *folder + u'/' + pendingMediaDeletionMarkerFileName(messageID);
}

// Writes the marker that must be on disk before the media is removed. A marker already stored for
// the same note and source wins: it is returned as it stands, and the file list passed to this
// call is not merged into it. An empty result means that no usable marker could be confirmed.
std::optional<PendingMediaDeletionRecord> TranscriptStorage::recordPendingMediaDeletion(
    const QUuid& messageID, MessageSourceType source, const QList<OwnedMediaFile>& files) {
    // The first entry for each url is kept together with its root; later ones with the same url
    // are dropped. Sorting afterwards makes the stored order independent of the order the caller
    // used.
    QList<OwnedMediaFile> unique;
    QSet<QString> seen;
    for (const OwnedMediaFile& file : files) {
        if (!seen.contains(file.url)) {
            seen.insert(file.url);
            unique.append(file);
        }
    }
    std::stable_sort(unique.begin(), unique.end(),
                     [](const OwnedMediaFile& a, const OwnedMediaFile& b) { return a.url < b.url; });

    PendingMediaDeletionRecord record;
    record.messageID = messageID;
    record.sourceTypeRawValue = messageSourceTypeRawText(source);
    for (const OwnedMediaFile& file : std::as_const(unique))
        record.files.append(PendingMediaDeletionFile{file.url, file.rootURL});
    // Whole seconds, rounded down: 1700000000.9 is stored as 1700000000.
    record.createdAt = static_cast<qint64>(std::floor(m_environment.clock.nowSeconds()));

    const std::optional<QString> marker = pendingMediaDeletionMarkerURL(messageID);
    if (!marker)
        return std::nullopt;

    FileOps& ops = m_environment.fileOps;
    if (somethingExistsAt(*marker, ops)) {
        std::optional<PendingMediaDeletionRecord> stored;
        struct stat info {};
        // Only a regular file is read. A folder or link at the marker's path leaves `stored` empty
        // and so ends in the refusal below, as does content that does not parse.
        if (ops.lstat(QFile::encodeName(*marker).constData(), &info) == 0 && S_ISREG(info.st_mode)) {
            const auto data = readWholeFile(*marker, ops, m_environment.homePath);
            if (const QByteArray* bytes = std::get_if<QByteArray>(&data))
                stored = PendingMediaDeletionRecord::fromJson(*bytes);
        }
        if (stored && stored->messageID == messageID && stored->sourceTypeRawValue == record.sourceTypeRawValue)
            return stored;
        logLine(u"TranscriptStorage: refusing to overwrite malformed media deletion marker"_s);
        return std::nullopt;
    }

    try {
        // The temporary is a hidden file of the marker folder, so a listing never takes it for a marker.
        writeFileAtomically(*marker, record.toJson(), ops);
    } catch (const DurableWriteError& error) {
        logLine(u"TranscriptStorage: could not persist media deletion marker: "_s + error.logDetail());
        return std::nullopt;
    }
    return record;
}

// With a usable or absent marker folder, the answer depends on this note's own marker; an absent
// folder gives false. If the folder is rejected, the mere presence of something at its path
// answers true for whichever note is asked about.
bool TranscriptStorage::hasPendingMediaDeletionMarker(const QUuid& messageID) {
    FileOps& ops = m_environment.fileOps;
    if (const std::optional<QString> folder = pendingMediaDeletionDirectory(false))
        return somethingExistsAt(*folder + u'/' + pendingMediaDeletionMarkerFileName(messageID), ops);
    const std::optional<QString> library = baseDirectoryURL();
    if (!library)
        return false;
    // A marker folder that fails its checks holds every note back until it is repaired.
    return somethingExistsAt(*library + u'/' + QStringView(pendingMediaDeletionFolder).toString(), ops);
}

// Reads the markers in name order. Entries that are not readable markers are left out without
// failing the whole list.
QList<PendingMediaDeletionRecord> TranscriptStorage::pendingMediaDeletionRecords() {
    const std::optional<QString> folder = pendingMediaDeletionDirectory(false);
    if (!folder)
        return {};
    const QStringList names =
        QDir(*folder).entryList(QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QList<PendingMediaDeletionRecord> records;
    for (const QString& name : names) {
        // Skips the hidden temporaries that an interrupted marker write can leave behind.
        if (name.startsWith(u'.'))
            continue;
        if (std::optional<PendingMediaDeletionRecord> record = readPendingMediaDeletionMarker(*folder + u'/' + name))
            records.append(std::move(*record));
    }
    return records;
}

std::optional<PendingMediaDeletionRecord> TranscriptStorage::readPendingMediaDeletionMarker(const QString& path) {
    // The suffix is compared in lower case, so a name ending in ".JSON" is accepted too.
    if (QFileInfo(path).suffix().toLower() != u"json")
        return std::nullopt;
    FileOps& ops = m_environment.fileOps;
    struct stat info {};
    if (ops.lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const auto data = readWholeFile(path, ops, m_environment.homePath);
    if (const QByteArray* bytes = std::get_if<QByteArray>(&data))
        return PendingMediaDeletionRecord::fromJson(*bytes);
    return std::nullopt;
}

// Returns true only once every listed file is gone and the marker has been removed. The record
// passed in merely identifies the marker; the files to delete are taken from the copy on disk.
// Meeting records are refused here.
bool TranscriptStorage::completePendingMediaDeletion(const PendingMediaDeletionRecord& record) {
    const std::optional<MessageSourceType> source = messageSourceTypeFromRaw(record.sourceTypeRawValue);
    if (!source || *source == MessageSourceType::meeting)
        return false;
    const std::optional<QString> folder = pendingMediaDeletionDirectory(false);
    if (!folder)
        return false;
    const QString markerName = pendingMediaDeletionMarkerFileName(record.messageID);
    const std::optional<PendingMediaDeletionRecord> stored =
        readPendingMediaDeletionMarker(*folder + u'/' + markerName);
    if (!stored || stored->messageID != record.messageID || stored->sourceTypeRawValue != record.sourceTypeRawValue)
        return false;

    FileOps& ops = m_environment.fileOps;
    const QString& home = m_environment.homePath;
    // The roots are worked out afresh from the source type, so a root named in the marker is not
    // enough by itself to permit a deletion.
    const std::optional<QStringList> roots = ownedMediaRoots(*source);
    bool failed = false;
    for (const PendingMediaDeletionFile& file : stored->files) {
        const std::optional<QString> resolvedFile = resolvedMediaPath(file.path, ops);
        const std::optional<QString> resolvedRoot = resolvedMediaPath(file.rootPath, ops);
        std::optional<OwnedMediaFile> owner;
        // The file must sit directly in its recorded root: /m/a.wav with root /m passes,
        // /m/x/a.wav does not. `owner` can be set only when both paths resolved, which is why
        // `resolvedRoot` may be dereferenced in the next check.
        if (resolvedFile && resolvedRoot && PathParts::parentFolder(*resolvedFile) == *resolvedRoot && roots && !roots->isEmpty())
            owner = matchOwnedMediaFile(*resolvedFile, *roots, ops);
        if (!owner || owner->rootURL != *resolvedRoot) {
            logLine(u"TranscriptStorage: refusing unsafe pending media path "_s + redactedPath(file.path, home));
            failed = true;
            // One refused file does not stop the others; it only keeps the marker in place at the
            // end.
            continue;
        }
        struct stat info {};
        // A matched file that is already gone counts as done, so a repeated run is not held up by
        // what an earlier one removed.
        if (ops.stat(QFile::encodeName(owner->url).constData(), &info) != 0 && errno == ENOENT)
            continue;
        if (const std::optional<StorageFailure> failure =
                removeFromVerifiedFolder(owner->rootURL, PathParts::fileNameOf(owner->url), ops, home)) {
            logLine(u"TranscriptStorage: pending media cleanup failed: "_s + failure->description);
            failed = true;
        }
    }
    // Keeping the marker after a failure leaves the list of files on disk for another attempt.
    if (failed)
        return false;
    // The marker goes last: if the run stops before this point, the marker still names the files.
    if (const std::optional<StorageFailure> failure = removeFromVerifiedFolder(*folder, markerName, ops, home)) {
        logLine(u"TranscriptStorage: media removed but marker cleanup failed: "_s + failure->description);
        return false;
    }
    return true;
}
