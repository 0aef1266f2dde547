#pragma once

#include "meeting/store/MeetingTranscript.h"

#include <QList>

// The segments with every microphone (`me`) segment and its sentences moved
// by `offsetSeconds`, each time held at 0 or later; the far side keeps its
// times. Unchanged for an offset of 0.
QList<TranscriptSegment> shiftingTranscriptSegments(const QList<TranscriptSegment>& segments, double offsetSeconds);
