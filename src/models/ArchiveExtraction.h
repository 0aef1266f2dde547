#pragma once

class FileOps;
class QByteArray;
class QString;

// Walks every entry of the zip archive's central directory and refuses, before
// anything is unpacked, an archive unzip could turn into a file outside the
// destination, a link or a special file, or that would stop to ask for a
// password. Throws ModelError::extractionFailed for such an archive and for a
// damaged directory, PosixError when the file cannot be opened or read.
void checkZipArchiveEntries(FileOps& files, const QString& archive);

// Unpacks the checked `archive` into the folder `destination` with Info-ZIP's
// unzip, then refuses the result if it holds anything but regular files and
// folders. Both paths absolute (PosixError EINVAL otherwise). Blocks until
// unzip ends: run it on a pool thread. A failed run logs one redacted line
// and throws ModelError::extractionFailed with a fixed description of how it
// ended, never unzip's output; a full disk (unzip's status 50) throws
// PosixError ENOSPC instead.
void runUnzip(FileOps& files, const QString& archive, const QString& destination);

// As runUnzip, for callers that report unzip's exit status themselves: a
// status other than 0 is returned (the unpacked files are then not walked)
// instead of thrown; 0 after a run whose result passed the walk. A run ended
// by a signal still throws ModelError::extractionFailed.
int runUnzipForExitStatus(FileOps& files, const QString& archive, const QString& destination);

// What the log keeps of a failed run's output: its last non-empty line, with
// paths redacted, quotes, backslashes and control characters as "?", cut at
// 200 characters; empty for output with no such line.
QString unzipLogExcerpt(const QByteArray& kept);
