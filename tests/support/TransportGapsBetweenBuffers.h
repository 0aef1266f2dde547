#pragma once

#include "meeting/store/MeetingTrackCaptureReceipt.h"

#include <vector>

// The receipt's gaps between its first and its last buffer, leaving out
// the wait for the first and the time after the last.
inline std::vector<MeetingTrackTransportReceipt::Gap> gapsBetweenBuffers(const MeetingTrackTransportReceipt& transport) {
    std::vector<MeetingTrackTransportReceipt::Gap> inner;
    const double first = transport.firstCallbackOffsetSeconds.value_or(0);
    const double last = transport.lastCallbackEndOffsetSeconds.value_or(0);
    for (const MeetingTrackTransportReceipt::Gap& gap : transport.gapIntervals)
        if (gap.startOffsetSeconds > first && gap.endOffsetSeconds < last)
            inner.push_back(gap);
    return inner;
}
