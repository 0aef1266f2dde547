#pragma once

#include "core/MediaTime.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

// Places the buffers of the system track's successive streams on the one
// continuous track: the first stream as it comes, each restarted stream only
// when its stamps line up with what is written, after silence as long as the
// time that was lost. Not thread-safe: its owner guards it.
class SystemAudioStreamTimeline {
public:
    struct Pad {
        MediaTime start;
        std::int64_t sourceFrames = 0;
        std::int64_t normalizedSamples = 0;
        double seconds = 0.0;
        friend bool operator==(const Pad&, const Pad&) = default;
    };

    struct Append {
        std::optional<Pad> pad;
        friend bool operator==(const Append&, const Append&) = default;
    };
    struct Reject {
        QString message;
        friend bool operator==(const Reject&, const Reject&) = default;
    };
    struct Drop {
        friend bool operator==(const Drop&, const Drop&) = default;
    };
    using Decision = std::variant<Append, Reject, Drop>;

    // After this many overlapping first buffers in a row a restarted stream
    // is taken as one that will never line up.
    static constexpr int overlapRejectLimit = 33;

    void beginSegment();
    Decision decide(const MediaTime& presentationTime, const MediaTime& duration, std::int32_t normalizedRate,
                    double arrival, double sourceRate);

    // The capture refuses the segment itself when a pad cannot be written.
    void rejectSegment() { segmentRejected = true; }

    int segments = 1;
    bool segmentPlaced = true;
    bool segmentRejected = false;
    std::optional<MediaTime> lastEnd;
    std::optional<double> lastArrival;
    int droppedOverlapBuffers = 0;

    friend bool operator==(const SystemAudioStreamTimeline&, const SystemAudioStreamTimeline&) = default;

private:
    Decision appendAfterGap(const MediaTime& presentationTime, std::int32_t normalizedRate, double sourceRate);
    void recordAppend(const MediaTime& presentationTime, const MediaTime& duration, double arrival);
};
