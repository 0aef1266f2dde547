#pragma once

#include "meeting/store/MeetingDiscardTombstone.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class FileOps;

// The steps of a meeting's permanent deletion over the meetings folder and
// the file calls: the plan, its tombstone, the purge of the folder and the
// plans of the tombstones on disk. They keep no state and take no lock; a
// folder that changes between two steps is caught by the re-checks each step
// makes of the tombstone on disk and of the folder's own files, so any
// thread may run them. "Resolved" is canonicalMeetingPath: links resolved,
// then standardised.

// The folder that `relativePath` names inside `root`, resolved; none for an
// empty or absolute path, one with an empty, "." or ".." piece, one whose
// first piece is ".discard", or one that resolves to the root itself or
// outside it (through a link). The folder need not exist.
std::optional<QString> resolveFolderRelativePath(const QString& relativePath, const QString& root, FileOps& ops);

// Whether the plan's folder still belongs to the plan's session and note: it
// exists, the tombstone is the session's own under the meetings folder the
// tombstone sits in, the relative path resolves to the folder, and of its
// "session.json" (session and note) and "manifest.json" (session) at least
// one is there and every one that is there reads and names them.
bool verifyFolderOwnership(const MeetingSessionDeletionPlan& plan, FileOps& ops);

// The session's tombstone file in `root`'s ".discard", creating that folder
// (mode 0700, without parents) when nothing is there; none, with a log line
// when the creation fails, unless the folder is a safe marker folder.
std::optional<QString> prepareDiscardMarkerURL(const QString& root, const QUuid& sessionID, FileOps& ops);

// The plan one file of the marker folder describes; none unless it is a
// regular file (not a link) with the extension "json" in any case, it reads
// as a tombstone, and its name without the extension is the tombstone's
// session id in lower case.
std::optional<MeetingSessionDeletionPlan> deletionPlanFromTombstone(const QString& file, const QString& root,
                                                                    FileOps& ops);

// The plan for deleting the note `messageID` of the session for good, with
// `meetingsFolder` as the store finds it. A valid tombstone of this note
// gives its own plan back, one of another note gives none; a damaged marker
// gives the index-only plan; without a marker the folder `candidateFolder`
// gives (asked only then) goes into the plan when it lies inside the
// meetings folder and is provably the session's, else the plan is index-only
// (logged). Writes nothing.
std::optional<MeetingSessionDeletionPlan>
deleteMeeting(const QString& meetingsFolder, const QUuid& sessionID, const QUuid& messageID,
              const std::function<std::optional<QString>()>& candidateFolder, FileOps& ops);

// Puts the plan's tombstone on disk, dated `now` (whole seconds), unless one
// is there: a readable one is kept and answers whether it names the plan's
// session and note; an unreadable one is replaced by an index-only one. The
// folder's path is recorded only while its ownership holds. False, with a
// log line, when the marker folder is unsafe or the write fails.
bool writeDiscardTombstone(const MeetingSessionDeletionPlan& plan, const QDateTime& now, FileOps& ops);

// Removes the folder that the tombstone on disk names, after checking again
// that the tombstone is the plan's, that its paths stay inside the meetings
// folder and that the folder still belongs to the session and note; links
// inside it are removed as links. The plan's own folder is never used. True
// when nothing is left to remove (the folder gone, or an index-only
// tombstone); false, with a log line, when a check or the removal fails.
bool purgeSessionFolder(const MeetingSessionDeletionPlan& plan, FileOps& ops);

// The plans of the well-formed tombstones in the safe marker folder of
// `meetingsFolder`, in name order; empty when there is none. Removes nothing.
QList<MeetingSessionDeletionPlan> purgeDiscardTombstones(const QString& meetingsFolder, FileOps& ops);
