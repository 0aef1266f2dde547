#pragma once

#include <QString>
#include <QStringView>

#include <optional>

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

// A persist-failure detail may be shown only when it has at most 800
// characters, each an ASCII letter or digit, a space or one of "_=#<().:-":
// no "/" lets a path through, nothing else lets free text through.
inline constexpr qsizetype kPersistFailureDetailMaximumLength = 800;
bool isShowablePersistFailureDetail(QStringView detail);

// "last_import_rejection=<reason>@<age>" for a known reason recorded between
// 0 and 30 days before `now`; "last_import_rejection=none" otherwise.
QString lastImportRejectionLine(const SettingsStore& defaults, double now);
// "last_import_persist_failure=<first word>@<age>" and, when the detail goes
// on after its first word and one space, that space and the rest. None
// without a showable detail or for a failure in the future; a failure older
// than 30 days removes both of its keys.
std::optional<QString> lastImportPersistFailureLine(SettingsStore& defaults, double now);
// The rejection line, then a line feed and the persist-failure line when
// there is one.
QString importSupportLines(SettingsStore& defaults, double now);

} // namespace SupportBreadcrumbs
