#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

// A stream time as a rational value over a timescale. Only valid, finite
// times are "numeric"; the rest (absent stamps, infinities) take part in
// comparisons as unequal to every numeric time and never in arithmetic.
struct MediaTime {
    enum class Kind : std::uint8_t { invalid, numeric, positiveInfinity, negativeInfinity, indefinite };

    std::int64_t value = 0;
    std::int32_t timescale = 0;
    Kind kind = Kind::invalid;

    static MediaTime make(std::int64_t value, std::int32_t timescale);
    static MediaTime invalidTime() { return {}; }
    static MediaTime positiveInfinity() { return {0, 0, Kind::positiveInfinity}; }
    static MediaTime negativeInfinity() { return {0, 0, Kind::negativeInfinity}; }

    bool isNumeric() const { return kind == Kind::numeric && timescale > 0; }
    double seconds() const;
    // Rounds toward zero; an invalid time when this one is not numeric or the
    // timescale is not positive.
    MediaTime convertScale(std::int32_t newTimescale) const;

    friend MediaTime operator+(const MediaTime& lhs, const MediaTime& rhs);
    friend MediaTime operator-(const MediaTime& lhs, const MediaTime& rhs);
    // Ordering of numeric times by their exact value; false when either is
    // not numeric.
    friend bool operator<(const MediaTime& lhs, const MediaTime& rhs);
    // Same instant (1/2 equals 24000/48000); non-numeric times equal only
    // times of the same kind.
    friend bool operator==(const MediaTime& lhs, const MediaTime& rhs);
};

MediaTime laterOf(const MediaTime& lhs, const MediaTime& rhs);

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
