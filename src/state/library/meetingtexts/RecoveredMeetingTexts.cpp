#include "state/library/meetingtexts/RecoveredMeetingTexts.h"

#include "text/ClockTimestamp.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

std::optional<RecoveredMeetingTexts> makeRecoveredMeetingTexts(RecoveredMeetingTranscript& transcript,
                                                               const QUuid& sessionID, bool hasMicrophoneTrack,
                                                               bool passThrough,
                                                               const MeetingSessionRecovery& recover) {
    // A one-sided meeting has no local track to suppress against.
    const bool applyEchoSuppression = hasMicrophoneTrack && !transcript.echoSuppressionApplied;
    if (recover)
        recover(transcript, sessionID, applyEchoSuppression, passThrough);

    const QList<RecoveredMeetingTranscript::Segment> spoken = transcript.spokenSegments();
    if (spoken.isEmpty())
        return std::nullopt;

    RecoveredMeetingTexts texts;
    QStringList timestamped;
    QStringList plain;
    for (const RecoveredMeetingTranscript::Segment& segment : spoken) {
        timestamped.append(u"[%1 --> %2]  %3"_s.arg(formatClockTimestamp(segment.startTime),
                                                     formatClockTimestamp(segment.endTime), segment.text));
        plain.append(segment.text);
    }
    texts.displayText = hasMicrophoneTrack ? transcript.speakerAttributedText() : plain.join(u"\n\n"_s);
    texts.timestampedText = timestamped.join(u'\n');
    return texts;
}
