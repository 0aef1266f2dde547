#pragma once

#include "meeting/capture/MeetingMicrophoneRestartPolicy.h"

#include <optional>

// Places every segment of the microphone track (the audio of one engine run)
// so that the track continues where it ended and the time the microphone was
// lost becomes silence of the same length. Times in seconds: raw times as the
// engine stamps them, wall times on the host clock, source times on the
// track's own time line. Not thread-safe: the capture guards it with its lock.
struct MeetingMicrophoneSegmentTimeline {
    // Where one buffer goes: the silence to write in front of it and its
    // start on the track.
    struct Placement {
        MeetingMicrophoneRestartPolicy::SilencePad pad;
        double sourceStart = 0;
        bool operator==(const Placement&) const = default;
    };

    std::optional<double> lastSourceEnd;
    std::optional<double> lastWallEnd;
    std::optional<double> segmentRawOrigin;
    double segmentSourceBase = 0;
    std::optional<double> firstSegmentStartWall;
    qint64 segmentsStarted = 0;
    bool operator==(const MeetingMicrophoneSegmentTimeline&) const = default;

    // Back to the state of a capture that has not started a segment.
    void reset();
    // An engine was started as a new segment at host time `nowWall`.
    void beginSegment(double nowWall);
    // Places a buffer of the current segment and advances the placed end.
    Placement place(double rawTime, double wallStart, double duration);
};
