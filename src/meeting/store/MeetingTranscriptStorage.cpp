/*
 * Loads, saves and finds meeting transcripts in the folders below the meetings directory, with a
 * cache in memory keyed by session ID. A load reads the manifest, checks the session and its
 * discard marker, attaches the audio tracks and then fills the cache. Lookups walk the disk, take
 * a readable journal's word before a manifest's, and treat a folder that fails with
 * MeetingStoreError as no match. Journal writes go through path generations, so that an older
 * checkpoint cannot replace a newer journal. Two sets in memory record which sessions are being
 * captured or await a writer.
 */
#include "meeting/store/MeetingTranscriptStorage.h"

#include "core/Clock.h"
#include "core/FileOps.h"
#include "core/FileTree.h"
#include "diagnostics/PersistenceBenchmark.h"
#include "core/Log.h"
#include "library/media/MeetingTrackInspection.h"
#include "library/media/MediaFileProbe.h"
#include "meeting/store/MeetingRecordOrdering.h"
#include "meeting/store/MeetingSessionFolders.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A failed lstat counts as missing whatever its reason; a link falls under other, so tests for
// folder or file leave it out.
enum class StoreEntryKind { missing, folder, file, other };

// lstat: a link is never what it points at, so no walk or lookup of the
// store is led out of the meetings folder by one.
StoreEntryKind storeEntryKind(const QString& path, FileOps& ops) {
    struct stat info {};
    if (ops.lstat(QFile::encodeName(path).constData(), &info) != 0)
        return StoreEntryKind::missing;
    if (S_ISDIR(info.st_mode))
        return StoreEntryKind::folder;
    if (S_ISREG(info.st_mode))
        return StoreEntryKind::file;
    return StoreEntryKind::other;
}

// A folder that cannot be listed gives an empty list, so callers see it as one with nothing in it.
QStringList storeFolderNames(const QString& folder, FileOps& ops) {
    QStringList names;
    if (const std::optional<std::vector<QByteArray>> listed = listFolderNames(ops, folder)) {
        names.reserve(qsizetype(listed->size()));
        for (const QByteArray& name : *listed)
            names.append(QFile::decodeName(name));
    }
    return names;
}

bool isHiddenStoreName(const QString& name) {
    return name.startsWith(u'.');
}

// The walk below the meetings folder: hidden entries and links are never
// entered, and a folder that holds either meeting file is kept.
void collectSessionFolders(const QString& folder, FileOps& ops, QSet<QString>& found) {
    const std::optional<std::vector<QByteArray>> listed = listFolderNames(ops, folder);
    // Ends this branch alone; folders already found and the siblings still to come are kept.
    if (!listed)
        return;
    for (const QByteArray& raw : *listed) {
        const QString name = QFile::decodeName(raw);
        if (isHiddenStoreName(name))
            continue;
        // The name alone decides. A folder that holds both files is inserted twice, which the set
        // absorbs.
        if (name == QStringView(kMeetingJournalFileName) || name == QStringView(kMeetingManifestFileName))
            found.insert(QDir::cleanPath(folder));
        const QString child = folder + u'/' + name;
        // The walk goes on below a folder that is itself a session, so nested sessions are found
        // too. Links are not folders here, which also keeps the recursion from going round in a
        // loop.
        if (storeEntryKind(child, ops) == StoreEntryKind::folder)
            collectSessionFolders(child, ops, found);
    }
}

// Track files of a folder without a journal to name them: "system." files
// before other "system" files (the finished track before its crash-safe
// copy), each group in name order, so the choice never depends on the order
// the file system lists them in.
bool trackCandidatePrecedes(const QString& a, const QString& b) {
    // Plain name order would not do: '-' sorts before '.', so "system-a.wav" would come ahead of
    // "system.wav". Comparing the dotted prefix first puts "system.wav" in front.
    const bool aDotted = a.startsWith(u"system."_s);
    const bool bDotted = b.startsWith(u"system."_s);
    if (aDotted != bDotted)
        return aDotted;
    return a < b;
}

} // namespace

// m_generations is set up from m_services, not from the parameter, which has been moved from by
// then. This needs m_services to be declared before m_generations in the class.
MeetingTranscriptStorage::MeetingTranscriptStorage(Services services)
    : m_services(std::move(services)),
      m_generations(m_services.generations ? *m_services.generations : MeetingPathGenerations::shared()) {}

// --- Manifest ------------------------------------------------------------------------

void MeetingTranscriptStorage::saveManifest(const MeetingTranscript& transcript, const QString& folder) {
    // The write comes first: if it throws, the cache keeps its old entry and the live reserve is
    // not emptied, so neither runs ahead of the file.
    writeMeetingManifest(MeetingTranscriptData::fromTranscript(transcript), folder, m_services.files);
    m_cache.insert(transcript.sessionID, transcript);
    emptyLiveTranscriptReserve(transcript.sessionID, folder);
}

MeetingTranscript MeetingTranscriptStorage::loadManifest(const QString& folder, const QUuid& expectedSessionID) {
    return loadManifest(folder, std::optional<QUuid>(expectedSessionID));
}

MeetingTranscript MeetingTranscriptStorage::loadManifest(const QString& folder,
                                                         const std::optional<QUuid>& expectedSessionID) {
    // Every attempt counts, the failed ones too: the count shows what the
    // lookups cost.
    if (m_services.benchmark)
        m_services.benchmark->countManifestFullLoad();
    const MeetingTranscriptData data = readMeetingManifest(folder, m_services.files);
    // The mismatch first: a manifest of another session says nothing about
    // whether the expected one was deleted.
    if (expectedSessionID && data.sessionID != *expectedSessionID)
        throw MeetingStoreError(MeetingStoreError::Kind::sessionMismatch, u"manifest of another session"_s);
    // Asked for the manifest's own ID, so a load without an expected session is refused for a
    // deleted one as well.
    if (discardMarkerState(data.sessionID))
        throw MeetingStoreError(MeetingStoreError::Kind::permanentlyDeleted, u"session has a discard marker"_s);
    MeetingTranscript transcript = MeetingTranscript::fromData(data);
    // Done before the insert, so that the cached copy carries its track files and a later hit need
    // not look for them again.
    attachTrackURLs(transcript, folder);
    m_cache.insert(transcript.sessionID, transcript);
    return transcript;
}

std::optional<MeetingTranscript> MeetingTranscriptStorage::loadTranscript(const QUuid& sessionID) {
    // Asked before the cache, since a session deleted after it was loaded would otherwise still be
    // served from memory. The stale entry is dropped on the way.
    if (discardMarkerState(sessionID)) {
        m_cache.remove(sessionID);
        return std::nullopt;
    }
    if (const auto found = m_cache.constFind(sessionID); found != m_cache.constEnd())
        return *found;
    const std::optional<QString> root = meetingsDirectory();
    if (!root)
        return std::nullopt;
    FileOps& ops = m_services.files;
    // This search looks at fixed depth, a day folder and then its entries, while sessionFolders
    // walks to any depth. A meeting nested deeper is not found here.
    for (const QString& dayName : storeFolderNames(*root, ops)) {
        const QString day = *root + u'/' + dayName;
        if (storeEntryKind(day, ops) != StoreEntryKind::folder)
            continue;
        for (const QString& name : storeFolderNames(day, ops)) {
            const QString entry = day + u'/' + name;
            const StoreEntryKind kind = storeEntryKind(entry, ops);
            // A folder is tried as a session, a plain file as a single record. The length test
            // below leaves out a file named just ".json", which is five characters long and has no
            // name before the ending.
            if (kind == StoreEntryKind::folder) {
                try {
                    // The first folder that loads wins and ends the search, unlike
                    // locateSessionFolder, which refuses two matches. Another session's manifest
                    // throws sessionMismatch, which is caught below like any other store error,
                    // and the search moves on.
                    return loadManifest(entry, std::optional<QUuid>(sessionID));
                } catch (const MeetingStoreError&) {
                }
            } else if (kind == StoreEntryKind::file && name.endsWith(u".json"_s) && name.size() > 5) {
                // A transcript kept as a single record file in the day folder.
                try {
                    MeetingTranscript transcript =
                        MeetingTranscript::fromData(readMeetingTranscriptRecordFile(entry, ops));
                    // Record files are not read through loadManifest, so the session is compared
                    // here. The discard marker of this ID was already asked at the top.
                    if (transcript.sessionID != sessionID)
                        continue;
                    m_cache.insert(sessionID, transcript);
                    return transcript;
                } catch (const MeetingStoreError&) {
                }
            }
        }
    }
    return std::nullopt;
}

QStringList MeetingTranscriptStorage::sessionFolders() const {
    const std::optional<QString> root = meetingsDirectory();
    if (!root)
        return {};
    QSet<QString> found;
    // The root is cleaned first, so the paths built from it do not differ by a trailing slash or a
    // doubled one.
    collectSessionFolders(QDir::cleanPath(*root), m_services.files, found);
    // The one order of session folders: a path's composed scalars, so the
    // listing reads the same whatever form the file system keeps a name in.
    return sortedSessionFolders(QStringList(found.begin(), found.end()));
}

std::optional<MeetingManifestHeader> MeetingTranscriptStorage::readManifestHeader(const QString& folder) {
    // Counted before the read, so failed peeks are included as well.
    if (m_services.benchmark)
        m_services.benchmark->countManifestHeaderPeek();
    try {
        // Neither the cache nor the discard marker is consulted: the caller gets what the file
        // says, or nothing if it cannot be read.
        return readMeetingManifestHeader(folder, m_services.files);
    } catch (const MeetingStoreError&) {
        return std::nullopt;
    }
}

// A readable journal of this same session decides alone; without one the tracks are guessed from
// the file names. The last argument of setTrackURLs records which way was taken, true for the
// journal and false for the names.
void MeetingTranscriptStorage::attachTrackURLs(MeetingTranscript& transcript, const QString& folder) const {
    FileOps& ops = m_services.files;
    std::optional<MeetingSessionJournal> journal;
    try {
        journal = readMeetingSessionJournal(folder, ops);
    } catch (const MeetingStoreError&) {
    }
    // A journal left by another session is ignored, as its track paths say nothing about this
    // transcript, and the names decide instead.
    if (journal && journal->sessionID == transcript.sessionID) {
        const auto located = [&](const std::optional<MeetingSessionJournal::TrackRecord>& track)
            -> std::optional<QString> {
            // A track that the journal does not mark valid is treated as absent, even if its file
            // exists.
            if (!track || track->state != MeetingSessionJournal::TrackState::valid)
                return std::nullopt;
            const std::optional<QString> file = resolveSessionFile(track->relativePath, folder);
            if (!file || storeEntryKind(*file, ops) == StoreEntryKind::missing)
                return std::nullopt;
            return file;
        };
        const std::optional<QString> system = located(journal->systemTrack);
        const std::optional<QString> microphone = located(journal->microphoneTrack);
        // A microphone-only meeting (or one whose system file is gone) has
        // its microphone file as the primary track, as a folder without a
        // journal does: a transcript with no primary track could never be
        // transcribed again, and the re-transcription tells the two cases
        // apart by the journal's system track.
        if (!system && microphone)
            transcript.setTrackURLs(microphone, std::nullopt, true);
        else
            transcript.setTrackURLs(system, microphone, true);
        // Returns even when neither track was located; file names do not overrule a journal that
        // belongs to the session.
        return;
    }
    const std::optional<std::vector<QByteArray>> listed = listFolderNames(ops, folder);
    // The transcript's tracks stay as they were when the folder cannot be listed.
    if (!listed)
        return;
    QStringList systemNames;
    QStringList microphoneNames;
    for (const QByteArray& raw : *listed) {
        const QString name = QFile::decodeName(raw);
        if (isHiddenStoreName(name) || storeEntryKind(folder + u'/' + name, ops) != StoreEntryKind::file)
            continue;
        // The two prefixes differ in strictness: "system-2.wav" is a candidate, while a microphone
        // file must start with "mic." and "microphone.wav" is passed over.
        if (name.startsWith(u"system"_s))
            systemNames.append(name);
        else if (name.startsWith(u"mic."_s))
            microphoneNames.append(name);
    }
    std::sort(systemNames.begin(), systemNames.end(), trackCandidatePrecedes);
    std::sort(microphoneNames.begin(), microphoneNames.end());
    // Takes the first name in order that resolves inside the folder, so one that fails to resolve
    // gives way to the next.
    const auto first = [&](const QStringList& names) -> std::optional<QString> {
        for (const QString& name : names) {
            if (std::optional<QString> file = resolveSessionFile(name, folder))
                return file;
        }
        return std::nullopt;
    };
    const std::optional<QString> system = first(systemNames);
    const std::optional<QString> microphone = first(microphoneNames);
    // Without a separate microphone track there is one primary file, and a lone "mic.wav" takes
    // that place. With the flag set, each file stays in its own role.
    if (transcript.hasMicTrack)
        transcript.setTrackURLs(system, microphone, false);
    else
        transcript.setTrackURLs(system ? system : microphone, std::nullopt, false);
}

void MeetingTranscriptStorage::removeFromCache(const QUuid& sessionID) {
    // Forgets the copy in memory and leaves the files alone; the next loadTranscript searches the
    // disk again.
    m_cache.remove(sessionID);
}

// --- Folders and lookups -------------------------------------------------------------

std::optional<QString> MeetingTranscriptStorage::meetingsDirectory() const {
    if (m_services.meetingAudioFolder) {
        // This folder is asked first; when it gives none, the library path below is used.
        if (std::optional<QString> folder = m_services.meetingAudioFolder())
            return folder;
    }
    if (!m_services.libraryFolder)
        return std::nullopt;
    const std::optional<QString> library = m_services.libraryFolder();
    // An empty library path would turn into "/Audio/Meetings" at the root of the file system.
    if (!library || library->isEmpty())
        return std::nullopt;
    // Not created: lookups under it simply find nothing.
    return QDir::cleanPath(*library + u"/Audio/Meetings"_s);
}

std::optional<QString> MeetingTranscriptStorage::createSessionFolder(const QString& name, const QDateTime& date,
                                                                     const std::optional<QUuid>& sessionID) {
    const std::optional<QString> root = meetingsDirectory();
    if (!root)
        return std::nullopt;
    // The leading :: is needed: without it the name would find this member function and not the
    // free one.
    return ::createSessionFolder(*root, name, date, sessionID, m_services.zone, m_services.files);
}

std::optional<QString> MeetingTranscriptStorage::resolveSessionFile(const QString& relativePath,
                                                                    const QString& folder) const {
    return ::resolveSessionFile(relativePath, folder, m_services.files);
}

std::optional<QString> MeetingTranscriptStorage::locateSessionFolder(const QUuid& sessionID) {
    const QStringList folders = sessionFolders();
    // Counts the folders visited, not the matches.
    if (m_services.benchmark)
        m_services.benchmark->countMeetingFolderScan(folders.size());
    QStringList matches;
    for (const QString& folder : folders) {
        std::optional<MeetingSessionJournal> journal;
        try {
            journal = readMeetingSessionJournal(folder, m_services.files);
        } catch (const MeetingStoreError&) {
        }
        // An unreadable journal leaves this empty and the manifest is asked instead.
        if (journal) {
            // A readable journal decides: its manifest is not asked.
            if (journal->sessionID == sessionID)
                matches.append(folder);
            continue;
        }
        try {
            // Called for its checks, not its result: it throws for another session or a discarded
            // one, and then the folder is no match. A success also leaves the transcript in the
            // cache.
            loadManifest(folder, std::optional<QUuid>(sessionID));
            matches.append(folder);
        } catch (const MeetingStoreError&) {
        }
    }
    // The whole list is searched before this test, because a second folder that claims the same
    // session makes the answer uncertain, and then none is returned.
    if (matches.size() == 1)
        return matches.first();
    if (matches.size() > 1)
        logLine(u"MeetingStorage", u"Refusing ambiguous session lookup for "_s +
                                       sessionID.toString(QUuid::WithoutBraces).toUpper());
    return std::nullopt;
}

// Maps each session ID claimed by exactly one folder to that folder. The journal is read first and
// the manifest header is the fallback, so no manifest is loaded in full. Discard markers are not
// consulted.
QHash<QUuid, QString> MeetingTranscriptStorage::findSessionForMessage() {
    const QStringList folders = sessionFolders();
    QHash<QUuid, QString> index;
    QSet<QUuid> ambiguous;
    for (const QString& folder : folders) {
        std::optional<QUuid> sessionID;
        try {
            sessionID = readMeetingSessionJournal(folder, m_services.files).sessionID;
        } catch (const MeetingStoreError&) {
            if (const std::optional<MeetingManifestHeader> header = readManifestHeader(folder))
                sessionID = header->sessionID;
        }
        if (!sessionID)
            continue;
        // The first folder stays in the index until the loop ends. If the second claim removed it
        // at once, a third folder with the same ID would be inserted as though it were the only
        // one.
        if (index.contains(*sessionID))
            ambiguous.insert(*sessionID);
        else
            index.insert(*sessionID, folder);
    }
    for (const QUuid& sessionID : ambiguous)
        index.remove(sessionID);
    if (m_services.benchmark)
        m_services.benchmark->countMeetingFolderScan(folders.size());
    return index;
}

bool MeetingTranscriptStorage::discardMarkerState(const QUuid& sessionID) const {
    const std::optional<QString> root = meetingsDirectory();
    // With no meetings folder there is no place for a marker, so the session counts as not
    // discarded.
    if (!root)
        return false;
    // A meetings folder that cannot be resolved (a dangling link) is read as
    // given: its marker folder then cannot be found either, and the lookups
    // under it find nothing to bring back.
    const QString resolved = canonicalMeetingPath(*root, m_services.files).value_or(*root);
    return readDiscardMarker(resolved, sessionID, m_services.files).countsAsDiscarded();
}

// --- Journal writes ------------------------------------------------------------------

std::int64_t MeetingTranscriptStorage::nextPathGeneration(const QString& folder) {
    // A writer takes its number before it prepares a checkpoint and hands it to
    // performIfCurrentPathGeneration, which can then tell whether the folder has moved on.
    return m_generations.next(folder);
}

bool MeetingTranscriptStorage::performIfCurrentPathGeneration(const MeetingSessionJournal& journal,
                                                              const QString& folder, std::int64_t generation) {
    const bool written = m_generations.performIfCurrent(
        folder, generation, [&] { writeMeetingSessionJournal(journal, folder, m_services.files); });
    // The reserve is settled against a journal that did reach the disk; a checkpoint that came too
    // late leaves it untouched.
    if (written)
        settleLiveTranscriptReserve(journal, folder);
    return written;
}

void MeetingTranscriptStorage::writeSessionJournal(const MeetingSessionJournal& journal, const QString& folder) {
    // Under the lock with a generation of its own, so a checkpoint prepared
    // before it can never land on top of it.
    m_generations.performAsNewest(folder, [&] { writeMeetingSessionJournal(journal, folder, m_services.files); });
    // Runs after the write, so a write that throws skips it.
    settleLiveTranscriptReserve(journal, folder);
}

// --- Session sets --------------------------------------------------------------------

void MeetingTranscriptStorage::insertActiveCaptureSession(const QUuid& sessionID) {
    // A set, not a counter: inserting an ID twice and removing it once leaves it absent. The same
    // holds for the writer set below, which is independent of this one, so a session can be in
    // both.
    m_activeCaptureSessionIDs.insert(sessionID);
}
void MeetingTranscriptStorage::removeActiveCaptureSession(const QUuid& sessionID) {
    m_activeCaptureSessionIDs.remove(sessionID);
}
bool MeetingTranscriptStorage::isActiveCaptureSession(const QUuid& sessionID) const {
    return m_activeCaptureSessionIDs.contains(sessionID);
}
void MeetingTranscriptStorage::insertWriterPendingSession(const QUuid& sessionID) {
    m_writerPendingSessionIDs.insert(sessionID);
}
void MeetingTranscriptStorage::removeWriterPendingSession(const QUuid& sessionID) {
    m_writerPendingSessionIDs.remove(sessionID);
}
bool MeetingTranscriptStorage::isWriterPendingSession(const QUuid& sessionID) const {
    return m_writerPendingSessionIDs.contains(sessionID);
}

std::optional<MeetingAudioRecovery::Inspection>
MeetingTranscriptStorage::inspectTrackFile(const std::optional<QString>& file) const {
    // No file gives no inspection, which callers can tell apart from the inspection of a bad file.
    if (!file)
        return std::nullopt;
    const AudioFileProbe& probe = m_services.trackProbe ? *m_services.trackProbe : MediaFileProbe::shared();
    return inspectMeetingTrackFile(*file, true, m_services.files, probe);
}

QDateTime MeetingTranscriptStorage::now() const {
    const Clock& clock = m_services.clock ? *m_services.clock : SystemClock::shared();
    // Seconds become whole milliseconds and the rest is cut off, not rounded: 12.3456 gives 12345.
    // The result is in UTC and does not use the configured zone.
    return QDateTime::fromMSecsSinceEpoch(qint64(clock.nowSeconds() * 1000.0), QTimeZone::utc());
}
