#pragma once

#include "speakers/alignment/MeetingSpeakerRebuild.h"
#include "speakers/alignment/TimestampedLineParsing.h"

#include <QList>

struct MeetingTranscript;
struct TranscriptSegment;

// A stored meeting transcript as speaker identification reads it. Pure; any
// thread.

// The segment's timed lines: with `useSentences` and sentences that fit the
// segment, one line per sentence holding a letter (letterless sentences
// joining the line before them, or the first line), else the whole segment
// as one line.
QList<TimedText> meetingSegmentTimedLines(bool useSentences, const TranscriptSegment& segment);

// Every segment in stored order, the microphone side being the local user's,
// each with its timed lines as above.
QList<MeetingSpeakerSourceSegment> meetingSpeakerSourceSegments(const MeetingTranscript& transcript,
                                                                bool useSentences);
