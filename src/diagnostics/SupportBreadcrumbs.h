#pragma once

#include <QString>

class SettingsStore;

// Privacy-safe breadcrumbs for a support request: how the last recording was
// started, from a fixed list of names, and why the last import was refused.
// Main thread; never throws.
namespace SupportBreadcrumbs {

inline constexpr auto kLastRecordingTriggerKey = "support.lastRecordingTrigger";
inline constexpr auto kLastRecordingTriggerAtKey = "support.lastRecordingTriggerAt";
inline constexpr auto kLastImportRejectionKey = "support.lastImportRejection";
inline constexpr auto kLastImportRejectionAtKey = "support.lastImportRejectionAt";
inline constexpr auto kLastImportPersistFailureKey = "support.lastImportPersistFailure";
inline constexpr auto kLastImportPersistFailureAtKey = "support.lastImportPersistFailureAt";
// Breadcrumbs older than 30 days tell nothing about the problem at hand.
inline constexpr double kRetentionSeconds = 2'592'000.0;

// "normal-recording", "fn", "shortcut", "meeting-manual" or
// "meeting-automatic", at `time` (seconds since 1970). Any other name is
// ignored and the previous breadcrumb stays.
void recordLastRecordingTrigger(SettingsStore& defaults, const QString& trigger, double time);
// The stored trigger while it is recent (a time in the future counts as
// recent), else "unknown".
QString recentRecordingTrigger(const SettingsStore& defaults, double now);
// The reason code of a refused import ("recording", "unsupported",
// "drop_unreadable") and its time (seconds since 1970), reason first; every
// refusal replaces the previous one.
void recordLastImportRejection(SettingsStore& defaults, const QString& reason, double time);
// An imported file became a note that the library could not save: the
// rejection "persist_failed" and the failure detail (no user content), both
// at `time` (seconds since 1970).
void recordImportPersistFailure(SettingsStore& defaults, const QString& detail, double time);

} // namespace SupportBreadcrumbs
