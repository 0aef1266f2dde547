#pragma once

#include <QString>

#include <optional>

// Whether a measured duration is the stored one: both positive and finite,
// differing by at most 1 % of the stored duration, with at least 5 and at
// most 30 seconds of tolerance.
bool durationsAgree(double storedSeconds, double measuredSeconds);

// The latest end time among the timed lines of a timestamped text
// ("[00:01:02.500 --> 00:01:04.000] text", hours optional); none without
// such a line.
std::optional<double> timestampedTextDuration(const QString& timestampedText);
