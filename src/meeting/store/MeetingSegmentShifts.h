#pragma once

#include "meeting/store/MeetingSessionJournal.h"
#include "meeting/store/MeetingTranscript.h"

#include <QHash>
#include <QList>

enum class MeetingAudioStream;

// The session clock: its 0 is the start of the meeting recording, while live
// text is timed on each track's pipeline clock, which starts as many samples
// late as the track's file already held when the pipeline began. These move
// transcript times from one clock to the other. All pure.

// The lead journaled at capture start: each track's archived samples (0 when
// absent or negative) at `sampleRate`, not yet applied, with no combined
// offset.
MeetingSessionJournal::TimelineLead makeTimelineLead(const QHash<MeetingAudioStream, qint64>& leadSamples,
                                                     int sampleRate);

// Every segment, of every speaker, moved later by the anchor track's lead
// (the microphone's or the system's samples over `sampleRate`; no move
// without a rate), then each negative time raised to 0. Order and identities
// kept.
QList<TranscriptSegment> shiftingSegmentsToSessionClock(const QList<TranscriptSegment>& segments,
                                                        qint64 systemSamples, qint64 microphoneSamples,
                                                        int sampleRate, bool useMicrophoneLead);

// The segments with every microphone (`me`) segment and its sentences moved
// by `offsetSeconds`, each time held at 0 or later; the far side keeps its
// times. Unchanged for an offset of 0.
QList<TranscriptSegment> shiftingTranscriptSegments(const QList<TranscriptSegment>& segments, double offsetSeconds);
