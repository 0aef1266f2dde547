#include "meeting/store/MeetingTranscriptStorage.h"

std::optional<UnreadableMeetingSession>
MeetingTranscriptStorage::classifyInterruptedSession(const QString&, const MeetingSessionJournal&) {
    return std::nullopt;
}

QString MeetingTranscriptStorage::trackReport(const QString& label,
                                              const std::optional<MeetingSessionJournal::TrackRecord>&,
                                              const QString&) const {
    return label;
}

std::optional<QString> MeetingTranscriptStorage::describeTrackFile(const std::optional<QString>&,
                                                                   const QString&) const {
    return std::nullopt;
}
