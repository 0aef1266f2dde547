#pragma once

#include "library/projection/DiarizationManagerAlignedSegment.h"
#include "library/record/SpeakerAttributedSegment.h"
#include "library/record/SpeakerTurn.h"
#include "speakers/alignment/TimestampedLineParsing.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>

// A meeting's own transcript made into speaker-attributed pieces: the
// microphone track's lines are the local user's, the system track's go to
// the diarized speaker who clearly owns them. Pure; any thread.

// One segment of a meeting transcript as the rebuild reads it. The meeting
// store's segment type lives above the speaker records, so its caller hands
// the few fields over, with the segment's timed lines already cut (its
// sentences when they fit the segment, else the segment as one line).
struct MeetingSpeakerSourceSegment {
    QUuid id;
    // Spoken into the local microphone (the "me" side).
    bool isMicrophone = false;
    double startTime = 0;
    double endTime = 0;
    QString text;
    QList<TimedText> timedLines;

    bool operator==(const MeetingSpeakerSourceSegment&) const = default;
};

// The cut of one timed line at the turns' boundaries into consecutive
// pieces; never empty.
using TurnBoundarySplit = std::function<QList<TimedText>(const QString& text, const QList<SpeakerTurn>& turns,
                                                         bool allTurns, double startTime, double endTime)>;

// Whether a text is speech: not blank, not exactly "(silence)" once
// trimmed, and holding a letter.
bool isSpokenMeetingText(QStringView text);

// The time of a timestamped line, "%02d:%02d:%02d.%03d", from the seconds
// rounded half away from zero to milliseconds; negative as 0.
QString timestampedLineTime(double seconds);

// The spoken lines ordered by start, then end, one timestamped line each
// with its text on one line; joined by "\n" without a final one.
QString timestampedTextFromLines(const QList<TimedText>& lines);

// The spoken segments of both sides as timestamped lines, ordered by start,
// the far side first at equal starts, then by end and id; empty when none
// is spoken.
QString meetingTimestampedText(const QList<MeetingSpeakerSourceSegment>& segments);

// The timed text's pieces, each given the speaker whose turns cover at least
// 0.55 of the turns' overlap with it and of its length (widened to
// `minimumPieceSeconds` when shorter), and at least `minimumOverlapSeconds`;
// "__mq_others" otherwise. Keys are "unkeyed:" + index + ":" + start ms +
// ":" + end ms.
QList<DiarizationManagerAlignedSegment> unkeyedAlignedSegments(const QString& timestampedText,
                                                               const QList<SpeakerTurn>& turns, bool allTurns,
                                                               double minimumPieceSeconds,
                                                               double minimumOverlapSeconds,
                                                               const TurnBoundarySplit& split);

// The microphone side's spoken lines as "__mq_me", the system side's pieces
// as their dominant diarized speaker (or "__mq_others"), ordered by start,
// a system piece first at equal starts, then by end. Each gets a new id.
QList<SpeakerAttributedSegment> rebuildMeetingSpeakerSegments(const QList<MeetingSpeakerSourceSegment>& segments,
                                                              const QList<SpeakerTurn>& turns, bool allTurns,
                                                              double minimumPieceSeconds,
                                                              double minimumOverlapSeconds,
                                                              const TurnBoundarySplit& split);

// One turn per segment, in order, each with a new id.
QList<SpeakerTurn> speakerTurnsFromSegments(const QList<SpeakerAttributedSegment>& segments);
