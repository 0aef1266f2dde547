#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Automatic stop of a recording after this duration.
enum class MaxRecordingDuration { unlimited, thirtyMinutes, oneHour, twoHours, fourHours, sixHours };

// "Unlimited", "30 min", "1 hour", "2 hours", "4 hours", "6 hours".
QString maxRecordingDurationRawText(MaxRecordingDuration duration);
std::optional<MaxRecordingDuration> maxRecordingDurationFromRaw(QStringView raw);
