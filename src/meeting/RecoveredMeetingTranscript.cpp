/*
 * Converts between the stored transcript and the plain value the recovery works with, and derives
 * the note's texts. Which segments count as spoken and how lines are attributed is decided by
 * `MeetingTranscript` alone: each query rebuilds one from the plain segments, asks it, and
 * converts back where segments are wanted. `meetingNoteTexts` works on the stored type, so
 * recovered and stored transcripts get their texts from the same code.
 */
#include "meeting/RecoveredMeetingTranscript.h"

#include "meeting/store/MeetingTranscript.h"
#include "text/ClockTimestamp.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace {

using RecoveredSegment = RecoveredMeetingTranscript::Segment;

RecoveredSegment recoveredSegmentOf(const TranscriptSegment& segment) {
    RecoveredSegment plain;
    plain.speaker = segment.speaker.isMe() ? RecoveredSegment::Speaker::me : RecoveredSegment::Speaker::remote;
    // A name is kept for remote speakers only; the way back builds `SpeakerLabel::me()` without
    // one.
    plain.remoteName = segment.speaker.isMe() ? std::nullopt : segment.speaker.name;
    plain.startTime = segment.startTime;
    plain.endTime = segment.endTime;
    plain.text = segment.text;
    plain.id = segment.id;
    return plain;
}

// The segments as the transcript's own rules read them.
MeetingTranscript transcriptOfRecovered(const QList<RecoveredSegment>& segments) {
    // Only the segments are filled in. Echo suppression is not carried back, so the result serves
    // the text queries and is no replacement for the stored transcript.
    MeetingTranscript transcript;
    transcript.segments.reserve(segments.size());
    for (const RecoveredSegment& segment : segments) {
        const SpeakerLabel speaker = segment.speaker == RecoveredSegment::Speaker::me
                                         ? SpeakerLabel::me()
                                         : SpeakerLabel::remote(segment.remoteName);
        transcript.segments.append(
            TranscriptSegment{segment.id, speaker, segment.startTime, segment.endTime, segment.text, std::nullopt});
    }
    return transcript;
}

} // namespace

RecoveredMeetingTranscript RecoveredMeetingTranscript::fromTranscript(const MeetingTranscript& transcript) {
    RecoveredMeetingTranscript plain;
    plain.segments.reserve(transcript.segments.size());
    for (const TranscriptSegment& segment : transcript.segments)
        plain.segments.append(recoveredSegmentOf(segment));
    // Only the presence of the echo suppression record survives, not its content.
    plain.echoSuppressionApplied = transcript.echoSuppression.has_value();
    return plain;
}

QList<RecoveredSegment> RecoveredMeetingTranscript::spokenSegments() const {
    QList<RecoveredSegment> spoken;
    for (const TranscriptSegment& segment : transcriptOfRecovered(segments).spokenText())
        spoken.append(recoveredSegmentOf(segment));
    return spoken;
}

QString RecoveredMeetingTranscript::speakerAttributedText() const {
    return transcriptOfRecovered(segments).timestampedSpeakerText();
}

std::optional<RecoveredMeetingTranscript::NoteTexts> RecoveredMeetingTranscript::noteTexts(bool hasMicrophoneTrack) const {
    return meetingNoteTexts(transcriptOfRecovered(segments), hasMicrophoneTrack);
}

std::optional<RecoveredMeetingTranscript::NoteTexts> meetingNoteTexts(const MeetingTranscript& transcript,
                                                                      bool hasMicrophoneTrack) {
    const QList<TranscriptSegment> spoken = transcript.spokenText();
    // Decided by the spoken segments alone, so a transcript of nothing but silence gives no texts
    // even with a microphone track.
    if (spoken.isEmpty())
        return std::nullopt;
    QStringList timestamped;
    QStringList plain;
    timestamped.reserve(spoken.size());
    plain.reserve(spoken.size());
    for (const TranscriptSegment& segment : spoken) {
        // Two blanks after the bracket: the readers of timed lines skip them.
        timestamped.append(u'[' + formatClockTimestamp(segment.startTime) + u" --> "_s +
                           formatClockTimestamp(segment.endTime) + u"]  "_s + segment.text);
        plain.append(segment.text);
    }
    RecoveredMeetingTranscript::NoteTexts texts;
    // For spoken texts "Hi" and "Bye" without a microphone track, `displayText` is "Hi", a blank
    // line, "Bye". The track changes only this text; the timed lines are the same either way and
    // name no speaker.
    texts.displayText = hasMicrophoneTrack ? transcript.timestampedSpeakerText() : plain.join(u"\n\n"_s);
    texts.timestampedText = timestamped.join(u'\n');
    return texts;
}
