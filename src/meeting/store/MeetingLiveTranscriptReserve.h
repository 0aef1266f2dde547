#pragma once

#include "meeting/store/MeetingTranscript.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

class FileOps;

// What a live transcript holds that the manifest on disk does not: the
// segments it lacks (or holds in another form) and the ids of those it has
// that the transcript no longer does.
struct MeetingUnsavedLines {
    QUuid sessionID;
    QList<TranscriptSegment> segments;
    QList<QUuid> removedSegmentIDs;
    bool operator==(const MeetingUnsavedLines&) const = default;

    bool isEmpty() const { return segments.isEmpty() && removedSegmentIDs.isEmpty(); }
    // Against `saved`, the transcript as the manifest on disk holds it; none
    // means no manifest of it was written, so every segment is unsaved.
    static MeetingUnsavedLines of(const MeetingTranscript& transcript, const MeetingTranscript* saved);
    // Brings `manifest` (the same session's, as read from disk) to what the
    // transcript held: removed segments go, changed ones take their kept
    // form in place, new ones follow in their order. The number of segments
    // added or changed.
    qsizetype applyTo(MeetingTranscript& manifest) const;
};

// "live-transcript.reserve" in a recording session's folder: where the
// lines that manifest.json could not take (a full disk) wait for a kill.
// Its blocks are written when the meeting starts and only overwritten in
// place afterwards, so a disk with no room left still takes the lines. It
// has two slots, each a header (sequence, length, digest) and the lines as
// JSON; a write goes to the slot not holding the newest lines, and the
// reader takes the newest slot that is whole, so a write cut off by a kill
// leaves the lines before it. Any thread; callers serialise writes of one
// folder.
class MeetingLiveTranscriptReserve {
public:
    static constexpr QStringView kFileName = u"live-transcript.reserve";
    static constexpr qint64 kSlotBytes = 128 * 1024;
    static constexpr qint64 kHeaderBytes = 40;

    static QString pathIn(const QString& folder);
    // Makes the file (mode 0600, never through a link, never over a file
    // that is there) with both slots written out empty and synced. False
    // when it is there already; throws PosixError when it cannot be made,
    // leaving no file behind.
    static bool create(const QString& folder, FileOps& files);
    enum class WriteOutcome { written, unchanged, noReserve };
    struct Written {
        WriteOutcome outcome = WriteOutcome::noReserve;
        // Segments kept: the earliest that fit a slot.
        qsizetype keptSegments = 0;
    };
    // Puts `lines` into the folder's reserve in place of what it held, and
    // syncs it; nothing when the reserve holds them already or there is no
    // reserve. Throws PosixError for a write that fails, which leaves the
    // lines before it readable.
    static Written write(const QString& folder, const MeetingUnsavedLines& lines, FileOps& files);
    // Whether the newest slot holds any line; false without a reserve.
    static bool holdsLines(const QString& folder, FileOps& files);
    // The newest whole slot's lines; none without a reserve or a whole slot
    // (a damaged one is never read as lines).
    static std::optional<MeetingUnsavedLines> read(const QString& folder, FileOps& files);
    static void remove(const QString& folder, FileOps& files);
};
