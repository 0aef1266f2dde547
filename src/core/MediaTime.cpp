/*
 * Adds, subtracts, compares and rescales rational times, using 128-bit intermediates so that a
 * 64-bit value times a 32-bit timescale cannot overflow. The operators first ask isNumeric(): two
 * numeric operands go to combine, and any other pair goes to nonNumericSum, which decides from the
 * kinds alone. A result that leaves 64 bits becomes an infinity instead of wrapping. The divisions
 * rely on a positive timescale, which isNumeric() has established before they run.
 */
#include "core/MediaTime.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>

namespace mediatime_detail {

using Wide = __int128;

// Division rounding halves away from zero, for arithmetic that has to land
// on a coarser timescale.
Wide divideRounded(Wide numerator, Wide denominator) {
    const bool negative = (numerator < 0) != (denominator < 0);
    const Wide n = numerator < 0 ? -numerator : numerator;
    const Wide d = denominator < 0 ? -denominator : denominator;
    // Adding half the divisor before the truncating division rounds to nearest: -7 over 2 gives (7
    // + 1) / 2 = 4, and then -4.
    const Wide q = (n + d / 2) / d;
    return negative ? -q : q;
}

bool fitsValue(Wide v) {
    return v >= std::numeric_limits<std::int64_t>::min() && v <= std::numeric_limits<std::int64_t>::max();
}

// Sum or difference of two numeric times: exact on the least common
// timescale when that fits, else on the finer of the two, rounded.
MediaTime combine(const MediaTime& lhs, const MediaTime& rhs, int sign) {
    // The least common multiple of two 32-bit scales can need 62 bits, so it is computed in 64 and
    // narrowed only when it fits. 1/2 + 1/3 gets scale 6, the values 3 and 2, and the sum 5/6.
    const std::int64_t common = std::lcm<std::int64_t>(lhs.timescale, rhs.timescale);
    std::int32_t scale = common <= std::numeric_limits<std::int32_t>::max()
        ? static_cast<std::int32_t>(common)
        : std::max(lhs.timescale, rhs.timescale);
    const Wide a = divideRounded(Wide(lhs.value) * scale, lhs.timescale);
    const Wide b = divideRounded(Wide(rhs.value) * scale, rhs.timescale);
    const Wide sum = a + sign * b;
    if (!fitsValue(sum))
        return sum > 0 ? MediaTime::positiveInfinity() : MediaTime::negativeInfinity();
    return MediaTime::make(static_cast<std::int64_t>(sum), scale);
}

MediaTime nonNumericSum(const MediaTime& lhs, const MediaTime& rhs, int sign) {
    using Kind = MediaTime::Kind;
    // Subtracting an infinity adds the opposite one; the other kinds have no sign to turn.
    const auto signedKind = [sign](Kind k) {
        if (sign > 0)
            return k;
        if (k == Kind::positiveInfinity)
            return Kind::negativeInfinity;
        if (k == Kind::negativeInfinity)
            return Kind::positiveInfinity;
        return k;
    };
    const Kind a = lhs.isNumeric() ? Kind::numeric : lhs.kind;
    const Kind b = rhs.isNumeric() ? Kind::numeric : signedKind(rhs.kind);
    // The order sets the precedence: invalid outweighs indefinite, and indefinite outweighs an
    // infinity.
    if (a == Kind::invalid || b == Kind::invalid)
        return MediaTime::invalidTime();
    if (a == Kind::indefinite || b == Kind::indefinite)
        return {0, 0, Kind::indefinite};
    // Infinities that pull in opposite directions have no sum, as when positive infinity is
    // subtracted from itself.
    if (a != Kind::numeric && b != Kind::numeric && a != b)
        return {0, 0, Kind::indefinite};
    // At least one side is not numeric here, because the operators send numeric pairs to combine.
    const Kind infinite = a != Kind::numeric ? a : b;
    return {0, 0, infinite};
}

} // namespace mediatime_detail

using mediatime_detail::Wide;
using mediatime_detail::fitsValue;

MediaTime MediaTime::make(std::int64_t value, std::int32_t timescale) {
    if (timescale <= 0)
        return invalidTime();
    return {value, timescale, Kind::numeric};
}

double MediaTime::seconds() const {
    switch (kind) {
    case Kind::numeric:
        return timescale > 0 ? static_cast<double>(value) / timescale : std::numeric_limits<double>::quiet_NaN();
    case Kind::positiveInfinity:
        return std::numeric_limits<double>::infinity();
    case Kind::negativeInfinity:
        return -std::numeric_limits<double>::infinity();
    default:
        return std::numeric_limits<double>::quiet_NaN();
    }
}

MediaTime MediaTime::convertScale(std::int32_t newTimescale) const {
    if (!isNumeric() || newTimescale <= 0)
        return invalidTime();
    // Integer division of the wide product truncates toward zero.
    const Wide converted = Wide(value) * newTimescale / timescale;
    if (!fitsValue(converted))
        return converted > 0 ? positiveInfinity() : negativeInfinity();
    return make(static_cast<std::int64_t>(converted), newTimescale);
}

MediaTime operator+(const MediaTime& lhs, const MediaTime& rhs) {
    if (lhs.isNumeric() && rhs.isNumeric())
        return mediatime_detail::combine(lhs, rhs, 1);
    return mediatime_detail::nonNumericSum(lhs, rhs, 1);
}

MediaTime operator-(const MediaTime& lhs, const MediaTime& rhs) {
    if (lhs.isNumeric() && rhs.isNumeric())
        return mediatime_detail::combine(lhs, rhs, -1);
    return mediatime_detail::nonNumericSum(lhs, rhs, -1);
}

bool operator<(const MediaTime& lhs, const MediaTime& rhs) {
    if (!lhs.isNumeric() || !rhs.isNumeric())
        return false;
    // Cross-multiplying avoids rounding, and positive timescales keep the direction of the
    // comparison.
    return Wide(lhs.value) * rhs.timescale < Wide(rhs.value) * lhs.timescale;
}

bool operator==(const MediaTime& lhs, const MediaTime& rhs) {
    if (lhs.isNumeric() && rhs.isNumeric())
        return Wide(lhs.value) * rhs.timescale == Wide(rhs.value) * lhs.timescale;
    if (lhs.isNumeric() || rhs.isNumeric())
        return false;
    return lhs.kind == rhs.kind;
}

// Returns lhs on a tie and also when either side is not numeric, so the order of the arguments
// matters then.
MediaTime laterOf(const MediaTime& lhs, const MediaTime& rhs) {
    return lhs < rhs ? rhs : lhs;
}
