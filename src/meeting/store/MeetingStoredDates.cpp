/*
 * Turns dates into the one text form the meeting files hold and back, with JSON helpers on top.
 * Reading and writing share parse: read sends a stored string through it, and put sends its own
 * output through it before touching the object. Nothing is kept between calls but the compiled
 * pattern.
 */
#include "meeting/store/MeetingStoredDates.h"

#include "core/StoredJson.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace MeetingStoredDates {

// The format has no place for milliseconds: 01:02:03.900 is stored as 01:02:03, so only a date on
// a whole second comes back equal.
QString text(const QDateTime& date) {
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

std::optional<QDateTime> parse(QStringView text) {
    // \z, not $: "$" also matches before a final line break.
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(Z|([+-])(\\d{2}):(\\d{2}))\\z"));
    const QRegularExpressionMatch match = pattern.match(text.toString());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const int hour = match.captured(4).toInt();
    const int minute = match.captured(5).toInt();
    const int second = match.captured(6).toInt();
    const QTime time(hour, minute, second);
    // The pattern checks digits only, so 30 February or a second of 60 gets this far and is
    // refused here.
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    if (match.captured(7) != QStringLiteral("Z")) {
        const int hours = match.captured(9).toInt();
        const int minutes = match.captured(10).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // An offset of -01:30 gives (1 * 60 + 30) * 60 * -1 = -5400 seconds, so 00:10:00-01:30
        // becomes 01:40:00 in UTC.
        offsetSeconds = (hours * 60 + minutes) * 60 * (match.captured(8) == QStringLiteral("-") ? -1 : 1);
    }
    return QDateTime(day, time, QTimeZone(offsetSeconds)).toUTC();
}

std::optional<QDateTime> read(const QJsonObject& object, QStringView key) {
    const std::optional<QString> raw = StoredJson::readString(object, key);
    if (!raw)
        return std::nullopt;
    std::optional<QDateTime> date = parse(*raw);
    if (!date)
        throw StoredJsonError(key.toString(), QStringLiteral("not an ISO-8601 date"));
    return date;
}

QDateTime require(const QJsonObject& object, QStringView key) {
    std::optional<QDateTime> date = read(object, key);
    if (!date)
        throw StoredJsonError(key.toString(), QStringLiteral("missing"));
    return *date;
}

void put(QJsonObject& object, QStringView key, const QDateTime& date) {
    // An invalid date comes out as a bare "Z", a year past 9999 with five
    // digits: neither reads back, and one such date makes the whole file
    // unreadable, so the write is refused before the old file is replaced.
    const QString stored = text(date);
    if (!parse(stored))
        throw StoredJsonError(key.toString(), QStringLiteral("not a storable date"));
    StoredJson::put(object, key, stored);
}

} // namespace MeetingStoredDates

// Rounds to the nearest millisecond, so 1.0006 becomes 1001 ms; text() later drops the part below
// a second.
QDateTime meetingDateAt(double secondsSince1970) {
    return QDateTime::fromMSecsSinceEpoch(std::llround(secondsSince1970 * 1000.0), QTimeZone::utc());
}
