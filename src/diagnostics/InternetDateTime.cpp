/*
 * Turns seconds since 1970 into UTC text, once the range check has made the integer conversion
 * safe.
 */
#include "diagnostics/InternetDateTime.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

QString formatInternetDateTime(double secondsSince1970) {
    // Year 1 to year 9999: outside it the text would not be four digits.
    constexpr double kEarliest = -62'135'596'800.0;
    constexpr double kLatest = 253'402'300'799.0;
    // Adding 1.0 admits fractions of the last second: 253402300799.5 still floors into year 9999.
    if (!std::isfinite(secondsSince1970) || secondsSince1970 < kEarliest || secondsSince1970 >= kLatest + 1.0)
        return u"unknown"_s;
    // Truncation would round times before 1970 up; floor takes -0.5 to -1, which is 23:59:59 on
    // 1969-12-31.
    const qint64 whole = static_cast<qint64>(std::floor(secondsSince1970));
    return QDateTime::fromSecsSinceEpoch(whole, QTimeZone::utc()).toString(u"yyyy-MM-ddTHH:mm:ss'Z'"_s);
}
