#include "meeting/store/MeetingTranscriptStorage.h"

#include "core/DurableFile.h"
#include "core/ErrnoName.h"
#include "core/FileOps.h"
#include "core/FileTree.h"
#include "core/Log.h"
#include "meeting/store/MeetingSessionFolders.h"
#include "meeting/store/MeetingStoreFiles.h"
#include "meeting/store/MeetingTrackFiles.h"

#include <QFile>
#include <QSet>
#include <QStringList>

#include <memory>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Journal = MeetingSessionJournal;

QString sessionText(const QUuid& sessionID) {
    return sessionID.toString(QUuid::WithoutBraces).toUpper();
}

bool isWavName(const QString& name) {
    return name.endsWith(u".wav"_s, Qt::CaseInsensitive);
}

// Whether the file at `path` holds no sound: there is none, it is empty, or
// it is a WAV file with no sample after its header (or a header cut short).
// Anything else, a folder or a link in the track's place included, may be
// the user's.
bool holdsNoSamples(const QString& path, FileOps& ops) {
    struct stat info {};
    if (ops.lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT;
    if (!S_ISREG(info.st_mode))
        return false;
    if (info.st_size == 0)
        return true;
    return isWavName(path) && trackReportWavSampleCount(path, qint64(info.st_size), ops) == 0;
}

bool isPresent(const QString& path, FileOps& ops) {
    struct stat info {};
    return ops.lstat(QFile::encodeName(path).constData(), &info) == 0 || errno != ENOENT;
}

// Whether a track of the journal left any sound on disk. The capture writes
// every block to the crash-safe copy before its encoder gets it, so a
// compressed track whose copy holds nothing holds nothing either; one
// without a copy to tell by counts as holding sound.
bool trackLeftNoSound(const MeetingTranscriptStorage& store, const Journal::TrackRecord& track, const QString& folder,
                      QSet<QString>& names) {
    FileOps& ops = store.files();
    std::optional<QString> copy;
    if (track.recoveryRelativePath) {
        copy = store.resolveSessionFile(*track.recoveryRelativePath, folder);
        if (!copy || !holdsNoSamples(*copy, ops))
            return false;
        names.insert(*track.recoveryRelativePath);
    }
    const std::optional<QString> file = store.resolveSessionFile(track.relativePath, folder);
    if (!file)
        return false;
    names.insert(track.relativePath);
    if (holdsNoSamples(*file, ops))
        return true;
    return !isWavName(*file) && copy && isPresent(*copy, ops);
}

// A session that a start left before the meeting recorded anything: a
// journal of this program's builds (which write the crash-safe copy and say
// when a recording began), no line, marker or note in the manifest, no sound
// in any track file, and nothing else in the folder but the store's own
// files and the temporaries of their writes.
bool leftBeforeAnythingWasRecorded(const MeetingTranscriptStorage& store, const QString& folder,
                                   const Journal& journal, const MeetingTranscript* transcript) {
    if (!journal.appVersion || compareAppVersions(*journal.appVersion, kFirstVersionOwingUnreadableNotes) < 0)
        return false;
    if (transcript &&
        (!transcript->segments.isEmpty() || !transcript->markers.isEmpty() || !transcript->notes.trimmed().isEmpty()))
        return false;
    QSet<QString> names{QString::fromUtf16(kMeetingJournalFileName), QString::fromUtf16(kMeetingManifestFileName)};
    if (!trackLeftNoSound(store, journal.systemTrack, folder, names) ||
        (journal.microphoneTrack && !trackLeftNoSound(store, *journal.microphoneTrack, folder, names)))
        return false;
    const std::optional<std::vector<QByteArray>> listed = listFolderNames(store.files(), folder);
    if (!listed)
        return false;
    for (const QByteArray& raw : *listed) {
        const QString name = QFile::decodeName(raw);
        if (!names.contains(name) && !isDurableWriteTemporaryName(name, QString::fromUtf16(kMeetingJournalFileName)) &&
            !isDurableWriteTemporaryName(name, QString::fromUtf16(kMeetingManifestFileName)))
            return false;
    }
    return true;
}

} // namespace

std::optional<UnreadableMeetingSession>
MeetingTranscriptStorage::classifyInterruptedSession(const QString& folder, const MeetingSessionJournal& journal) {
    // A manifest that cannot be loaded only takes away the spoken-text
    // evidence and the transcript; the session is still judged on its journal.
    std::shared_ptr<MeetingTranscript> transcript;
    bool manifestUnread = false;
    if (const std::optional<QString> manifest = resolveSessionFile(journal.manifestRelativePath, folder)) {
        struct stat info {};
        if (m_services.files.lstat(QFile::encodeName(*manifest).constData(), &info) == 0) {
            try {
                transcript =
                    std::make_shared<MeetingTranscript>(loadManifest(folder, std::optional(journal.sessionID)));
                restoreReservedLines(*transcript, folder);
            } catch (const MeetingStoreError&) {
                manifestUnread = true;
            }
        }
    }
    const bool hasSpokenText = transcript && !transcript->spokenText().isEmpty();
    const QString report = trackReport(u"system"_s, journal.systemTrack, folder) + u"; "_s +
                           trackReport(u"mic"_s, journal.microphoneTrack, folder);
    if (isOwedUnreadableNote(journal, hasSpokenText))
        return UnreadableMeetingSession{folder, journal, std::move(transcript), report};
    // A session a start left before it recorded anything would otherwise
    // stay for good and be reported at every start: it goes as the folder of
    // a failed start does. The journal goes last, so a removal cut off
    // halfway is found again.
    if (!manifestUnread && leftBeforeAnythingWasRecorded(*this, folder, journal, transcript.get())) {
        const QByteArray journalName = QFile::encodeName(QString::fromUtf16(kMeetingJournalFileName));
        const int failed = removeFileTree(m_services.files, folder, {journalName});
        if (failed == 0) {
            removeFromCache(journal.sessionID);
            logLine(u"MeetingRecovery", u"Removed session "_s + sessionText(journal.sessionID) +
                                            u": its start ended before anything was recorded — "_s + report);
            return std::nullopt;
        }
        logLine(u"MeetingRecovery", u"Could not remove session "_s + sessionText(journal.sessionID) +
                                        u", whose start ended before anything was recorded: "_s + errnoName(failed));
    }
    logLine(u"MeetingRecovery",
            u"Session "_s + sessionText(journal.sessionID) +
                u" has no readable audio and is not owed a note (recorded by "_s +
                journal.appVersion.value_or(u"an older build"_s) + u", interrupted while recording: "_s +
                boolText(journal.interruptedWhileRecording.value_or(false)) + u", stop requested: "_s +
                boolText(journal.stopTrigger.has_value()) + u") — "_s + report);
    return std::nullopt;
}

QString MeetingTranscriptStorage::trackReport(const QString& label,
                                              const std::optional<MeetingSessionJournal::TrackRecord>& track,
                                              const QString& folder) const {
    if (!track)
        return label + u"=not requested"_s;
    QStringList entries;
    if (std::optional<QString> entry = describeTrackFile(track->relativePath, folder))
        entries.append(*entry);
    if (track->recoveryRelativePath && *track->recoveryRelativePath != track->relativePath) {
        if (std::optional<QString> entry = describeTrackFile(track->recoveryRelativePath, folder))
            entries.append(*entry);
    }
    QString report = label + u'=' + rawText(track->state);
    if (!entries.isEmpty())
        report += u' ' + entries.join(u", "_s);
    return report;
}

std::optional<QString> MeetingTranscriptStorage::describeTrackFile(const std::optional<QString>& relativePath,
                                                                   const QString& folder) const {
    if (!relativePath || relativePath->isEmpty())
        return std::nullopt;
    const QString& name = *relativePath;
    const std::optional<QString> file = resolveSessionFile(name, folder);
    struct stat info {};
    // Only a regular file has a size that says what it holds; a folder at
    // the track's name reports as unreadable, as a missing file does.
    if (!file || m_services.files.stat(QFile::encodeName(*file).constData(), &info) != 0 ||
        !S_ISREG(info.st_mode))
        return name + u" -"_s;
    const qint64 size = qint64(info.st_size);
    QString entry = name + u' ' + QString::number(size) + u" B"_s;
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0 && name.mid(dot + 1).toLower() == u"wav"_s)
        entry += u" ("_s + QString::number(trackReportWavSampleCount(*file, size, m_services.files)) + u" samples)"_s;
    return entry;
}
