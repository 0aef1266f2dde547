#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>

class Clock;
class FileOps;

// Writes that survive a crash or power loss whole: a reader sees the old
// content or the new, never a mix. Failures throw DurableWriteError. The
// forms without FileOps use the real system calls.

// Writes a temporary file beside the target (mode 0600, or the target's mode
// when it exists), fsyncs it, renames it over the target and fsyncs the
// folder. A failure before the rename removes the temporary and leaves the
// old file as it was; only the folder sync can fail after it, with the new
// content in place but not yet known to be durable.
void writeFileDurably(const QString& path, const QByteArray& bytes);
void writeFileDurably(const QString& path, const QByteArray& bytes, FileOps& ops);
// As above, and gives the seconds the temporary file's fsync took, measured
// on `clock`'s monotonic time.
void writeFileDurably(const QString& path, const QByteArray& bytes, FileOps& ops, const Clock& clock,
                      double& fileSyncSeconds);

// A file's content written piece by piece to the temporary file's descriptor:
// false, with errno set, when a write failed.
using DurableFileContent = std::function<bool(int fd)>;
// Writes all of `size` bytes through `ops`, again after EINTR; false with
// errno set (EIO for a write of nothing) when it cannot.
bool writeAllTo(FileOps& ops, int fd, const char* data, std::size_t size);
// The `length` bytes at `at` of the file open on `fd`, read through `ops`
// again after EINTR; none when the file ends before them or a read fails.
std::optional<QByteArray> readAllAt(FileOps& ops, int fd, qint64 at, qint64 length);
// As the forms with bytes below, for a content too large to gather first.
void writeFileDurably(const QString& path, const DurableFileContent& content, FileOps& ops, const Clock& clock,
                      double& fileSyncSeconds);
void writeFileAtomically(const QString& path, const DurableFileContent& content, FileOps& ops);

// Whether `fileName` names a temporary file that a durable write of the file
// named `targetName` leaves beside it when the process dies before its rename.
bool isDurableWriteTemporaryName(const QString& fileName, const QString& targetName);

// As writeFileDurably for a document the user saves (an export): a new file
// gets the mode any program's new file gets (0666 less the process's umask),
// not the library's private 0600, so the user may hand it to others.
void writeDocumentDurably(const QString& path, const QByteArray& bytes, FileOps& ops);

// As writeFileDurably, with the temporary file in `temporaryFolder` (on the
// same file system) rather than beside `path`: for a folder whose every entry
// is checked, which must never hold a stray temporary.
void writeFileDurablyThrough(const QString& path, const QByteArray& bytes, FileOps& ops,
                             const QString& temporaryFolder);

// The same temporary file and rename without any fsync: a reader still sees
// the old content or the new, but a power loss may lose the new one.
void writeFileAtomically(const QString& path, const QByteArray& bytes, FileOps& ops);

// Creates `path` as writeFileDurably does, but never replaces: when `path`
// exists it throws (rename, EEXIST) and leaves that file as it was.
void writeNewFileDurably(const QString& path, const QByteArray& bytes, FileOps& ops);

// Moves without ever replacing: throws with EEXIST when `to` exists. The
// folders involved are fsynced afterwards.
void renameNoReplace(const QString& from, const QString& to);
void renameNoReplace(const QString& from, const QString& to, FileOps& ops);

void fsyncDirectory(const QString& path);
void fsyncDirectory(const QString& path, FileOps& ops);
