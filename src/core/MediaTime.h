#pragma once

#include <cstdint>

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
