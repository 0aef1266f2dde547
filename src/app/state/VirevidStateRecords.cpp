#include "app/state/VirevidStateRecords.h"

#include <algorithm>

void RecordingActiveTimeline::start(bool opensSegment, double now) {
    elapsed = 0;
    segmentStartedAt = opensSegment ? std::optional<double>(now) : std::nullopt;
}

void RecordingActiveTimeline::pause(double now) {
    if (!segmentStartedAt)
        return;
    elapsed += std::max(0.0, now - *segmentStartedAt);
    segmentStartedAt.reset();
}

void RecordingActiveTimeline::resume(double now) {
    if (!segmentStartedAt)
        segmentStartedAt = now;
}

void RecordingActiveTimeline::reset() {
    elapsed = 0;
    segmentStartedAt.reset();
}

double RecordingActiveTimeline::activeDuration(double now) const {
    if (!segmentStartedAt)
        return elapsed;
    return elapsed + std::max(0.0, now - *segmentStartedAt);
}
