/*
 * Turns caught exceptions into log text with paths redacted, and epoch seconds into UTC dates.
 */
#include "meeting/coordinator/MeetingCoordinatorSupport.h"

#include "core/Error.h"
#include "core/Redaction.h"

#include <QTimeZone>

#include <cmath>

QString describeMeetingError(const std::exception& error) {
    if (const auto* component = dynamic_cast<const Error*>(&error))
        return redactedPathsInText(component->logDetail());
    return redactedPathsInText(QString::fromUtf8(error.what()));
}

QDateTime meetingDateAt(double secondsSince1970) {
    // Rounded to the nearest millisecond, not cut: 1.2346 s becomes 1235 ms.
    return QDateTime::fromMSecsSinceEpoch(std::llround(secondsSince1970 * 1000.0), QTimeZone::utc());
}
