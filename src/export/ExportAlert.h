#pragma once

#include "export/TranscriptExportFormat.h"
#include "platform/dialogs/DialogService.h"

#include <QString>

#include <exception>

// The alert every export failure is shown in, and the save panel of a
// subtitle file. GUI thread.
namespace SubtitleExporter {

// "Export Failed" with the text and one OK button, in the style. Returns at
// once: the dialog service shows alerts without blocking, and nothing waits
// for this one's answer.
void showExportAlert(DialogService& dialogs, const QString& text, AlertSpec::Style style);

// The save panel of a format: its own content type's glob patterns as the
// one filter, the base name with the format's extension proposed.
SavePanelSpec exportSavePanelSpec(const QString& baseName, TranscriptExportFormat format);
// The same for a subtitle format.
SavePanelSpec configureSubtitleSavePanel(const QString& baseName, SubtitleFileFormat format);

// The user's reading of a failed export write: our own error's text and,
// for a failed system call, the system's own words for its error number.
QString exportWriteFailureDescription(const std::exception_ptr& error);
// "Failed to save file: " and that reading, for the critical alert.
QString exportWriteFailureAlertText(const std::exception_ptr& error);

} // namespace SubtitleExporter
