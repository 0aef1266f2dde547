/*
 * Derives from an interrupted session's journal and transcript how long the session was, how much
 * of its audio has no text, and where its microphone track belongs. Durations count only when
 * finite and above 0, so a damaged or missing value drops out instead of deciding the result.
 * Nothing is read from disk or changed here.
 */
#include "meeting/store/MeetingRecoveryRecords.h"

#include "meeting/store/MeetingTrackFiles.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace recovery_records {

// A rejected candidate leaves the longest value as it was: 60, NaN, 61.5 and 0 in turn leave 61.5.
void keepLongest(std::optional<double>& longest, std::optional<double> candidate) {
    if (!candidate || !std::isfinite(*candidate) || *candidate <= 0)
        return;
    if (!longest || *candidate > *longest)
        longest = candidate;
}

// How far one side is covered: its live windows, or its last line.
double coveredSecondsOf(const MeetingSessionJournal::TrackRecord& track, const QList<TranscriptSegment>& segments,
                        bool microphoneSide) {
    double covered = liveWindowCoverageSeconds(track.liveTranscriptionWindows.value_or(
        QList<MeetingSessionJournal::LiveTranscriptionWindow>{}));
    for (const TranscriptSegment& segment : segments) {
        // An infinite end time would make the whole track look covered, so such a segment is
        // passed over.
        if (segment.speaker.isMe() == microphoneSide && std::isfinite(segment.endTime))
            covered = std::max(covered, segment.endTime);
    }
    return covered;
}

} // namespace recovery_records

std::optional<double> recoverableMeetingSessionDuration(const MeetingSessionJournal& journal,
                                                        const MeetingTranscript& transcript) {
    std::optional<double> longest;
    recovery_records::keepLongest(longest, journal.systemTrack.duration);
    if (journal.microphoneTrack)
        recovery_records::keepLongest(longest, journal.microphoneTrack->duration);
    // An end before the start gives a negative length, which keepLongest drops.
    if (transcript.endDate && transcript.endDate->isValid() && transcript.startDate.isValid())
        recovery_records::keepLongest(
            longest, static_cast<double>(transcript.startDate.msecsTo(*transcript.endDate)) / 1000.0);
    return longest;
}

std::optional<MeetingUntranscribedTail> recoverableMeetingUntranscribedTail(const RecoverableMeetingSession& session,
                                                                           bool primaryIsMicrophone) {
    const MeetingSessionJournal& journal = session.journal;
    struct Side {
        const MeetingSessionJournal::TrackRecord* track;
        bool microphone;
    };
    std::vector<Side> sides;
    if (primaryIsMicrophone) {
        // Without a microphone record the list of sides stays empty and the result is none.
        if (journal.microphoneTrack)
            sides.push_back({&*journal.microphoneTrack, true});
    } else {
        sides.push_back({&journal.systemTrack, false});
        if (session.microphoneAudioURL && journal.microphoneTrack)
            sides.push_back({&*journal.microphoneTrack, true});
    }
    const QList<TranscriptSegment> none;
    const QList<TranscriptSegment>& segments = session.transcript ? session.transcript->segments : none;
    std::optional<MeetingUntranscribedTail> least;
    for (const Side& side : sides) {
        const std::optional<double> duration = side.track->duration;
        if (!duration || !std::isfinite(*duration) || *duration <= 0)
            continue;
        const double covered = recovery_records::coveredSecondsOf(*side.track, segments, side.microphone);
        // For a 30 s track the allowance is 6 s: text up to 25 s passes, text up to 20 s is
        // reported. From 50 s on the allowance stays at 10 s.
        if (!(std::min(0.2 * *duration, 10.0) < *duration - covered))
            continue;
        // The strict comparison keeps the side listed first, the system track, on a tie.
        if (!least || covered < least->coveredSeconds)
            least = MeetingUntranscribedTail{std::max(covered, 0.0), *duration};
    }
    return least;
}

double recoveredMeetingMicrophoneOffsetSeconds(const MeetingSessionJournal& journal) {
    if (!journal.timelineLead || journal.timelineLead->sampleRate < 1)
        return 0;
    const MeetingSessionJournal::TimelineLead& lead = *journal.timelineLead;
    // Whether the lead was applied to the manifest plays no part here. Without a combined offset,
    // 8000 system and 3200 microphone samples at 16000 give 0.3 s.
    const qint64 samples = lead.combinedMicrophoneOffsetSamples.value_or(lead.systemSamples - lead.microphoneSamples);
    return static_cast<double>(samples) / lead.sampleRate;
}
