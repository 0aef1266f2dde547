#pragma once

#include <QtGlobal>

// One buffer a capture handled, for the track's transport accounting: where
// it sat on the capture's own clock, how long it was, what it became at
// 16 kHz and whether the track's writer took it.
struct MeetingAudioTransportEvent {
    // The buffer's first sample on the capture's own clock, seconds.
    double sourceStartSeconds = 0;
    double sourceDurationSeconds = 0;
    // Samples of the buffer after conversion to 16 kHz mono.
    qint64 normalizedSampleCount = 0;
    // False: the track writer dropped the buffer.
    bool writerAccepted = false;
    // Monotonic seconds when the capture handled the buffer.
    double callbackUptime = 0;

    bool operator==(const MeetingAudioTransportEvent&) const = default;
};
