#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <optional>
#include <sys/types.h>

class FileOps;
class MeetingDiscardMarkerState;

// The folder tree of the meetings folder: "<meetings>/yyyy-MM-dd/<slug>" per
// session, and the ".discard" folder of tombstones beside the day folders.
// These keep no state; any thread. Locations are compared in canonical form:
// symbolic links resolved first, then the path standardised.

// Meeting folders are private to the user, as the library's own.
inline constexpr mode_t kMeetingFolderMode = 0700;

// The session folder's name for a meeting name: lower-cased by Unicode's
// full, locale-independent rules, blanks (U+0020) as "-", only letters,
// marks, numbers and "-" kept, composed (NFC) so that canonically equivalent
// names give one folder, cut to 50 user-perceived characters, "meeting" when
// nothing is left; then "-" and the first 8 hexadecimal digits of the
// session id, in lower case, when there is one.
QString meetingSessionFolderSlug(const QString& name, const std::optional<QUuid>& sessionID);

// A session folder as a log line may name it: its place redacted as any
// path is (redactedPath), and its own name, made from the meeting's name and
// so perhaps from a window title, only as its length and short hash.
QString loggableSessionFolder(const QString& folder);

// The day folder's name: the date's calendar day in `zone` (the user's own
// time zone in the program), "yyyy-MM-dd" on the Gregorian calendar.
QString meetingDayFolderName(const QDateTime& date, const QTimeZone& zone);

// Creates "<meetingsFolder>/<day>/<slug>", new and empty (mode 0700, the day
// folder too when missing), and gives its path. None, with a log line, when
// anything already exists at that path (the existing one is left as it was)
// or a folder cannot be created. The session folder is made without its
// parents, so two creators of one folder never share it.
std::optional<QString> createSessionFolder(const QString& meetingsFolder, const QString& name, const QDateTime& date,
                                           const std::optional<QUuid>& sessionID, const QTimeZone& zone,
                                           FileOps& ops);

// mkdir -p with the meeting folders' mode. 0, or the errno of the step that failed.
int createMeetingFolderWithParents(const QString& path, FileOps& ops);

// The canonical absolute form of `path`: links resolved by the file system,
// then "." and ".." removed. Components that do not exist yet are kept as
// written below the deepest one that does. None when the path cannot be
// resolved: a dangling link (whose target could lie anywhere), a loop, a
// component that is not a folder, or a lookup that fails.
std::optional<QString> canonicalMeetingPath(const QString& path, FileOps& ops);

// The file a session journal names by `relativePath`, in canonical form, when
// it lies directly inside `folder`: a bare file name without ".." anywhere,
// which is not, or does not lead through a link to, anything outside the
// folder. None otherwise. The file need not exist.
std::optional<QString> resolveSessionFile(const QString& relativePath, const QString& folder, FileOps& ops);

// Whether `folder` is a marker folder to trust: a real folder (not a link)
// named ".discard" whose canonical parent is the canonical `root`. False too
// when its facts cannot be read.
bool isSafeDiscardDirectory(const QString& folder, const QString& root, FileOps& ops);

// What the marker folder of `root` (the meetings folder, links resolved)
// holds for `sessionID`: `damaged` when the marker folder is there but not
// safe, `missing` when the session's lower-case tombstone file is not there,
// `damaged` when that file cannot be read or decoded or names another
// session, else `valid`. Only the lower-case file name is looked at.
MeetingDiscardMarkerState readDiscardMarker(const QString& root, const QUuid& sessionID, FileOps& ops);
