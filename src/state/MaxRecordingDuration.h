#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <span>

// Automatic stop of a recording after this duration.
enum class MaxRecordingDuration { unlimited, thirtyMinutes, oneHour, twoHours, fourHours, sixHours };

// "Unlimited", "30 min", "1 hour", "2 hours", "4 hours", "6 hours".
QString maxRecordingDurationRawText(MaxRecordingDuration duration);
std::optional<MaxRecordingDuration> maxRecordingDurationFromRaw(QStringView raw);
// Every case, in the order the settings offer them.
std::span<const MaxRecordingDuration> allMaxRecordingDurations();
// The localised label; its key, and English text, is the raw text.
QString maxRecordingDurationLabel(MaxRecordingDuration duration);
