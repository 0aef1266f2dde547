/*
 * Fingerprints, sets aside and removes the files that media imports leave in one folder, with the
 * file calls mostly going through the FileOps passed in. Both sweeps work the same way: list the
 * folder, pick entries by name, confirm by lstat that each is a regular file of sufficient age,
 * then remove it and add its size to the result. The functions share nothing but the name
 * patterns, so the folder, the time and the references in use come from the caller. Fingerprinting
 * reports trouble by throwing, while a failed quarantine or removal is logged and the work goes on
 * without it.
 */
#include "state/library/imports/ImportLeftoverFiles.h"

#include "core/FileOps.h"
#include "core/Log.h"
#include "core/Redaction.h"
#include "state/library/LibraryMediaReferences.h"
#include "state/library/imports/StagedAudioReceiptError.h"
#include "library/storage/media/MediaFileOperations.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Files are hashed in pieces of this many bytes, so the memory needed does not grow with the size
// of the recording.
constexpr qsizetype kHashReadSize = 1'048'576;
// ImportLeftovers spells out this prefix and the thumbnail one when it looks for the files of a
// note, so a change here must be made there too.
const QString kExtractedAudioPrefix = u"extracted_audio_"_s;
const QString kVideoThumbnailPrefix = u"video_thumbnail_"_s;
// The leading dot keeps partial copies out of listings without QDir::Hidden, such as the one the
// interrupted-import recovery searches for staged copies.
const QString kStagedPartialPrefix = u".audio-import-"_s;
const QString kPartialSuffix = u".partial"_s;
const QString kExtractionPartialMarker = u".partial-"_s;

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// Whole seconds with the nanoseconds as the fraction: tv_sec 100 and tv_nsec 500,000,000 give
// 100.5, on the same scale as the cutoffs.
double modificationSeconds(const struct stat& info) {
    return double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
}

// A folder that is itself no symbolic link: one that is cannot be listed or
// cleaned, since its files would lie outside the library.
bool isPlainFolder(const QString& folder, FileOps& ops) {
    struct stat info {};
    // A missing folder gives false as well, so the sweeps need no separate existence check.
    return ops.lstat(encoded(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Empty for a missing entry, a folder, a symbolic link or a special file. The sweeps take both the
// age and the freed size from this one result.
std::optional<struct stat> regularFileStatus(const QString& path, FileOps& ops) {
    struct stat info {};
    if (ops.lstat(encoded(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return info;
}

QStringList folderEntries(const QString& folder, bool includeHidden) {
    // QDir::System also lists broken links and special files; regularFileStatus sorts them out
    // later.
    QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;
    if (includeHidden)
        filters |= QDir::Hidden;
    return QDir(folder).entryList(filters, QDir::Name);
}

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The textual form of a UUID only (36 characters, any letter case), as the
// import writes it into names; QUuid alone would also take braces.
std::optional<QUuid> uuidFromName(QStringView text) {
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Hyphens separate groups of 8, 4, 4, 4 and 12 digits, which puts them at the indexes 8,
        // 13, 18 and 23.
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenPlace ? text[i] != u'-' : !isHexDigit(text[i]))
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

// Sets `id` only when it returns true. The extension may be in any letter case, but the prefix
// must match exactly.
bool isDerivativeName(const QString& name, QUuid& id) {
    const QFileInfo info(name);
    const QString extension = info.suffix().toLower();
    // The base name is cut at the last dot, so "extracted_audio_<id>.partial-1.m4a" keeps
    // ".partial-1" in its stem and then fails the 36-character check: a temporary output is never
    // taken for a finished derivative.
    const QString stem = info.suffix().isEmpty() ? name : info.completeBaseName();
    QString prefix;
    if (extension == u"m4a" && stem.startsWith(kExtractedAudioPrefix))
        prefix = kExtractedAudioPrefix;
    else if (extension == u"jpg" && stem.startsWith(kVideoThumbnailPrefix))
        prefix = kVideoThumbnailPrefix;
    else
        return false;
    const std::optional<QUuid> parsed = uuidFromName(QStringView(stem).mid(prefix.size()));
    if (!parsed)
        return false;
    id = *parsed;
    return true;
}

bool isResidueName(const QString& name, bool inQuarantine) {
    // Inside the quarantine folder the name does not matter, since the copies there start with the
    // import id and match neither pattern.
    return inQuarantine || (name.startsWith(kStagedPartialPrefix) && name.endsWith(kPartialSuffix)) ||
           (name.startsWith(kExtractedAudioPrefix) && name.contains(kExtractionPartialMarker));
}

StorageFailure notAFolderFailure(const QString& folder, const QString& homePath) {
    StorageFailure failure;
    failure.domain = u"file"_s;
    failure.code = u"not_a_folder"_s;
    failure.description = u"not_a_folder "_s + redactedPath(folder, homePath);
    return failure;
}

void logQuarantineFailure(const StorageFailure& failure) {
    logLine(u"Audio import partial quarantine failed: "_s + failure.description);
}

} // namespace

QString stagedPartialFileName(const QUuid& importID) {
    return kStagedPartialPrefix + importID.toString(QUuid::WithoutBraces).toLower() + kPartialSuffix;
}

OwnedAudioImportReceipt makeStagedAudioReceipt(const QString& path, double now, FileOps& ops,
                                               const QString& homePath) {
    const QByteArray name = encoded(path);
    struct stat info {};
    if (ops.lstat(name.constData(), &info) != 0)
        throw StagedAudioReceiptError::fileError(mediaFileFailure(u"lstat"_s, path, errno, homePath));
    // An empty file is refused like a link or a folder, so a receipt never describes zero bytes.
    if (!S_ISREG(info.st_mode) || info.st_size < 1)
        throw StagedAudioReceiptError::notRegularFile();

    // O_NOFOLLOW makes the open fail if the name has become a symbolic link since the lstat above.
    const int fd = ops.open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0)
        throw StagedAudioReceiptError::fileError(mediaFileFailure(u"open"_s, path, errno, homePath));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(kHashReadSize, Qt::Uninitialized);
    for (;;) {
        const ssize_t count = ops.read(fd, buffer.data(), size_t(buffer.size()));
        // A read interrupted by a signal has delivered nothing and is simply repeated.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            // The error is kept before the close, which may overwrite errno.
            const int error = errno;
            ops.close(fd);
            throw StagedAudioReceiptError::fileError(mediaFileFailure(u"read"_s, path, error, homePath));
        }
        if (count == 0)
            break;
        // Only the first `count` bytes belong to this read; the rest of the buffer is
        // uninitialised or left from an earlier piece.
        hash.addData(QByteArrayView(buffer.constData(), count));
    }
    ops.close(fd);

    OwnedAudioImportReceipt receipt;
    receipt.filename = QFileInfo(path).fileName();
    receipt.byteCount = quint64(info.st_size);
    receipt.sha256 = QString::fromLatin1(hash.result().toHex());
    receipt.stagedAt = now;
    return receipt;
}

void quarantinePartialAudioImport(const QUuid& importID, const QString& folder, FileOps& ops,
                                  const QString& homePath) {
    const QString partial = folder + u'/' + stagedPartialFileName(importID);
    struct stat info {};
    if (ops.lstat(encoded(partial).constData(), &info) != 0)
        return;

    const QString quarantine = folder + u'/' + QStringView(kImportQuarantineFolderName).toString();
    // EEXIST is the normal case after the first quarantine. It also arises when a file or a link
    // has that name, which is why the folder is checked next.
    if (ops.mkdir(encoded(quarantine).constData(), 0700) != 0 && errno != EEXIST) {
        logQuarantineFailure(mediaFileFailure(u"mkdir"_s, quarantine, errno, homePath));
        return;
    }
    // A quarantine folder swapped for a link would move the copy out of the library.
    if (!isPlainFolder(quarantine, ops)) {
        logQuarantineFailure(notAFolderFailure(quarantine, homePath));
        return;
    }
    // The fresh UUID keeps apart several copies of the same import. The rename leaves the
    // modification time alone, so the age limit of the residue sweep counts from the last write
    // and not from this move.
    const QString target = quarantine + u'/' + importID.toString(QUuid::WithoutBraces).toLower() + u'-' +
                           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + kPartialSuffix;
    if (ops.renameNoReplace(encoded(partial).constData(), encoded(target).constData()) != 0)
        logQuarantineFailure(mediaFileFailure(u"rename"_s, partial, errno, homePath));
}

qint64 sweepOrphanedVideoDerivatives(const QString& folder, const ReferencedMedia& referenced,
                                     std::optional<double> cutoff, FileOps& ops, const QString& homePath) {
    // With no references at all every derivative would look orphaned, so an empty note list
    // removes nothing.
    if (referenced.paths.isEmpty() && referenced.messageIDs.isEmpty())
        return 0;
    if (!isPlainFolder(folder, ops))
        return 0;

    qint64 removedFiles = 0;
    qint64 freedBytes = 0;
    qint64 keptByPath = 0;
    qint64 keptByFilename = 0;
    std::optional<QSet<QString>> referencedNames;
    for (const QString& name : folderEntries(folder, false)) {
        QUuid id;
        if (!isDerivativeName(name, id))
            continue;
        // The note still exists, whatever path it stores.
        if (referenced.messageIDs.contains(id))
            continue;
        // The lookup compares text, so doubled slashes and dot parts must be gone from the path
        // first.
        const QString path = QDir::cleanPath(folder + u'/' + name);
        if (referenced.paths.contains(path)) {
            ++keptByPath;
            continue;
        }
        // Built once, when the first file gets past the id and path checks. Comparing bare names
        // in lower case keeps a file whose note stores another spelling of the folder: a reference
        // to "/a/X.jpg" protects "/b/x.jpg".
        if (!referencedNames) {
            referencedNames.emplace();
            for (const QString& reference : referenced.paths)
                referencedNames->insert(QFileInfo(reference).fileName().toLower());
        }
        if (referencedNames->contains(name.toLower())) {
            ++keptByFilename;
            continue;
        }
        const std::optional<struct stat> info = regularFileStatus(path, ops);
        if (!info)
            continue;
        // A file exactly as old as the cutoff stays: with a cutoff of 1000, one modified at 999.9
        // goes and one at 1000.0 is kept.
        if (cutoff && !(modificationSeconds(*info) < *cutoff))
            continue;
        if (const std::optional<StorageFailure> failure = removeFromVerifiedFolder(folder, name, ops, homePath)) {
            logLine(u"Could not remove orphaned video derivative "_s + name + u": "_s + failure->description);
            continue;
        }
        ++removedFiles;
        freedBytes += qint64(info->st_size);
    }

    if (keptByFilename > 0)
        logLine(u"Video derivative sweep kept %1 file(s) by filename (%2 by path): "
                u"stored note paths spell this library differently"_s.arg(keptByFilename).arg(keptByPath));
    if (removedFiles > 0)
        logLine(u"Removed %1 orphaned video derivative file(s)"_s.arg(removedFiles));
    return freedBytes;
}

// Running imports are unknown here and only the age protects their files, so the callers in
// ImportLeftovers first make sure that none is active.
qint64 removeStaleImportResidue(const QString& folder, double now, FileOps& ops, const QString& homePath) {
    const double cutoff = now - kStaleImportResidueAgeSeconds;
    const QString quarantine = folder + u'/' + QStringView(kImportQuarantineFolderName).toString();
    qint64 freedBytes = 0;
    // The quarantine lies inside the folder but is not reached by the first pass, which does not
    // descend. If it does not exist yet, its pass is skipped.
    for (const auto& [visited, inQuarantine] : {std::pair{folder, false}, std::pair{quarantine, true}}) {
        if (!isPlainFolder(visited, ops))
            continue;
        for (const QString& name : folderEntries(visited, true)) {
            if (!isResidueName(name, inQuarantine))
                continue;
            const std::optional<struct stat> info = regularFileStatus(visited + u'/' + name, ops);
            // With `now` at 200,000 the cutoff is 113,600: a file modified at 113,599 is removed,
            // one at 113,600 stays.
            if (!info || !(modificationSeconds(*info) < cutoff))
                continue;
            if (const std::optional<StorageFailure> failure =
                    removeFromVerifiedFolder(visited, name, ops, homePath)) {
                logLine(u"Could not remove stale import residue "_s + name + u": "_s + failure->description);
                continue;
            }
            freedBytes += qint64(info->st_size);
        }
    }
    return freedBytes;
}
