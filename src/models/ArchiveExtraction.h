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
// unzip ends: run it on a pool thread. A failed run throws
// ModelError::extractionFailed with unzip's own account (unzipFailureText).
void runUnzip(FileOps& files, const QString& archive, const QString& destination);

// As runUnzip, for callers that report unzip's exit status themselves: a
// status other than 0 is returned (the unpacked files are then not walked)
// instead of thrown; 0 after a run whose result passed the walk. A run ended
// by a signal still throws ModelError::extractionFailed.
int runUnzipForExitStatus(FileOps& files, const QString& archive, const QString& destination);

// The detail a failed unzip run reports: the first bytes of its output
// decoded as UTF-8, or "Unknown error" when they are empty or not valid UTF-8
// (a sequence cut at the end of the kept bytes included).
QString unzipFailureText(const QByteArray& kept);
