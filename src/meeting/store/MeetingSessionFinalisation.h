#pragma once

#include "meeting/store/MeetingEchoSuppressionRecords.h"
#include "meeting/store/MeetingSessionJournal.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

class FileOps;
class MeetingSessionStore;

// The rules start-up recovery applies to interrupted sessions once it has
// inspected them, and the last journal write of a recovered one.

// This program's first release. Every build from it on journals its version
// and whether a session was interrupted while recording or asked to stop; a
// journal without a version, or from before it, says neither reliably.
inline constexpr char16_t kFirstVersionOwingUnreadableNotes[] = u"0.1.0";

// Orders two version texts as numbers where both have digits (so "1.6.10"
// comes after "1.6.8") and by character elsewhere; a text that is a prefix
// of the other comes first. No locale. Negative, 0 or positive.
int compareAppVersions(QStringView a, QStringView b);

// Whether a session whose tracks are all unreadable ("unavailable",
// "invalid" or "missing") still deserves a note: always with spoken text in
// its manifest, otherwise only when a build from
// kFirstVersionOwingUnreadableNotes on says it was interrupted while
// recording or that a stop was asked for. No for a session with a track in
// any other state.
bool isOwedUnreadableNote(const MeetingSessionJournal& journal, bool manifestHasSpokenText);

// A session folder found with the journal read from it.
struct MeetingJournalInFolder {
    QString folderURL;
    MeetingSessionJournal journal;
    bool operator==(const MeetingJournalInFolder&) const = default;
};

// The folders claiming each session, each list in the given order: a
// session claimed by two folders is recovered from neither.
QMap<QUuid, QList<MeetingJournalInFolder>> groupJournalsBySession(const QList<MeetingJournalInFolder>& found);

// The track record to keep once a recovered session is committed: the
// recovered record's file and facts when it found a valid file the disk
// record did not already name, with the disk record's role and live windows;
// otherwise the disk record as it is.
MeetingSessionJournal::TrackRecord
mergeRecoveredTrackRecord(const std::optional<MeetingSessionJournal::TrackRecord>& recovered,
                          const MeetingSessionJournal::TrackRecord& onDisk);

// The journal of a recovered session whose note is in the library: marked
// "messageCommitted" so that no later scan offers it again, with the
// recovered tracks merged in, the transcription "complete" when the note
// has text and "failed" when it has none (a journal already "failed" keeps
// its state and error), and `echoSuppression` replaced when a receipt is
// given. Written under a new path generation of `folder`, stamped `now`,
// only when that changes the journal. Nothing happens when session.json
// does not read or belongs to another session or note. A failed write is
// logged; the note stays committed and the next load finalises again.
// Returns whether session.json now holds the finalised journal. GUI thread.
bool finalizeRecoveredSessionJournal(MeetingSessionStore& store, FileOps& files, const QString& folder,
                                     const MeetingSessionJournal& recovered, bool hasText,
                                     const std::optional<MeetingEchoSuppressionReceipt>& echoSuppression,
                                     const QDateTime& now);
