/*
 * Copies a note's audio, with its thumbnail or whole meeting folder, into the library without
 * replacing what is already there. Each copy is built under a hidden temporary name beside its
 * destination, flushed to disk and then renamed into place, so an unfinished copy does not appear
 * under the final name. The inner steps return a StorageFailure or nothing, and the note-level
 * functions turn such a failure into a thrown ContainerMigrationError. Sources are only read, and
 * destinations that already exist are skipped, so a run can be repeated.
 */
#include "library/storage/migration/LegacyMediaCopy.h"

#include "core/DurableFile.h"
#include "core/DurableWriteError.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "library/storage/TranscriptStorage.h"
#include "library/storage/location/LibraryPaths.h"
#include "library/storage/media/MediaFileOperations.h"
#include "library/storage/migration/ContainerMigrationError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr size_t kCopyChunk = 1 << 16;

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

// The temporary shares the destination's folder, so the final rename stays within one folder. For
// x.m4a and the random number 0xbeef the name is ".x.m4a.0000beef.partial"; the random part keeps
// separate attempts apart.
QString temporarySibling(const QString& destination) {
    const QFileInfo target(destination);
    return target.absolutePath() + u"/."_s + target.fileName() + u'.'
           + QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, u'0') + u".partial"_s;
}

// Turns the exception into a returned failure, the form the other copy steps use.
std::optional<StorageFailure> syncFolder(const QString& folder, FileOps& ops) {
    try {
        fsyncDirectory(folder, ops);
    } catch (const DurableWriteError& error) {
        return StorageFailure::fromDurableWriteError(error);
    }
    return std::nullopt;
}

// Moves the finished temporary into place. A destination that appeared in
// the meantime wins; the temporary is then dropped.
std::optional<StorageFailure> moveIntoPlace(const QString& temporary, const QString& destination, bool isFolder,
                                            FileOps& ops, const QString& homePath) {
    if (ops.renameNoReplace(nativePath(temporary).constData(), nativePath(destination).constData()) != 0) {
        // errno is saved first because the cleanup below can overwrite it.
        const int error = errno;
        if (isFolder)
            QDir(temporary).removeRecursively();
        else
            ops.unlink(nativePath(temporary).constData());
        // EEXIST is reported as success: the destination is there, though its content is not this
        // copy's.
        if (error == EEXIST)
            return std::nullopt;
        return mediaFileFailure(u"rename"_s, destination, error, homePath);
    }
    // Syncing the parent folder makes the new name itself durable; the fsync of the file covers
    // only its content.
    return syncFolder(QFileInfo(destination).absolutePath(), ops);
}

// Source and destination are open; copies, fsyncs and closes the destination.
std::optional<StorageFailure> copyContent(int from, int to, const QString& source, const QString& temporary,
                                          FileOps& ops, const QString& homePath) {
    QByteArray buffer(static_cast<qsizetype>(kCopyChunk), Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ops.read(from, buffer.data(), kCopyChunk);
        // A read interrupted by a signal is simply tried again; nothing was consumed.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return mediaFileFailure(u"read"_s, source, errno, homePath);
        if (got == 0)
            break;
        ssize_t written = 0;
        // A write may take fewer bytes than offered. If 65536 were read and 40000 written, the
        // next round offers the remaining 25536 from offset 40000.
        while (written < got) {
            const ssize_t step = ops.write(to, buffer.constData() + written, static_cast<size_t>(got - written));
            if (step < 0 && errno == EINTR)
                continue;
            // A write of zero bytes sets no errno and would keep the loop from advancing, so it is
            // reported as EIO.
            if (step <= 0)
                return mediaFileFailure(u"write"_s, temporary, step < 0 ? errno : EIO, homePath);
            written += step;
        }
    }
    // The content must reach the disk before the rename, or a crash could leave the final name on
    // an incomplete file.
    if (ops.fsync(to) != 0)
        return mediaFileFailure(u"fsync"_s, temporary, errno, homePath);
    return std::nullopt;
}

// Copies into `temporary`, which does not exist yet; removes it on failure.
std::optional<StorageFailure> copyFileTo(const QString& source, const QString& temporary, FileOps& ops,
                                         const QString& homePath) {
    struct stat info {};
    // stat follows links, so a link to a regular file is copied as that file's content.
    if (ops.stat(nativePath(source).constData(), &info) != 0)
        return mediaFileFailure(u"stat"_s, source, errno, homePath);
    if (!S_ISREG(info.st_mode))
        return mediaFileFailure(u"stat"_s, source, EINVAL, homePath);
    // Non-blocking, so that a pipe swapped in after the check cannot hang the copy.
    const int from = ops.open(nativePath(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
    if (from < 0)
        return mediaFileFailure(u"open"_s, source, errno, homePath);
    // O_EXCL makes the open fail if the name is taken, so an existing file is neither truncated
    // nor written through a link. That is also why a failed open removes nothing: the file would
    // not be this call's.
    const int to =
        ops.open(nativePath(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kLibraryFileMode);
    if (to < 0) {
        const int error = errno;
        ops.close(from);
        return mediaFileFailure(u"create_temporary"_s, temporary, error, homePath);
    }
    std::optional<StorageFailure> failure = copyContent(from, to, source, temporary, ops, homePath);
    ops.close(from);
    // close can report a late write error, so its result counts too, but it does not hide an
    // earlier failure.
    if (ops.close(to) != 0 && !failure)
        failure = mediaFileFailure(u"close"_s, temporary, errno, homePath);
    if (failure)
        ops.unlink(nativePath(temporary).constData());
    return failure;
}

// Fills the existing folder `destination` with the tree of `source`.
std::optional<StorageFailure> copyTreeInto(const QString& source, const QString& destination, FileOps& ops,
                                           const QString& homePath) {
    const QDir folder(source);
    // Listing a missing folder would just give no names, and the copy would then pass for that of
    // an empty folder.
    if (!folder.exists())
        return mediaFileFailure(u"list"_s, source, ENOENT, homePath);
    const QStringList names =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString from = source + u'/' + name;
        const QString to = destination + u'/' + name;
        struct stat info {};
        // lstat keeps the walk inside the source tree: a link is neither a directory nor a regular
        // file here, so it is skipped, as are pipes and sockets.
        if (ops.lstat(nativePath(from).constData(), &info) != 0)
            return mediaFileFailure(u"lstat"_s, from, errno, homePath);
        if (S_ISDIR(info.st_mode)) {
            if (ops.mkdir(nativePath(to).constData(), kLibraryFolderMode) != 0)
                return mediaFileFailure(u"mkdir"_s, to, errno, homePath);
            if (auto failure = copyTreeInto(from, to, ops, homePath))
                return failure;
        } else if (S_ISREG(info.st_mode)) {
            if (auto failure = copyFileTo(from, to, ops, homePath))
                return failure;
        }
    }
    // Runs after the entries are in place, so that their names are flushed; each subfolder has
    // already synced itself in its own call.
    return syncFolder(destination, ops);
}

} // namespace

// The table can be handed to the copy pass, which then needs no store to find a subfolder. A
// source that is not listed gets copyLegacyNoteMedia's fallback name.
AudioSubfolderTable libraryAudioSubfolders() {
    AudioSubfolderTable table;
    for (const MessageSourceType source : {MessageSourceType::fnQuick, MessageSourceType::recorded,
                                           MessageSourceType::imported, MessageSourceType::meeting})
        table.insert(source, TranscriptStorage::audioSubfolder(source));
    return table;
}

// An empty result means that the destination was already there or has been put there; an existing
// file is not compared with the source.
std::optional<StorageFailure> copyFileWithoutReplacing(const QString& source, const QString& destination,
                                                       FileOps& ops, const QString& homePath) {
    if (pathExists(destination, ops))
        return std::nullopt;
    const QString temporary = temporarySibling(destination);
    if (auto failure = copyFileTo(source, temporary, ops, homePath))
        return failure;
    return moveIntoPlace(temporary, destination, false, ops, homePath);
}

std::optional<StorageFailure> copyFolderWithoutReplacing(const QString& source, const QString& destination,
                                                         FileOps& ops, const QString& homePath) {
    if (pathExists(destination, ops))
        return std::nullopt;
    const QString temporary = temporarySibling(destination);
    // mkdir creates a single level, so the destination's parent must already exist.
    if (ops.mkdir(nativePath(temporary).constData(), kLibraryFolderMode) != 0)
        return mediaFileFailure(u"mkdir"_s, temporary, errno, homePath);
    if (auto failure = copyTreeInto(source, temporary, ops, homePath)) {
        // The whole temporary tree goes, including subfolders finished before the failure.
        QDir(temporary).removeRecursively();
        return failure;
    }
    return moveIntoPlace(temporary, destination, true, ops, homePath);
}

// Copies the session folder that holds the audio and returns the audio's new path. With
// /old/S1/a.m4a, root /lib/Audio and subfolder Meetings, that is /lib/Audio/Meetings/S1/a.m4a.
QString copyLegacyMeetingSessionFolder(const QString& audioPath, const QString& audioRoot,
                                       const QString& meetingsSubfolder, FileOps& ops, const QString& homePath) {
    const QFileInfo audio(audioPath);
    const QString sourceFolder = audio.absolutePath();
    const QString meetingsFolder = audioRoot + u'/' + meetingsSubfolder;
    const QString destination = meetingsFolder + u'/' + QFileInfo(sourceFolder).fileName();
    if (const int error = createFolderWithParents(meetingsFolder, ops))
        throw ContainerMigrationError::fileSystem(mediaFileFailure(u"mkdir"_s, meetingsFolder, error, homePath));

    // A session folder that is already there is completed rather than replaced. Entries are
    // compared by name at the top level only: a name that exists is kept as it is, and an existing
    // subfolder is not descended into.
    if (pathExists(destination, ops)) {
        const QDir source(sourceFolder);
        if (!source.exists())
            throw ContainerMigrationError::fileSystem(mediaFileFailure(u"list"_s, sourceFolder, ENOENT, homePath));
        const QStringList names = source.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& name : names) {
            const QString from = sourceFolder + u'/' + name;
            const QString to = destination + u'/' + name;
            struct stat info {};
            if (ops.lstat(nativePath(to).constData(), &info) == 0)
                continue;
            if (ops.lstat(nativePath(from).constData(), &info) != 0)
                throw ContainerMigrationError::fileSystem(mediaFileFailure(u"lstat"_s, from, errno, homePath));
            std::optional<StorageFailure> failure;
            if (S_ISDIR(info.st_mode))
                failure = copyFolderWithoutReplacing(from, to, ops, homePath);
            else if (S_ISREG(info.st_mode))
                failure = copyFileWithoutReplacing(from, to, ops, homePath);
            // Entries copied before a failure stay, and the next run passes over them.
            if (failure)
                throw ContainerMigrationError::fileSystem(*failure);
        }
    } else if (auto failure = copyFolderWithoutReplacing(sourceFolder, destination, ops, homePath)) {
        throw ContainerMigrationError::fileSystem(*failure);
    }

    // The copy steps can succeed without producing the audio, for instance when it was a skipped
    // link, so its presence is checked before the path is returned.
    const QString copied = destination + u'/' + audio.fileName();
    if (!pathExists(copied, ops))
        throw ContainerMigrationError::copiedAudioMissing();
    return copied;
}

// Returns the audio's path in the library, or throws ContainerMigrationError if it cannot be
// provided.
QString copyLegacyNoteMedia(const QString& audioPath, const std::optional<QString>& thumbnailPath,
                            MessageSourceType source, const QString& audioRoot, const AudioSubfolderTable& subfolders,
                            FileOps& ops, const QString& homePath) {
    if (!pathExists(audioPath, ops))
        throw ContainerMigrationError::missingAudio();
    const QFileInfo audio(audioPath);
    // A manifest.json beside the audio marks a session folder that must move as a whole. A meeting
    // without one is copied as a single file like other notes.
    if (source == MessageSourceType::meeting && pathExists(audio.absolutePath() + u"/manifest.json"_s, ops))
        return copyLegacyMeetingSessionFolder(audioPath, audioRoot,
                                              subfolders.value(MessageSourceType::meeting, u"Meetings"_s), ops,
                                              homePath);

    const QString folder = audioRoot + u'/' + subfolders.value(source, u"Quick"_s);
    if (const int error = createFolderWithParents(folder, ops))
        throw ContainerMigrationError::fileSystem(mediaFileFailure(u"mkdir"_s, folder, error, homePath));
    // The file name is kept, so a file of that name already in the subfolder is taken as the copy
    // and its path is returned.
    const QString destination = folder + u'/' + audio.fileName();
    if (!pathExists(destination, ops)) {
        if (auto failure = copyFileWithoutReplacing(audioPath, destination, ops, homePath))
            throw ContainerMigrationError::fileSystem(*failure);
    }
    if (!pathExists(destination, ops))
        throw ContainerMigrationError::copiedAudioMissing();

    // The thumbnail goes next to the audio. A failure here is only logged, because the audio is
    // already in place and the note can be relinked without the picture.
    if (thumbnailPath && pathExists(*thumbnailPath, ops)) {
        const QString thumbnailCopy = folder + u'/' + QFileInfo(*thumbnailPath).fileName();
        if (!pathExists(thumbnailCopy, ops)) {
            if (auto failure = copyFileWithoutReplacing(*thumbnailPath, thumbnailCopy, ops, homePath))
                logLine(u"TranscriptStorage: ⚠️ Could not migrate optional video thumbnail: "_s
                        + storageErrorSummary(*failure));
        }
    }
    return destination;
}
