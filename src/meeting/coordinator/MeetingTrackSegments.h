#pragma once

#include "meeting/store/MeetingTranscript.h"

#include <QList>
#include <QString>

#include <functional>

// "HH:MM:SS.mmm" of a time in seconds, both parts truncated.
QString formatTranscriptTimestamp(double seconds);

// What the stop transaction clears before it transcribes a track's tail. Each
// works in place and keeps the order of what remains.
void removeSegments(QList<TranscriptSegment>& segments,
                    const std::function<bool(const TranscriptSegment&)>& matching, double startingAt);
void removeMicrophoneSegments(QList<TranscriptSegment>& segments, double startingAt);
QList<TranscriptSegment> microphoneSegments(const QList<TranscriptSegment>& segments);
