#include "meeting/capture/MeetingMicrophoneSegmentTimeline.h"

#include <algorithm>

namespace {

// Negative and NaN both count as no time: a NaN gap must not poison the
// segment base that every later buffer is placed from.
double nonNegative(double seconds) {
    return seconds > 0 ? seconds : 0;
}

} // namespace

void MeetingMicrophoneSegmentTimeline::reset() {
    *this = MeetingMicrophoneSegmentTimeline{};
}

void MeetingMicrophoneSegmentTimeline::beginSegment(double nowWall) {
    segmentRawOrigin.reset();
    ++segmentsStarted;
    if (!firstSegmentStartWall)
        firstSegmentStartWall = nowWall;
}

MeetingMicrophoneSegmentTimeline::Placement MeetingMicrophoneSegmentTimeline::place(double rawTime, double wallStart,
                                                                                     double duration) {
    Placement placement;
    if (!segmentRawOrigin) {
        segmentRawOrigin = rawTime;
        if (lastWallEnd && lastSourceEnd) {
            // The base advances by the whole gap even when it is too short to
            // pad, so the track keeps the meeting's time.
            const double gap = nonNegative(wallStart - *lastWallEnd);
            placement.pad = MeetingMicrophoneRestartPolicy::silencePad(gap);
            segmentSourceBase = *lastSourceEnd + gap;
        } else if (!lastWallEnd && segmentsStarted >= 2 && firstSegmentStartWall) {
            // Earlier segments delivered nothing: the track begins with the
            // silence since the first of them started.
            const double gap = nonNegative(wallStart - *firstSegmentStartWall);
            placement.pad = MeetingMicrophoneRestartPolicy::silencePad(gap);
            segmentSourceBase = rawTime;
        } else {
            segmentSourceBase = rawTime;
        }
    }
    placement.sourceStart = segmentSourceBase + (rawTime - *segmentRawOrigin);

    const double placedDuration = nonNegative(duration);
    const double sourceEnd = placement.sourceStart + placedDuration;
    const double wallEnd = wallStart + placedDuration;
    lastSourceEnd = lastSourceEnd ? std::max(*lastSourceEnd, sourceEnd) : sourceEnd;
    lastWallEnd = lastWallEnd ? std::max(*lastWallEnd, wallEnd) : wallEnd;
    return placement;
}
