/*
 * Keeps meeting sessions as real folders, one per session inside a folder per day, with journal
 * and manifest written through the given FileOps. Saved transcripts also stay in memory, since the
 * track paths of a later load come from there first and from a folder scan otherwise. Conditional
 * journal writes depend on a generation drawn earlier for the same folder. The active and
 * writer-pending sets hold back a microphone reattach while either names the session.
 */
#include "fakes/meeting/MeetingStoreStandIn.h"

#include "core/FileOps.h"
#include "core/Log.h"
#include "library/media/WavFileProbe.h"
#include "meeting/store/MeetingTranscriptData.h"

#include <QDir>
#include <QFileInfo>

MeetingStoreStandIn::MeetingStoreStandIn(QString meetingsFolder, FileOps& ops)
    : MeetingStoreStandIn(std::move(meetingsFolder), ops, MeetingPathGenerations::shared()) {}

MeetingStoreStandIn::MeetingStoreStandIn(QString meetingsFolder, FileOps& ops, MeetingPathGenerations& generations)
    : m_root(std::move(meetingsFolder)), m_ops(ops), m_generations(generations) {}

std::optional<QString> MeetingStoreStandIn::createSessionFolder(const QString& name, const QDateTime& date,
                                                                const std::optional<QUuid>& sessionID) {
    QString folderName;
    // Spaces become dashes and everything else but letters, digits and dashes is dropped,
    // separators and dots included, so the name stays a single path component. "Team Sync: Q3!"
    // gives "team-sync-q3", and "!!!" leaves nothing and falls back to "meeting".
    for (const QChar c : name.toLower()) {
        if (c.isSpace())
            folderName += QLatin1Char('-');
        else if (c.isLetterOrNumber() || c == QLatin1Char('-'))
            folderName += c;
    }
    folderName = folderName.left(50);
    if (folderName.isEmpty())
        folderName = QStringLiteral("meeting");
    // Added after the cut to 50, so a long name can't push the ID out; the result has at most 59
    // characters.
    if (sessionID)
        folderName += QLatin1Char('-') + sessionID->toString(QUuid::WithoutBraces).toLower().left(8);
    const QString day = QDir(m_root).filePath(date.toString(QStringLiteral("yyyy-MM-dd")));
    const QString folder = QDir(day).filePath(folderName);
    // mkpath also succeeds on a folder that is already there, so without this check two sessions
    // of the same name and day would share one.
    if (QFileInfo::exists(folder)) {
        logLine(u"MeetingStorage", QStringLiteral("Refusing to reuse existing session folder: ") + folderName);
        return std::nullopt;
    }
    if (!QDir().mkpath(folder)) {
        logLine(u"MeetingStorage", QStringLiteral("Failed to create folder: mkpath"));
        return std::nullopt;
    }
    return folder;
}

// The file goes first: if writing throws, the cache keeps the transcript of the last save that
// worked.
void MeetingStoreStandIn::saveManifest(const MeetingTranscript& transcript, const QString& folder) {
    writeMeetingManifest(MeetingTranscriptData::fromTranscript(transcript), folder, m_ops);
    m_manifests.insert(transcript.sessionID, transcript);
}

MeetingTranscript MeetingStoreStandIn::loadManifest(const QString& folder, const QUuid& expectedSessionID) {
    MeetingTranscript transcript = MeetingTranscript::fromData(readMeetingManifest(folder, m_ops));
    // Checked before the tracks are attached, because that lookup goes by the ID found in the
    // manifest.
    if (transcript.sessionID != expectedSessionID)
        throw MeetingStoreError(MeetingStoreError::Kind::sessionMismatch, QStringLiteral("manifest of another session"));
    attachTrackURLs(transcript, folder);
    return transcript;
}

void MeetingStoreStandIn::attachTrackURLs(MeetingTranscript& transcript, const QString& folder) const {
    const auto saved = m_manifests.constFind(transcript.sessionID);
    // A cached session takes both paths as saved, even unset ones, and the folder is not scanned.
    if (saved != m_manifests.constEnd()) {
        transcript.systemAudioURL = saved->systemAudioURL;
        transcript.micAudioURL = saved->micAudioURL;
        return;
    }
    std::optional<QString> system;
    std::optional<QString> microphone;
    // Sorted by name, so the first match is the same on every run: "system.m4a" wins over
    // "system.wav". The dot in the prefix keeps "system-recovery.wav" out.
    for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        if (!system && name.startsWith(QStringLiteral("system.")))
            system = QDir(folder).filePath(name);
        if (!microphone && name.startsWith(QStringLiteral("mic.")))
            microphone = QDir(folder).filePath(name);
    }
    transcript.setTrackURLs(system, microphone, !transcript.hasMicTrack);
}

std::int64_t MeetingStoreStandIn::nextPathGeneration(const QString& folder) {
    return m_generations.next(folder);
}

bool MeetingStoreStandIn::performIfCurrentPathGeneration(const MeetingSessionJournal& journal, const QString& folder,
                                                         std::int64_t generation) {
    // The write is handed over as a callback, so checking the generation and writing are not two
    // separate steps here.
    return m_generations.performIfCurrent(folder, generation,
                                          [&] { writeMeetingSessionJournal(journal, folder, m_ops); });
}

void MeetingStoreStandIn::writeSessionJournal(const MeetingSessionJournal& journal, const QString& folder) {
    writeMeetingSessionJournal(journal, folder, m_ops);
}

MeetingSessionStore::PendingMicrophoneReattachResult
MeetingStoreStandIn::reattachPendingMicrophoneTrack(const QString& folder) {
    // Recorded before any check, so requests that end as notPending are listed too.
    m_reattachRequests.append(folder);
    MeetingSessionJournal journal;
    try {
        journal = readMeetingSessionJournal(folder, m_ops);
    } catch (const MeetingStoreError&) {
        // A journal that can't be read counts as nothing to reattach; other exception types pass
        // through to the caller.
        return PendingMicrophoneReattachResult::notPending;
    }
    if (journal.lifecycle != MeetingSessionJournal::Lifecycle::messageCommitted || !journal.microphoneTrack ||
        journal.microphoneTrack->state != MeetingSessionJournal::TrackState::writing)
        return PendingMicrophoneReattachResult::notPending;
    // Tested before the file is opened, as its writer may not be done. The journal stays as it is,
    // so a later call can try again.
    if (m_writerPending.contains(journal.sessionID) || m_active.contains(journal.sessionID))
        return PendingMicrophoneReattachResult::stillQuarantined;
    const WavFileProbe probe;
    const std::optional<MeetingAudioRecovery::Inspection> inspection =
        inspectMeetingTrackFile(QDir(folder).filePath(journal.microphoneTrack->relativePath), false, m_ops, probe);
    journal.microphoneTrack->state =
        inspection ? MeetingSessionJournal::TrackState::valid : MeetingSessionJournal::TrackState::invalid;
    // Without an inspection the size and duration already in the journal are kept, and only the
    // state changes.
    if (inspection) {
        journal.microphoneTrack->byteCount = inspection->byteCount;
        journal.microphoneTrack->duration = inspection->duration;
    }
    // Draws a new generation right before the write, so that one handed out earlier for this
    // folder is no longer the current one.
    const std::int64_t generation = m_generations.next(folder);
    m_generations.performIfCurrent(folder, generation, [&] { writeMeetingSessionJournal(journal, folder, m_ops); });
    return inspection ? PendingMicrophoneReattachResult::reattached : PendingMicrophoneReattachResult::unreadable;
}
