#include "meeting/store/MeetingTranscriptStorage.h"

InterruptedMeetingSessions MeetingTranscriptStorage::scanInterruptedSessions() {
    return {};
}

InterruptedMeetingSessions MeetingTranscriptStorage::collectInterruptedSessions(const QStringList&, const QString&) {
    return {};
}

std::optional<MeetingJournalInFolder> MeetingTranscriptStorage::interruptedSessionCandidate(const QString&,
                                                                                           const QString&) {
    return std::nullopt;
}

std::optional<MeetingSessionJournal> MeetingTranscriptStorage::interruptedJournal(const MeetingSessionJournal&,
                                                                                  const QString&) {
    return std::nullopt;
}

std::optional<QString> MeetingTranscriptStorage::readableTrackURL(const MeetingSessionJournal::TrackRecord&,
                                                                  const QString&) {
    return std::nullopt;
}

std::optional<RecoverableMeetingSession>
MeetingTranscriptStorage::makeRecoverableSession(const QList<MeetingJournalInFolder>&,
                                                 QList<UnreadableMeetingSession>&) {
    return std::nullopt;
}
