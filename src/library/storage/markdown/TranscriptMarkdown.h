#pragma once

#include "library/record/MessageSourceType.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The Markdown copy of a finished transcript: front matter (creation time,
// source, duration, audio file name, a fixed tag), a title line, the
// transcript, and the timestamped transcript folded in a details block when
// there is one. Values are written as they are, unquoted (the duration
// excepted). Pure; any thread.
QString transcriptMarkdown(const QString& transcript, const std::optional<QString>& timestampedText,
                           MessageSourceType source, const QString& audioFileName,
                           std::optional<double> durationSeconds, const QDateTime& createdAt);

// "MM:SS" below an hour, "HH:MM:SS" from an hour on, of the whole seconds
// (truncated toward zero). None for a duration that is not finite or does
// not fit a 64-bit integer.
std::optional<QString> formatTranscriptDuration(double seconds);
