#pragma once

#include <QtGlobal>

#include <optional>

class FileOps;
class QByteArray;
class QString;

// What the central directory declares the entries unpack to.
struct ZipArchiveSizes {
    quint64 totalBytes = 0;
    quint64 largestEntryBytes = 0;
};

// What an archive may unpack to, checked against its declared sizes before
// unzip runs.
struct UnpackBounds {
    // The layout the archive must fill: the model's known size plus slack
    // for small files. More declared in total fails as extractionFailed.
    qint64 maxDeclaredBytes = 0;
    // Free bytes on the destination's volume; none when not measured. A
    // declared total above it fails as insufficientDiskSpace.
    std::optional<qint64> availableBytes;
};

// Walks every entry of the zip archive's central directory and refuses, before
// anything is unpacked, an archive unzip could turn into a file outside the
// destination, a link or a special file, or that would stop to ask for a
// password. Throws ModelError::extractionFailed for such an archive and for a
// damaged directory, PosixError when the file cannot be opened or read.
// Returns the declared sizes.
ZipArchiveSizes checkZipArchiveEntries(FileOps& files, const QString& archive);

// Unpacks the checked `archive` into the folder `destination` with Info-ZIP's
// unzip, then refuses the result if it holds anything but regular files and
// folders, or more bytes than the archive declares. Both paths absolute
// (PosixError EINVAL otherwise). With `bounds` the declared sizes are checked
// first. No file unzip writes may outgrow the largest declared entry (its
// file size limit), and a run whose files outgrow the declared total is
// killed: both fail as extractionFailed. Blocks until
// unzip ends: run it on a pool thread. A failed run logs one redacted line
// and throws ModelError::extractionFailed with a fixed description of how it
// ended, never unzip's output; a full disk (unzip's status 50) throws
// PosixError ENOSPC instead.
void runUnzip(FileOps& files, const QString& archive, const QString& destination,
              const std::optional<UnpackBounds>& bounds = std::nullopt);

// As runUnzip, for callers that report unzip's exit status themselves: a
// status other than 0 is returned (the unpacked files are then not walked)
// instead of thrown; 0 after a run whose result passed the walk. A run ended
// by a signal still throws ModelError::extractionFailed.
int runUnzipForExitStatus(FileOps& files, const QString& archive, const QString& destination);

// What the log keeps of a failed run's output: its last non-empty line, with
// paths redacted, quotes, backslashes and control characters as "?", cut at
// 200 characters; empty for output with no such line.
QString unzipLogExcerpt(const QByteArray& kept);
