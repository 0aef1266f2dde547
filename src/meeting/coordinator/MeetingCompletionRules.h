#pragma once

#include "meeting/store/MeetingSessionJournal.h"
#include "meeting/store/MeetingTranscript.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// The decisions of a stopped meeting's completion that need no coordinator:
// how far the live text covered a track, whether and from where its tail is
// transcribed again, and when the journal's lead is applied and where it
// places the microphone. All pure; the moves themselves are the session
// clock's (MeetingSegmentShifts.h).


// A track needs its tail transcribed when the uncovered part is longer than a
// fifth of the recording, at most 10 s.
bool meetingTrackNeedsTail(double durationSeconds, double coverageEnd);

// "<app> - yyyy-MM-dd HH:mm" in local time.
QString meetingStartDateText(const QDateTime& start);
QString meetingCompletionTitle(const QString& appName, const QDateTime& start);

// A segment is on the primary side when it is on the microphone side exactly
// when the primary track is the microphone.
bool isPrimarySideSegment(const TranscriptSegment& segment, const SpeakerLabel& primarySpeaker);

// The tail leads of a stopped meeting: seconds each track file runs ahead of
// the live clock, from a lead with a positive rate whether applied or not.
struct MeetingTailLeads {
    double primary = 0;
    double microphone = 0;
    bool operator==(const MeetingTailLeads&) const = default;
};
MeetingTailLeads meetingTailLeads(const std::optional<MeetingSessionJournal::TimelineLead>& lead,
                                  bool primaryIsMicrophone);

// The full-audio fallback's allowances come from the difference of the two
// leads: the later-starting track may fall short by it.
struct MeetingFallbackLeads {
    double system = 0;
    double microphone = 0;
    bool operator==(const MeetingFallbackLeads&) const = default;
};
MeetingFallbackLeads meetingFallbackLeads(const std::optional<MeetingSessionJournal::TimelineLead>& lead);

// The lead as the completion journals it when it applies it: marked applied,
// with the microphone's place in the combined file; none when the journal's
// lead is missing, applied already, has no rate or counts nothing.
std::optional<MeetingSessionJournal::TimelineLead>
meetingLeadToApply(const std::optional<MeetingSessionJournal::TimelineLead>& lead, bool hasMicrophoneTrack,
                   bool anchorIsMicrophone);

// Seconds at which the microphone track lies in the combined file: 0 unless
// the lead is applied and records an offset.
double meetingMixOffsetSeconds(const std::optional<MeetingSessionJournal::TimelineLead>& lead);

// Every time moved earlier by `lead`, without clamping: a tail read from file
// time back onto the live clock.
QList<TranscriptSegment> shiftedBackByLead(QList<TranscriptSegment> segments, double lead);

// A tail's segments replace the same side's segments from the tail start on;
// the other side's segments stay whatever their times.
void mergeTailSegments(QList<TranscriptSegment>& segments, const QList<TranscriptSegment>& tail,
                       bool microphoneSide, double tailStart);

