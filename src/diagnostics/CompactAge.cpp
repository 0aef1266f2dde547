#include "diagnostics/CompactAge.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

using namespace Qt::Literals::StringLiterals;

QString formatCompactAge(double seconds) {
    // Converting NaN or a value out of the integer's range is undefined, so
    // those are settled before the truncation.
    if (std::isnan(seconds) || seconds < 0.0)
        return u"0s"_s;
    constexpr double kLongestAge = 1e15;
    const std::int64_t n = static_cast<std::int64_t>(std::trunc(std::min(seconds, kLongestAge)));
    if (n < 60)
        return QString::number(n) + u's';
    if (n <= 3599)
        return QString::number(n / 60) + u'm';
    if (n < 86400)
        return QString::number(n / 3600) + u'h';
    return QString::number(n / 86400) + u'd';
}
