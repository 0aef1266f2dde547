#include "meeting/store/MeetingTranscriptStorage.h"

#include "core/FileOps.h"
#include "meeting/store/MeetingSessionFolders.h"

// Interim bodies: the store's own work replaces them.

MeetingTranscriptStorage::MeetingTranscriptStorage(Services services)
    : m_services(std::move(services)),
      m_generations(m_services.generations ? *m_services.generations : MeetingPathGenerations::shared()) {}

void MeetingTranscriptStorage::saveManifest(const MeetingTranscript& transcript, const QString& folder) {
    writeMeetingManifest(MeetingTranscriptData::fromTranscript(transcript), folder, m_services.files);
    m_cache.insert(transcript.sessionID, transcript);
}

MeetingTranscript MeetingTranscriptStorage::loadManifest(const QString& folder, const QUuid& expectedSessionID) {
    return loadManifest(folder, std::optional<QUuid>(expectedSessionID));
}

MeetingTranscript MeetingTranscriptStorage::loadManifest(const QString& folder,
                                                         const std::optional<QUuid>& expectedSessionID) {
    MeetingTranscript transcript = MeetingTranscript::fromData(readMeetingManifest(folder, m_services.files));
    if (expectedSessionID && transcript.sessionID != *expectedSessionID)
        throw MeetingStoreError(MeetingStoreError::Kind::sessionMismatch, QStringLiteral("manifest of another session"));
    m_cache.insert(transcript.sessionID, transcript);
    return transcript;
}

std::optional<MeetingTranscript> MeetingTranscriptStorage::loadTranscript(const QUuid& sessionID) {
    const auto found = m_cache.constFind(sessionID);
    if (found != m_cache.constEnd())
        return *found;
    return std::nullopt;
}

QStringList MeetingTranscriptStorage::sessionFolders() const {
    return {};
}

std::optional<MeetingManifestHeader> MeetingTranscriptStorage::readManifestHeader(const QString& folder) {
    try {
        return readMeetingManifestHeader(folder, m_services.files);
    } catch (const MeetingStoreError&) {
        return std::nullopt;
    }
}

void MeetingTranscriptStorage::attachTrackURLs(MeetingTranscript&, const QString&) const {}

void MeetingTranscriptStorage::removeFromCache(const QUuid& sessionID) {
    m_cache.remove(sessionID);
}

std::optional<QString> MeetingTranscriptStorage::meetingsDirectory() const {
    return m_services.meetingAudioFolder ? m_services.meetingAudioFolder() : std::nullopt;
}

std::optional<QString> MeetingTranscriptStorage::createSessionFolder(const QString& name, const QDateTime& date,
                                                                     const std::optional<QUuid>& sessionID) {
    const std::optional<QString> root = meetingsDirectory();
    if (!root)
        return std::nullopt;
    return ::createSessionFolder(*root, name, date, sessionID, m_services.zone, m_services.files);
}

std::optional<QString> MeetingTranscriptStorage::resolveSessionFile(const QString& relativePath,
                                                                    const QString& folder) const {
    return ::resolveSessionFile(relativePath, folder, m_services.files);
}

std::optional<QString> MeetingTranscriptStorage::locateSessionFolder(const QUuid&) {
    return std::nullopt;
}

QHash<QUuid, QString> MeetingTranscriptStorage::findSessionForMessage() {
    return {};
}

bool MeetingTranscriptStorage::discardMarkerState(const QUuid&) const {
    return false;
}

std::int64_t MeetingTranscriptStorage::nextPathGeneration(const QString& folder) {
    return m_generations.next(folder);
}

bool MeetingTranscriptStorage::performIfCurrentPathGeneration(const MeetingSessionJournal& journal,
                                                              const QString& folder, std::int64_t generation) {
    return m_generations.performIfCurrent(folder, generation,
                                          [&] { writeMeetingSessionJournal(journal, folder, m_services.files); });
}

void MeetingTranscriptStorage::writeSessionJournal(const MeetingSessionJournal& journal, const QString& folder) {
    writeMeetingSessionJournal(journal, folder, m_services.files);
}

void MeetingTranscriptStorage::insertActiveCaptureSession(const QUuid& sessionID) {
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

MeetingSessionStore::PendingMicrophoneReattachResult
MeetingTranscriptStorage::reattachPendingMicrophoneTrack(const QString&) {
    return PendingMicrophoneReattachResult::notPending;
}
