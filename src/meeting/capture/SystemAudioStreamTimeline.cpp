/*
 * Decides for each buffer whether it is appended, dropped or rejected, so that successive stream
 * segments form one track. beginSegment clears the segment's flags but keeps lastEnd and
 * lastArrival, against which decide tests the next segment's first buffers. Once a segment is
 * placed, its buffers are appended untested; once rejected, they are dropped until the next
 * beginSegment. The gap must be computed before recordAppend moves lastEnd.
 */
#include "meeting/capture/SystemAudioStreamTimeline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {
using Wide = __int128;
}

void SystemAudioStreamTimeline::beginSegment() {
    ++segments;
    segmentPlaced = false;
    segmentRejected = false;
    droppedOverlapBuffers = 0;
}

SystemAudioStreamTimeline::Decision SystemAudioStreamTimeline::decide(const MediaTime& presentationTime,
                                                                      const MediaTime& duration,
                                                                      std::int32_t normalizedRate, double arrival,
                                                                      double sourceRate) {
    if (segmentRejected)
        return Drop{};
    if (segmentPlaced) {
        recordAppend(presentationTime, duration, arrival);
        return Append{};
    }
    // Also taken by a later segment if no buffer so far had a numeric time, since lastEnd is then
    // still empty.
    if (!lastEnd || !lastArrival) {
        segmentPlaced = true;
        droppedOverlapBuffers = 0;
        recordAppend(presentationTime, duration, arrival);
        return Append{};
    }

    // A restarted stream's first buffer: its stamp jump must match the time
    // that really passed, or its clock started anew.
    const double ptsGap = (presentationTime - *lastEnd).seconds();
    const double length = duration.isNumeric() ? std::max(duration.seconds(), 0.0) : 0.0;
    // With lastArrival 10.0, arrival 13.1 and length 0.1 this gives 3.0, so a stamp gap of 3.2
    // lines up.
    const double arrivalGap = arrival - *lastArrival - length;
    const bool linesUp = std::isfinite(ptsGap) && std::isfinite(arrivalGap) && ptsGap >= -0.25 && ptsGap <= 120.0
        && std::abs(ptsGap - arrivalGap) <= 2.0 && sourceRate > 0.0;
    if (!linesUp) {
        segmentRejected = true;
        return Reject{QString::asprintf("timestamps do not line up (pts gap %.6f s, arrival gap %.3f s)", ptsGap,
                                        arrivalGap)};
    }
    // An overlap of up to 0.25 s gets here. The buffer is dropped whole and not recorded, so the
    // next one is tested against the same end.
    if (presentationTime < *lastEnd) {
        ++droppedOverlapBuffers;
        if (droppedOverlapBuffers >= overlapRejectLimit) {
            segmentRejected = true;
            return Reject{QStringLiteral("restarted stream keeps overlapping the written track")};
        }
        return Drop{};
    }

    Decision decision = appendAfterGap(presentationTime, normalizedRate, sourceRate);
    segmentPlaced = true;
    droppedOverlapBuffers = 0;
    recordAppend(presentationTime, duration, arrival);
    return decision;
}

SystemAudioStreamTimeline::Decision SystemAudioStreamTimeline::appendAfterGap(const MediaTime& presentationTime,
                                                                              std::int32_t normalizedRate,
                                                                              double sourceRate) {
    // The rate passed the line-up test, so it is positive; absurd rates are
    // held to the timescale's range.
    const double rounded = std::min(std::round(sourceRate), double(std::numeric_limits<std::int32_t>::max()));
    const auto rate = static_cast<std::int32_t>(rounded);
    // A rate below 0.5 rounds to 0, which would divide by zero below.
    if (rate < 1)
        return Append{};
    const MediaTime gap = (presentationTime - *lastEnd).convertScale(rate);
    if (!gap.isNumeric() || gap.value < 1)
        return Append{};
    Pad pad;
    pad.start = *lastEnd;
    pad.sourceFrames = gap.value;
    // The product is taken in 128 bits so it cannot overflow; 24000 frames at 48000 become 8000
    // samples at 16000.
    pad.normalizedSamples = static_cast<std::int64_t>(Wide(gap.value) * normalizedRate / rate);
    pad.seconds = static_cast<double>(gap.value) / rate;
    return Append{pad};
}

void SystemAudioStreamTimeline::recordAppend(const MediaTime& presentationTime, const MediaTime& duration,
                                             double arrival) {
    if (presentationTime.isNumeric() && duration.isNumeric()) {
        const MediaTime end = presentationTime + duration;
        // A buffer that ends earlier never moves the end back.
        lastEnd = lastEnd ? laterOf(*lastEnd, end) : end;
    } else if (!lastEnd && presentationTime.isNumeric()) {
        lastEnd = presentationTime;
    }
    lastArrival = arrival;
}
