#pragma once

#include "core/Error.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>

class FileOps;
struct MeetingSessionJournal;
struct MeetingManifestHeader;
struct MeetingTranscriptData;

// A meeting file that could not be read or written.
class MeetingStoreError final : public Error {
public:
    enum class Kind {
        encodingFailed, folderUnavailable, writeFailed, readFailed, decodingFailed, sessionMismatch,
        permanentlyDeleted
    };
    // `errorNumber`: the system's errno of a failed write or folder, 0 for none.
    MeetingStoreError(Kind kind, const QString& logDetail, int errorNumber = 0);
    Kind kind() const { return m_kind; }
    int errorNumber() const { return m_errorNumber; }
    // The file system had no room, or the user's quota was used up.
    bool isOutOfSpace() const;

private:
    Kind m_kind;
    int m_errorNumber = 0;
};

// The generations of each session folder's session.json. Every writer takes
// a new generation before it writes, and a write goes ahead only while its
// generation is still the newest taken for that folder, so a late write (a
// checkpoint from a background task) never replaces a newer journal. One lock
// guards the counters and the write itself. Any thread.
class MeetingPathGenerations {
public:
    // The one set the whole process shares.
    static MeetingPathGenerations& shared();

    // 1 for the first call on a folder; folders are compared by their cleaned
    // absolute path.
    std::int64_t next(const QString& folder);
    // Runs `write` under the lock when `generation` is still the newest for
    // the folder and returns true; false without running it otherwise.
    // What `write` throws is rethrown after the lock is released.
    bool performIfCurrent(const QString& folder, std::int64_t generation, const std::function<void()>& write);
    // Takes a new generation and runs `write` with it, both under the lock:
    // a write that must land, and that every token taken before it loses to.
    // What `write` throws is rethrown after the lock is released; the
    // generation stays taken.
    void performAsNewest(const QString& folder, const std::function<void()>& write);
    // The key a folder's generations are kept under: its absolute path with
    // "." and ".." removed, symbolic links not resolved.
    static QString standardisedFolder(const QString& folder);

private:
    std::mutex m_lock;
    std::unordered_map<std::string, std::int64_t> m_newest;
};

// The files of a session folder, written whole or not at all (a temporary
// file beside them, synced and renamed into place); the folder is created
// with its missing parents (mode 0700) when missing. A write whose rename happened counts as done even when the
// folder's sync then fails (the new file is in place; the failure is
// logged). Throw MeetingStoreError.
inline constexpr char16_t kMeetingJournalFileName[] = u"session.json";
inline constexpr char16_t kMeetingManifestFileName[] = u"manifest.json";
// Larger than any real manifest (three hours of meeting are under 2 MB).
inline constexpr qint64 kMeetingManifestReadLimit = 64LL * 1024 * 1024;
void writeMeetingSessionJournal(const MeetingSessionJournal& journal, const QString& folder, FileOps& ops);
// A record holding a number that is not finite is refused (encodingFailed)
// and the old file stays.
void writeMeetingManifest(const MeetingTranscriptData& manifest, const QString& folder, FileOps& ops);
// A link, a file that is not regular or one over 16 MiB is not read; a
// journal that does not decode throws decodingFailed.
MeetingSessionJournal readMeetingSessionJournal(const QString& folder, FileOps& ops);
// Reads only a regular file, never through a symbolic link, and at most
// kMeetingManifestReadLimit bytes: anything else is readFailed without
// reading it (a link to "/dev/zero" would never end).
MeetingTranscriptData readMeetingManifest(const QString& folder, FileOps& ops);
// The same file read only for its session and revision: it succeeds on
// manifests whose full read fails for anything else (readFailed,
// decodingFailed).
MeetingManifestHeader readMeetingManifestHeader(const QString& folder, FileOps& ops);
// A transcript record kept as a file of its own (a day folder's loose
// "<name>.json"), read as the manifest is: no link, a regular file, bounded.
MeetingTranscriptData readMeetingTranscriptRecordFile(const QString& path, FileOps& ops);
// The bytes of the regular file at `path`, opened without following a link,
// without waiting on a FIFO or taking a terminal, and refused unread past
// `limit` (one byte past it is read to see a file that grew since the
// fstat). Throws MeetingStoreError (readFailed). Every meeting file is read
// through it.
QByteArray readBoundedMeetingFile(const QString& path, qint64 limit, FileOps& ops);
// The manifest's bytes: indented, keys sorted. Throws MeetingStoreError
// (encodingFailed) as the write does.
QByteArray encodedMeetingManifest(const MeetingTranscriptData& manifest);
