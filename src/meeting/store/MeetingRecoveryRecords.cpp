#include "meeting/store/MeetingRecoveryRecords.h"

#include <cmath>

namespace recovery_records {

void keepLongest(std::optional<double>& longest, std::optional<double> candidate) {
    if (!candidate || !std::isfinite(*candidate) || *candidate <= 0)
        return;
    if (!longest || *candidate > *longest)
        longest = candidate;
}

} // namespace recovery_records

std::optional<double> recoverableMeetingSessionDuration(const MeetingSessionJournal& journal,
                                                        const MeetingTranscript& transcript) {
    std::optional<double> longest;
    recovery_records::keepLongest(longest, journal.systemTrack.duration);
    if (journal.microphoneTrack)
        recovery_records::keepLongest(longest, journal.microphoneTrack->duration);
    if (transcript.endDate && transcript.endDate->isValid() && transcript.startDate.isValid())
        recovery_records::keepLongest(
            longest, static_cast<double>(transcript.startDate.msecsTo(*transcript.endDate)) / 1000.0);
    return longest;
}
