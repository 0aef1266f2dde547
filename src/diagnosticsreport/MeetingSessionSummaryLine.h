#pragma once

#include "meeting/store/MeetingSessionJournal.h"

#include <QString>
#include <QStringList>

#include <optional>

// One recent meeting session in the diagnostics report: its short id, times,
// lifecycle and how each track was captured, as counts, states and the
// program's own vocabularies. The error text, the app's name, source names
// and file names never appear.
QString meetingSessionSummaryLine(const MeetingSessionJournal& journal);

// The tokens of one track, each opening with `prefix` ("system" or "mic"),
// joined with spaces; "<prefix>=none" for a track that was not planned.
QString meetingTrackSummary(const QString& prefix, const std::optional<MeetingSessionJournal::TrackRecord>& track);

// "present(len=N)" for an error with text after trimming, else none.
std::optional<QString> lastErrorPresenceSummary(const std::optional<QString>& lastError);

// The peak in decibels below full scale, one decimal: "-inf" for silence (or
// a value that is not a level), "0.0" for full scale and above.
QString peakDBFSText(float peak);

// Why the system audio failed, or "system_failure=none"; "=unrecorded" for a
// receipt written before the failure was recorded.
QStringList systemFailureTokens(const MeetingTrackCaptureReceipt& receipt);
// The system stream's interruptions and restarts; none without a record.
QStringList systemStreamTokens(const MeetingTrackCaptureReceipt& receipt);
