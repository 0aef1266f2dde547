#include "meeting/store/MeetingTranscriptStorage.h"

#include "core/DurableFile.h"
#include "core/ErrnoName.h"
#include "core/Error.h"
#include "core/FileOps.h"
#include "core/FileTree.h"
#include "core/Log.h"
#include "meeting/store/MeetingRecordOrdering.h"
#include "meeting/store/MeetingSessionFolders.h"
#include "meeting/store/MeetingStoreFiles.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QString scanSessionText(const QUuid& sessionID) {
    return sessionID.toString(QUuid::WithoutBraces).toUpper();
}

// A journal that cannot be read would otherwise vanish from every scan with
// its meeting's audio still on disk: each scan says which folder and why,
// with the folder in its loggable form, and leaves every file as it is.
void logUnreadableScanJournal(const QString& folder, const QString& reason) {
    logLine(u"MeetingStorage",
            u"Skipped unreadable session journal in "_s + loggableSessionFolder(folder) + u": "_s + reason);
}

bool isRecoverableJournalVersion(int version) {
    return version >= 1 && version <= 4;
}

// lstat: whatever stands at the name, a dangling link or a folder too.
bool scanEntryExists(const QString& path, FileOps& ops) {
    struct stat info {};
    return ops.lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool isDirectory(const QString& path, FileOps& ops) {
    struct stat info {};
    return ops.lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// "yyyy-MM-dd", as a day folder is named.
bool isDayFolderName(const QString& name) {
    static const QRegularExpression day(u"^\\d{4}-\\d{2}-\\d{2}$"_s);
    return day.match(name).hasMatch();
}

// A session folder's name ends in "-" and the first 8 hexadecimal digits of
// its session in lower case.
bool isSessionFolderName(const QString& name) {
    static const QRegularExpression session(u"-[0-9a-f]{8}$"_s);
    return session.match(name).hasMatch();
}

// Whether a session folder holds nothing, or only what a first journal
// write cut off before its rename leaves: the state of a start killed
// between making its folder and writing its journal.
bool holdsNothingButAJournalTemporary(const QString& folder, FileOps& ops) {
    const std::optional<std::vector<QByteArray>> names = listFolderNames(ops, folder);
    return names && std::all_of(names->begin(), names->end(), [](const QByteArray& name) {
               return isDurableWriteTemporaryName(QFile::decodeName(name), QString::fromUtf16(kMeetingJournalFileName));
           });
}

// Removes the session folders that no scan would ever see, since they hold
// no journal: those of starts killed before their first journal reached
// the disk. Only "<day>/<name>-<8 hex digits>" folders, as the store makes
// them, are looked at.
void removeSessionFoldersLeftWithoutJournal(const QString& root, FileOps& ops) {
    int removed = 0;
    for (const QByteArray& rawDay : listFolderNames(ops, root).value_or(std::vector<QByteArray>{})) {
        const QString dayName = QFile::decodeName(rawDay);
        const QString day = root + u'/' + dayName;
        if (!isDayFolderName(dayName) || !isDirectory(day, ops))
            continue;
        for (const QByteArray& rawSession : listFolderNames(ops, day).value_or(std::vector<QByteArray>{})) {
            const QString sessionName = QFile::decodeName(rawSession);
            const QString session = day + u'/' + sessionName;
            if (isSessionFolderName(sessionName) && isDirectory(session, ops) &&
                holdsNothingButAJournalTemporary(session, ops) && removeFileTree(ops, session) == 0)
                ++removed;
        }
    }
    if (removed > 0)
        logLine(u"MeetingRecovery",
                u"Removed %1 session folder(s) left by a start before it wrote its journal"_s.arg(removed));
}

} // namespace

InterruptedMeetingSessions MeetingTranscriptStorage::scanInterruptedSessions() {
    const std::optional<QString> root = meetingsDirectory();
    if (!root)
        return {};
    // A meetings folder that cannot be resolved (a dangling link) holds
    // nothing the walk could list either.
    const std::optional<QString> resolvedRoot = canonicalMeetingPath(*root, m_services.files);
    if (!resolvedRoot)
        return {};
    removeSessionFoldersLeftWithoutJournal(*resolvedRoot, m_services.files);
    return collectInterruptedSessions(sessionFolders(), *resolvedRoot);
}

InterruptedMeetingSessions MeetingTranscriptStorage::collectInterruptedSessions(const QStringList& folders,
                                                                                const QString& resolvedRoot) {
    QList<MeetingJournalInFolder> candidates;
    for (const QString& folder : folders) {
        if (std::optional<MeetingJournalInFolder> candidate = interruptedSessionCandidate(folder, resolvedRoot))
            candidates.append(std::move(*candidate));
    }
    InterruptedMeetingSessions found;
    const QMap<QUuid, QList<MeetingJournalInFolder>> groups = groupJournalsBySession(candidates);
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        if (std::optional<RecoverableMeetingSession> session = makeRecoverableSession(group.value(), found.unreadable))
            found.recoverable.append(std::move(*session));
    }
    found.recoverable = sortedInterruptedSessions(std::move(found.recoverable));
    found.unreadable = sortedInterruptedSessions(std::move(found.unreadable));
    return found;
}

std::optional<MeetingJournalInFolder> MeetingTranscriptStorage::interruptedSessionCandidate(const QString& folder,
                                                                                           const QString& resolvedRoot) {
    FileOps& ops = m_services.files;
    const std::optional<QString> resolved = canonicalMeetingPath(folder, ops);
    if (!resolved || *resolved == resolvedRoot)
        return std::nullopt;
    // A folder that leads out of the meetings folder is never recovered: its
    // files are not the store's to rewrite.
    if (!resolved->startsWith(resolvedRoot + u'/'))
        return std::nullopt;
    const QString journalPath = QDir(*resolved).filePath(QString::fromUtf16(kMeetingJournalFileName));
    struct stat info {};
    if (ops.lstat(QFile::encodeName(journalPath).constData(), &info) != 0) {
        // A folder with only a manifest is simply no candidate; a journal
        // whose presence cannot be told may be a meeting's only trace.
        if (const int error = errno; error != ENOENT)
            logUnreadableScanJournal(*resolved, u"session.json cannot be looked at: "_s + errnoName(error));
        return std::nullopt;
    }
    if (S_ISLNK(info.st_mode)) {
        logUnreadableScanJournal(*resolved, u"session.json is a link"_s);
        return std::nullopt;
    }
    MeetingSessionJournal journal;
    try {
        journal = readMeetingSessionJournal(*resolved, ops);
    } catch (const MeetingStoreError& error) {
        logUnreadableScanJournal(*resolved, error.logDetail());
        return std::nullopt;
    }
    if (!isRecoverableJournalVersion(journal.version)) {
        logUnreadableScanJournal(*resolved, u"session.json version %1 is not one of 1 to 4"_s.arg(journal.version));
        return std::nullopt;
    }
    if (discardMarkerState(journal.sessionID))
        return std::nullopt;
    std::optional<MeetingSessionJournal> interrupted = interruptedJournal(journal, *resolved);
    if (!interrupted)
        return std::nullopt;
    return MeetingJournalInFolder{*resolved, std::move(*interrupted)};
}

std::optional<MeetingSessionJournal> MeetingTranscriptStorage::interruptedJournal(const MeetingSessionJournal& journal,
                                                                                  const QString& folder) {
    // A running capture or a pending microphone writer still owns the folder.
    if (m_activeCaptureSessionIDs.contains(journal.sessionID) || m_writerPendingSessionIDs.contains(journal.sessionID))
        return std::nullopt;
    MeetingSessionJournal inspected = inspectRecoverableSession(journal, folder);
    if (inspected.lifecycle != MeetingSessionJournal::Lifecycle::mediaFinalized &&
        inspected.lifecycle != MeetingSessionJournal::Lifecycle::needsAttention)
        return std::nullopt;
    return inspected;
}

std::optional<QString> MeetingTranscriptStorage::readableTrackURL(const MeetingSessionJournal::TrackRecord& track,
                                                                  const QString& folder) {
    if (track.state != MeetingSessionJournal::TrackState::valid)
        return std::nullopt;
    std::optional<QString> file = resolveSessionFile(track.relativePath, folder);
    if (!file || !inspectTrackFile(file))
        return std::nullopt;
    return file;
}

std::optional<RecoverableMeetingSession>
MeetingTranscriptStorage::makeRecoverableSession(const QList<MeetingJournalInFolder>& candidates,
                                                 QList<UnreadableMeetingSession>& unreadable) {
    if (candidates.isEmpty())
        return std::nullopt;
    if (candidates.size() > 1) {
        logLine(u"MeetingStorage", u"Quarantined duplicate recovery session "_s +
                                       scanSessionText(candidates.first().journal.sessionID));
        return std::nullopt;
    }
    const QString& folder = candidates.first().folderURL;
    const MeetingSessionJournal& journal = candidates.first().journal;
    const std::optional<QString> system = readableTrackURL(journal.systemTrack, folder);
    const std::optional<QString> microphone =
        journal.microphoneTrack ? readableTrackURL(*journal.microphoneTrack, folder) : std::nullopt;
    if (!system && !microphone) {
        if (std::optional<UnreadableMeetingSession> session = classifyInterruptedSession(folder, journal))
            unreadable.append(std::move(*session));
        return std::nullopt;
    }
    // Without a readable system file the microphone file is the note's audio
    // itself, not a second track beside it.
    const QString primary = system ? *system : *microphone;
    const std::optional<QString> secondTrack = system ? microphone : std::nullopt;

    std::shared_ptr<MeetingTranscript> transcript;
    const std::optional<QString> manifest = resolveSessionFile(journal.manifestRelativePath, folder);
    if (manifest && scanEntryExists(*manifest, m_services.files)) {
        try {
            transcript = std::make_shared<MeetingTranscript>(loadManifest(folder, std::optional(journal.sessionID)));
        } catch (const MeetingStoreError&) {
            logLine(u"MeetingStorage",
                    u"Quarantined corrupt recovery manifest for "_s + scanSessionText(journal.sessionID));
            return std::nullopt;
        }
        restoreReservedLines(*transcript, folder);
    } else {
        auto created = std::make_shared<MeetingTranscript>();
        created->sessionID = journal.sessionID;
        // ASCII digits in the user's zone, as the coordinator names a meeting
        // it starts, so a recovered meeting reads like any other.
        created->meetingName = journal.appName + u" - "_s +
                               QLocale::c().toString(journal.createdAt.toTimeZone(m_services.zone),
                                                     u"yyyy-MM-dd HH:mm:ss"_s);
        created->appName = journal.appName;
        created->sourceURL = journal.bundleIdentifier;
        created->startDate = journal.createdAt;
        created->contentRevision = 0;
        // The new transcript has no end yet, so this is the longest track.
        if (const std::optional<double> longestTrack = recoverableMeetingSessionDuration(journal, *created))
            created->endDate = journal.createdAt.addMSecs(qint64(std::llround(*longestTrack * 1000.0)));
        created->setTrackURLs(primary, secondTrack, true);
        restoreReservedLines(*created, folder);
        try {
            saveManifest(*created, folder);
        } catch (const MeetingStoreError&) {
            // The full value (type, code, detail), which holds no path.
            logLine(u"MeetingStorage",
                    u"Could not create recovery manifest: "_s + errorLogValue(std::current_exception()));
            return std::nullopt;
        }
        transcript = std::move(created);
    }
    transcript->setTrackURLs(primary, secondTrack, true);
    RecoverableMeetingSession session;
    session.folderURL = folder;
    session.journal = journal;
    session.duration = recoverableMeetingSessionDuration(journal, *transcript);
    session.transcript = std::move(transcript);
    session.primaryAudioURL = primary;
    session.microphoneAudioURL = secondTrack;
    return session;
}
