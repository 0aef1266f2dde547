/*
 * Builds the dialog specs and texts used when an export asks for a destination or fails. A
 * subtitle format is first mapped to its transcript format, so both save panel functions fill the
 * spec in one place. The failure text is built in layers: the error's own description, then the
 * sentence around it.
 */
#include "export/ExportAlert.h"

#include "core/DurableWriteError.h"
#include "core/Error.h"
#include "core/LocalizedText.h"
#include "export/SubtitleCueTranslationError.h"
#include "export/SubtitleExporter.h"

#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kExportFailedTitle{"SubtitleExporter", "export_failed", "Export Failed", "Export Failed"};
constexpr LocalizedText kExportAlertOK{"SubtitleExporter", "OK", "OK"};
constexpr LocalizedText kExportWriteFailedFallback{"SubtitleExporter", "export_write_failed",
                                                   "Description of a failed export write without a reason",
                                                   "The file could not be saved."};

// Anything but vtt becomes srt, so a further subtitle format would need its own case here.
TranscriptExportFormat exportFormatOfSubtitle(SubtitleFileFormat format) {
    return format == SubtitleFileFormat::vtt ? TranscriptExportFormat::vtt : TranscriptExportFormat::srt;
}

} // namespace

namespace SubtitleExporter {

void showExportAlert(DialogService& dialogs, const QString& text, AlertSpec::Style style) {
    AlertSpec alert;
    alert.title = kExportFailedTitle.text();
    alert.message = text;
    alert.buttons = {kExportAlertOK.text()};
    alert.style = style;
    dialogs.showAlert(alert, {});
}

SavePanelSpec exportSavePanelSpec(const QString& baseName, TranscriptExportFormat format) {
    SavePanelSpec panel;
    panel.proposedFileName = proposedFileName(baseName, format);
    panel.fileNamePatterns = saveFilterGlobs(format);
    return panel;
}

SavePanelSpec configureSubtitleSavePanel(const QString& baseName, SubtitleFileFormat format) {
    return exportSavePanelSpec(baseName, exportFormatOfSubtitle(format));
}

QString exportWriteFailureDescription(const std::exception_ptr& error) {
    QString description = errorUserDescription(error, kExportWriteFailedFallback.text());
    // An exception_ptr gives no direct access to its object, so the held exception is visited to
    // look for an error number. With number 0 the description stays as it is. With ENOSPC on an
    // English Linux system it gains " (No space left on device)". strerror returns bytes in the
    // locale's encoding, hence fromLocal8Bit.
    visitError(error, [&description](const std::exception& held) {
        if (const auto* write = dynamic_cast<const DurableWriteError*>(&held); write && write->errorNumber() != 0)
            description += u" ("_s + QString::fromLocal8Bit(std::strerror(write->errorNumber())) + u')';
    });
    return description;
}

QString exportWriteFailureAlertText(const std::exception_ptr& error) {
    return kSubtitleSaveFailedText.text().arg(exportWriteFailureDescription(error));
}

} // namespace SubtitleExporter
