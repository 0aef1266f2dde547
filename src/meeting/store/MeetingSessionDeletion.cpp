/*
 * Deletes a meeting's folder in two steps: a tombstone file naming the session is written outside
 * that folder, and the folder is removed only under a valid tombstone with the same identifiers.
 * deleteMeeting makes the plan, writeDiscardTombstone records it, and purgeSessionFolder reads the
 * tombstone back and checks ownership anew before it removes a folder that still has contents.
 * purgeDiscardTombstones turns the tombstones on disk into plans again, so a removal that was cut
 * short can be taken up later. When ownership cannot be shown, the folder stays and only the index
 * entry is up for deletion.
 */
#include "meeting/store/MeetingSessionDeletion.h"

#include "core/ErrnoName.h"
#include "core/FileOps.h"
#include "core/FileTree.h"
#include "core/Log.h"
#include "core/PathParts.h"
#include "core/StoredJson.h"
#include "meeting/store/MeetingSessionFolders.h"
#include "meeting/store/MeetingSessionJournal.h"
#include "meeting/store/MeetingStoreFiles.h"
#include "meeting/store/MeetingTranscriptData.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// unknown is kept apart from absent because a failed look proves nothing: ownership checks refuse
// on it, and only a definite absent lets a marker folder be created or a purge count as already
// done.
enum class DeletionPresence { absent, present, unknown };

DeletionPresence deletionPresenceAt(const QString& path, FileOps& ops) {
    struct stat info {};
    // lstat looks at the link itself, so a link with a missing target still counts as present.
    // Only ENOENT means absent; an error such as EACCES gives unknown.
    if (ops.lstat(QFile::encodeName(path).constData(), &info) == 0)
        return DeletionPresence::present;
    return errno == ENOENT ? DeletionPresence::absent : DeletionPresence::unknown;
}

QString deletionMarkerFolder(const QString& root) {
    return root + u'/' + QString::fromUtf16(kMeetingDiscardFolderName);
}

// Whether `path` lies strictly below `base` (both resolved).
bool deletionLiesBelow(const QString& path, const QString& base) {
    // The trailing slash keeps /m/ab from counting as below /m/a. A base of / already has one and
    // must not get a second.
    const QString prefix = base.endsWith(u'/') ? base : base + u'/';
    return path.size() > prefix.size() && path.startsWith(prefix);
}

// The meetings folder a tombstone path belongs to: the path without its
// file name and its marker folder, resolved.
std::optional<QString> deletionRootOfTombstone(const QString& tombstoneURL, FileOps& ops) {
    // Two steps up: the first parent is the marker folder, the second the meetings folder that
    // holds it.
    const QString standardised = QDir::cleanPath(tombstoneURL);
    return canonicalMeetingPath(PathParts::parentFolder(PathParts::parentFolder(standardised)), ops);
}

// Ties a tombstone's path to one session: it has to be the very path that session's identifier
// yields under this root. cleanPath works on the text alone, so only spelling such as a doubled
// slash is evened out.
bool deletionTombstoneIsTheSessions(const QString& tombstoneURL, const QString& root, const QUuid& sessionID) {
    return QDir::cleanPath(tombstoneURL) == QDir::cleanPath(meetingDiscardTombstonePath(root, sessionID));
}

MeetingSessionDeletionPlan indexOnlyDeletionPlan(const QString& tombstoneURL, const QUuid& sessionID,
                                                 const QUuid& messageID) {
    // With neither a folder nor a relative path, the plan fails verifyFolderOwnership, so a
    // tombstone newly written from it names no folder to purge.
    return {std::nullopt, tombstoneURL, std::nullopt, sessionID, messageID};
}

// The plan a tombstone stands for: its own path, resolved afresh inside
// the root, and its identifiers.
MeetingSessionDeletionPlan deletionPlanOfTombstone(const MeetingDiscardTombstone& tombstone,
                                                   const QString& tombstoneURL, const QString& root, FileOps& ops) {
    MeetingSessionDeletionPlan plan = indexOnlyDeletionPlan(tombstoneURL, tombstone.sessionID, tombstone.messageID);
    plan.folderRelativePath = tombstone.folderRelativePath;
    // When the recorded path no longer resolves inside the root, folderURL stays empty while the
    // relative path is kept, and ownership cannot be verified.
    if (tombstone.folderRelativePath)
        plan.folderURL = resolveFolderRelativePath(*tombstone.folderRelativePath, root, ops);
    return plan;
}

} // namespace

// Turns a stored relative path into a resolved folder strictly below the root, or none. It checks
// the text first and the resolved path after that, since either alone would let some paths out of
// the root.
std::optional<QString> resolveFolderRelativePath(const QString& relativePath, const QString& root, FileOps& ops) {
    if (relativePath.isEmpty() || relativePath.startsWith(u'/'))
        return std::nullopt;
    // Empty parts are kept so that a//b or a trailing slash shows up as an empty piece and is
    // refused, not quietly collapsed.
    const QStringList pieces = relativePath.split(u'/', Qt::KeepEmptyParts);
    const bool unsafePiece = std::any_of(pieces.cbegin(), pieces.cend(), [](const QString& piece) {
        return piece.isEmpty() || piece == u"." || piece == u"..";
    });
    // The marker folder holds the tombstones of every session, so no path into it may pass as a
    // session folder.
    if (unsafePiece || pieces.first() == QStringView(kMeetingDiscardFolderName))
        return std::nullopt;
    const std::optional<QString> base = canonicalMeetingPath(root, ops);
    if (!base)
        return std::nullopt;
    const std::optional<QString> candidate = canonicalMeetingPath(*base + u'/' + relativePath, ops);
    // A link below the root can lead elsewhere though its text looks fine, so containment is
    // tested on the resolved path.
    if (!candidate || *candidate == *base || !deletionLiesBelow(*candidate, *base))
        return std::nullopt;
    return candidate;
}

// Ownership takes three things together: the tombstone path is the session's own, the relative
// path still leads to the planned folder, and the journal or manifest inside names the session.
// Whatever cannot be determined counts as not owned.
bool verifyFolderOwnership(const MeetingSessionDeletionPlan& plan, FileOps& ops) {
    if (!plan.folderURL || !plan.folderRelativePath ||
        deletionPresenceAt(*plan.folderURL, ops) != DeletionPresence::present)
        return false;
    const std::optional<QString> root = deletionRootOfTombstone(plan.tombstoneURL, ops);
    if (!root || !deletionTombstoneIsTheSessions(plan.tombstoneURL, *root, plan.sessionID))
        return false;
    const std::optional<QString> folder = canonicalMeetingPath(*plan.folderURL, ops);
    // An empty result from the resolver also differs from the folder, so a path that fails to
    // resolve is refused here too.
    if (!folder || resolveFolderRelativePath(*plan.folderRelativePath, *root, ops) != *folder)
        return false;

    const DeletionPresence journal =
        deletionPresenceAt(*folder + u'/' + QString::fromUtf16(kMeetingJournalFileName), ops);
    const DeletionPresence manifest =
        deletionPresenceAt(*folder + u'/' + QString::fromUtf16(kMeetingManifestFileName), ops);
    // A file whose presence cannot be told might name someone else.
    if (journal == DeletionPresence::unknown || manifest == DeletionPresence::unknown)
        return false;
    // A folder with neither file has nothing that ties it to the session.
    if (journal == DeletionPresence::absent && manifest == DeletionPresence::absent)
        return false;
    try {
        if (journal == DeletionPresence::present) {
            const MeetingSessionJournal read = readMeetingSessionJournal(*folder, ops);
            // The journal has to match both identifiers, the manifest only the session's. When
            // both files exist, both have to agree.
            if (read.sessionID != plan.sessionID || read.messageID != plan.messageID)
                return false;
        }
        if (manifest == DeletionPresence::present)
            return readMeetingManifest(*folder, ops).sessionID == plan.sessionID;
    } catch (const MeetingStoreError&) {
        // A file that is present but cannot be read or parsed is no proof, even if the other one
        // matches.
        return false;
    }
    return true;
}

std::optional<QString> prepareDiscardMarkerURL(const QString& root, const QUuid& sessionID, FileOps& ops) {
    const QString folder = deletionMarkerFolder(root);
    if (deletionPresenceAt(folder, ops) == DeletionPresence::absent &&
        ops.mkdir(QFile::encodeName(folder).constData(), kMeetingFolderMode) != 0) {
        // errno is saved before the log text is built, because later calls may overwrite it.
        const int error = errno;
        logLine(u"MeetingStorage", u"Could not prepare discard marker directory: "_s + errnoName(error));
        return std::nullopt;
    }
    // Runs for a folder that was already there as well as for one just made, so whatever sits at
    // that path is checked before a tombstone path is handed out.
    if (!isSafeDiscardDirectory(folder, root, ops))
        return std::nullopt;
    return meetingDiscardTombstonePath(root, sessionID);
}

std::optional<MeetingSessionDeletionPlan> deletionPlanFromTombstone(const QString& file, const QString& root,
                                                                    FileOps& ops) {
    const QString name = PathParts::fileNameOf(file);
    const qsizetype dot = name.lastIndexOf(u'.');
    // The extension is matched in any case, but the part before the last dot has to equal the
    // identifier's file name text exactly.
    if (dot < 0 || name.mid(dot + 1).toLower() != u"json")
        return std::nullopt;
    // lstat: a link is not a regular file, whatever it points at.
    struct stat info {};
    if (ops.lstat(QFile::encodeName(file).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const std::optional<MeetingDiscardTombstone> tombstone = readMeetingDiscardTombstoneFile(file, ops);
    // A tombstone that was renamed or copied under another name is ignored, so a file speaks only
    // for the session in its name.
    if (!tombstone || name.left(dot) != StoredJson::uuidFileNameText(tombstone->sessionID))
        return std::nullopt;
    return deletionPlanOfTombstone(*tombstone, QDir::cleanPath(file), root, ops);
}

std::optional<MeetingSessionDeletionPlan>
deleteMeeting(const QString& meetingsFolder, const QUuid& sessionID, const QUuid& messageID,
              const std::function<std::optional<QString>()>& candidateFolder, FileOps& ops) {
    const std::optional<QString> root = canonicalMeetingPath(meetingsFolder, ops);
    if (!root)
        return std::nullopt;
    const QString tombstoneURL = meetingDiscardTombstonePath(*root, sessionID);
    const MeetingDiscardMarkerState marker = readDiscardMarker(*root, sessionID, ops);

    // An existing marker decides before any folder is looked for: candidateFolder is called only
    // when the marker is missing.
    switch (marker.kind()) {
    case MeetingDiscardMarkerState::Kind::valid: {
        // Read once more: the plan stands on the tombstone as it is now.
        const MeetingDiscardMarkerState again = readDiscardMarker(*root, sessionID, ops);
        // A tombstone made for another message of the same session gives no plan at all, not an
        // index-only one.
        if (again.kind() != MeetingDiscardMarkerState::Kind::valid || again.tombstone()->sessionID != sessionID ||
            again.tombstone()->messageID != messageID)
            return std::nullopt;
        return deletionPlanOfTombstone(*again.tombstone(), tombstoneURL, *root, ops);
    }
    case MeetingDiscardMarkerState::Kind::damaged:
        // A damaged marker cannot say which folder was meant, so the plan names none.
        return indexOnlyDeletionPlan(tombstoneURL, sessionID, messageID);
    case MeetingDiscardMarkerState::Kind::missing:
        break;
    }

    // An empty function is allowed and counts as no folder found.
    const std::optional<QString> found = candidateFolder ? candidateFolder() : std::nullopt;
    const std::optional<QString> candidate = found ? canonicalMeetingPath(*found, ops) : std::nullopt;
    if (candidate && *candidate != *root && deletionLiesBelow(*candidate, *root)) {
        // Cuts off the root and its slash: with root /m, the candidate /m/x/a gives x/a. A root of
        // / already ends in the slash, so nothing extra is skipped.
        const QString relative = candidate->mid(root->size() + (root->endsWith(u'/') ? 0 : 1));
        // Only the relative path goes into the tombstone, so it has to lead back to this same
        // folder when a later purge resolves it.
        if (resolveFolderRelativePath(relative, *root, ops) == *candidate) {
            MeetingSessionDeletionPlan plan{*candidate, tombstoneURL, relative, sessionID, messageID};
            if (verifyFolderOwnership(plan, ops))
                return plan;
        }
    }
    logLine(u"MeetingStorage", u"Meeting folder unavailable or unowned; deleting index only");
    return indexOnlyDeletionPlan(tombstoneURL, sessionID, messageID);
}

// Returns true only when a tombstone with the plan's identifiers is in place, which
// purgeSessionFolder needs before it will act.
bool writeDiscardTombstone(const MeetingSessionDeletionPlan& plan, const QDateTime& now, FileOps& ops) {
    const std::optional<QString> root = deletionRootOfTombstone(plan.tombstoneURL, ops);
    const std::optional<QString> expected = root ? prepareDiscardMarkerURL(*root, plan.sessionID, ops) : std::nullopt;
    // The plan's path is compared with the one worked out afresh, so a plan cannot have a file
    // written anywhere but at its session's marker.
    if (!expected || QDir::cleanPath(*expected) != QDir::cleanPath(plan.tombstoneURL)) {
        logLine(u"MeetingStorage", u"Refusing discard because the marker directory is unsafe");
        return false;
    }

    bool replacingMalformed = false;
    if (deletionPresenceAt(plan.tombstoneURL, ops) != DeletionPresence::absent) {
        // Calling this again for the same deletion succeeds without rewriting the file, and a
        // readable tombstone with other identifiers is left as it is and reported as failure.
        if (const std::optional<MeetingDiscardTombstone> existing =
                readMeetingDiscardTombstoneFile(plan.tombstoneURL, ops))
            return existing->sessionID == plan.sessionID && existing->messageID == plan.messageID;
        logLine(u"MeetingStorage", u"Replacing malformed discard marker without a purge path");
        replacingMalformed = true;
    }

    // A marker damaged from outside says nothing about whose folder this
    // is any more, so its replacement lets the folder stay.
    MeetingDiscardTombstone tombstone{plan.sessionID, plan.messageID, std::nullopt,
                                      QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch(), Qt::UTC)};
    // Failed ownership does not stop the deletion from being recorded. The tombstone is then
    // written without a folder path, and a purge under it leaves the folder alone.
    if (!replacingMalformed && verifyFolderOwnership(plan, ops))
        tombstone.folderRelativePath = plan.folderRelativePath;

    if (const int error = createMeetingFolderWithParents(PathParts::parentFolder(plan.tombstoneURL), ops);
        error != 0) {
        logLine(u"MeetingStorage", u"Refusing unsafe delete; tombstone failed: "_s + errnoName(error));
        return false;
    }
    try {
        writeMeetingDiscardTombstoneFile(tombstone, plan.tombstoneURL, ops);
    } catch (const MeetingStoreError& error) {
        logLine(u"MeetingStorage", u"Refusing unsafe delete; tombstone failed: "_s + error.logDetail());
        return false;
    }
    return true;
}

// Takes only the tombstone's path and the identifiers from the plan. The folder to remove comes
// from the tombstone as read now, so an outdated folderURL in the plan has no effect. The
// tombstone itself is left in place whatever the result.
bool purgeSessionFolder(const MeetingSessionDeletionPlan& plan, FileOps& ops) {
    const QString markerFolder = PathParts::parentFolder(QDir::cleanPath(plan.tombstoneURL));
    const std::optional<QString> root = canonicalMeetingPath(PathParts::parentFolder(markerFolder), ops);
    const std::optional<MeetingDiscardMarkerState> marker =
        root ? std::optional(readDiscardMarker(*root, plan.sessionID, ops)) : std::nullopt;
    if (!marker || marker->kind() != MeetingDiscardMarkerState::Kind::valid ||
        marker->tombstone()->sessionID != plan.sessionID || marker->tombstone()->messageID != plan.messageID) {
        logLine(u"MeetingStorage", u"Refusing purge without matching external tombstone");
        return false;
    }
    const MeetingDiscardTombstone& tombstone = *marker->tombstone();
    // No recorded folder means there is nothing to remove, which counts as success.
    if (!tombstone.folderRelativePath)
        return true;

    const std::optional<QString> folder =
        PathParts::fileNameOf(markerFolder) == QStringView(kMeetingDiscardFolderName) &&
                deletionTombstoneIsTheSessions(plan.tombstoneURL, *root, plan.sessionID)
            ? resolveFolderRelativePath(*tombstone.folderRelativePath, *root, ops)
            : std::nullopt;
    if (!folder) {
        logLine(u"MeetingStorage", u"Refusing purge because the discard path is no longer safe");
        return false;
    }
    // A purge repeated after the folder is gone succeeds, so replaying an old tombstone does no
    // harm. An unknown presence goes on to the ownership check, which refuses it.
    if (deletionPresenceAt(*folder, ops) == DeletionPresence::absent)
        return true;

    // An empty folder is what a purge cut off right after its last file
    // leaves: it holds nothing of anyone's, and no file could prove it is the
    // session's any more.
    if (const std::optional<std::vector<QByteArray>> names = listFolderNames(ops, *folder);
        names && names->empty() && removeFileTree(ops, *folder) == 0)
        return true;
    // Ownership is checked on a new plan built from the folder just resolved and the path in the
    // tombstone, so the check covers exactly what is removed below.
    const MeetingSessionDeletionPlan current{*folder, plan.tombstoneURL, tombstone.folderRelativePath, plan.sessionID,
                                             plan.messageID};
    if (!verifyFolderOwnership(current, ops)) {
        logLine(u"MeetingStorage", u"Refusing purge because Meeting ownership changed");
        return false;
    }
    // The folder's own journal and manifest go last: a purge cut off halfway
    // leaves one of them, so the next load can still prove the folder is the
    // session's and finish, instead of leaving the rest of its audio behind.
    const std::vector<QByteArray> identityLast{QFile::encodeName(QString::fromUtf16(kMeetingManifestFileName)),
                                               QFile::encodeName(QString::fromUtf16(kMeetingJournalFileName))};
    if (const int error = removeFileTree(ops, *folder, identityLast); error != 0) {
        logLine(u"MeetingStorage", u"Session tombstoned but folder removal failed: "_s + errnoName(error));
        return false;
    }
    return true;
}

// Removes nothing itself: it lists the plans the tombstones stand for. A root that does not
// resolve, an unsafe marker folder or one that cannot be listed gives an empty list.
QList<MeetingSessionDeletionPlan> purgeDiscardTombstones(const QString& meetingsFolder, FileOps& ops) {
    const std::optional<QString> root = canonicalMeetingPath(meetingsFolder, ops);
    if (!root)
        return {};
    const QString folder = deletionMarkerFolder(*root);
    if (!isSafeDiscardDirectory(folder, *root, ops))
        return {};
    std::optional<std::vector<QByteArray>> names = listFolderNames(ops, folder);
    if (!names)
        return {};
    // Name order, so that every load replays the same way whatever order
    // the file system lists in.
    std::sort(names->begin(), names->end());
    QList<MeetingSessionDeletionPlan> plans;
    for (const QByteArray& name : *names) {
        // Hidden entries are never tombstones: an unfinished write's
        // temporary among them.
        if (name.startsWith('.'))
            continue;
        // A file that yields no plan is skipped, so one damaged tombstone does not hold up the
        // others.
        if (std::optional<MeetingSessionDeletionPlan> plan =
                deletionPlanFromTombstone(folder + u'/' + QFile::decodeName(name), *root, ops))
            plans.append(std::move(*plan));
    }
    return plans;
}
