#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

class FileOps;

// The hidden folder of the meetings folder that holds one tombstone per
// permanently deleted session. Its leading dot keeps it out of every
// listing of session folders.
inline constexpr char16_t kMeetingDiscardFolderName[] = u".discard";
// A tombstone holds two identifiers, a date and a short path: anything
// larger is not one, and is never read into memory.
inline constexpr qint64 kMeetingDiscardTombstoneByteLimit = 64 * 1024;

// The durable record of a permanently deleted meeting session: which session
// went, which note owned it and, only when the folder was proven to be
// theirs, which folder may be removed. Written before the library index or
// the folder changes, and never removed.
struct MeetingDiscardTombstone {
    QUuid sessionID;
    QUuid messageID;
    // Relative to the meetings folder, "/" between components, no leading
    // "/"; absent when only the note goes and the folder stays.
    std::optional<QString> folderRelativePath;
    // Kept in whole seconds, as the file holds it.
    QDateTime discardedAt;

    bool operator==(const MeetingDiscardTombstone&) const = default;

    QJsonObject toJson() const;
    // Throws StoredJsonError for a missing required key or a value that does
    // not read (a UUID in another form, a date with a fraction of a second);
    // other keys are ignored.
    static MeetingDiscardTombstone fromJson(const QJsonObject& object);
    // The file's bytes: indented, keys sorted.
    QByteArray encoded() const;
    // None for bytes that are not one JSON object or do not decode.
    static std::optional<MeetingDiscardTombstone> decoded(const QByteArray& bytes);
};

// What the marker folder holds for one session. `damaged` means something is
// there that cannot be trusted (an unsafe marker folder, an unreadable or
// malformed file, a file naming another session); like `valid`, it counts as
// a deletion.
class MeetingDiscardMarkerState {
public:
    enum class Kind { valid, missing, damaged };

    static MeetingDiscardMarkerState valid(MeetingDiscardTombstone tombstone);
    static MeetingDiscardMarkerState missing();
    static MeetingDiscardMarkerState damaged();

    Kind kind() const { return m_kind; }
    // The tombstone of a `valid` marker; none for the other two.
    const std::optional<MeetingDiscardTombstone>& tombstone() const { return m_tombstone; }
    bool countsAsDiscarded() const { return m_kind != Kind::missing; }

    bool operator==(const MeetingDiscardMarkerState&) const = default;

private:
    MeetingDiscardMarkerState(Kind kind, std::optional<MeetingDiscardTombstone> tombstone);

    Kind m_kind;
    std::optional<MeetingDiscardTombstone> m_tombstone;
};

QString rawText(MeetingDiscardMarkerState::Kind kind);

// How one permanent deletion of a meeting note goes: the tombstone to write
// and, unless only the note goes, the canonical session folder to remove.
// In memory only.
struct MeetingSessionDeletionPlan {
    // Absent for a deletion that leaves the folder alone.
    std::optional<QString> folderURL;
    QString tombstoneURL;
    // `folderURL` relative to the meetings folder; what the tombstone records.
    std::optional<QString> folderRelativePath;
    QUuid sessionID;
    QUuid messageID;

    bool isIndexOnly() const { return !folderURL; }
    bool operator==(const MeetingSessionDeletionPlan&) const = default;
};

// "<root>/.discard/<session id in lower case>.json": the one tombstone file a
// session can have. Pure; `root` is taken as given.
QString meetingDiscardTombstonePath(const QString& root, const QUuid& sessionID);

// The tombstone in `path`, opened without following a link and read only
// when it is a regular file of at most 64 KiB (a link to "/dev/zero", a
// pipe or a huge file is never read); none when it cannot be read or does
// not decode.
std::optional<MeetingDiscardTombstone> readMeetingDiscardTombstoneFile(const QString& path, FileOps& ops);

// Writes the tombstone whole or not at all (a temporary file, mode 0600,
// synced and renamed over `path`); the folder must exist. Throws
// MeetingStoreError (writeFailed) when the file did not get into place. A
// failure of the folder sync after the rename is logged and counts as
// written: the new file is the one readers see, and a caller that treated
// it as failed would refuse a deletion whose marker already stands.
void writeMeetingDiscardTombstoneFile(const MeetingDiscardTombstone& tombstone, const QString& path, FileOps& ops);
