/*
 * Leads a text or Word export from the save panel to the written file.
 * presentLayoutExportSavePanel shows the panel and returns; its callback settles the destination
 * and the speaker layout, builds the payload and hands the write to writeExportInBackground. From
 * there a coroutine that nobody waits for runs the write on the thread pool and comes back to
 * report it. SpeakerLayoutPicker keeps the pop-up's index and maps it to a layout by the order of
 * allSpeakerExportLayouts.
 */
#include "export/LayoutExportSavePanel.h"

#include "core/DurableFile.h"
#include "core/Error.h"
#include "core/Log.h"
#include "core/Redaction.h"
#include "core/ThreadPoolTask.h"
#include "export/DocxPackage.h"
#include "export/ExportAlert.h"
#include "export/SubtitleExporter.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Nobody awaits it: every failure ends in its log line and alert here.
QCoro::Task<void> runExportWrite(ExportFileServices services, std::function<void()> write, QString successLine,
                                 std::function<void()> onSaved) {
    std::exception_ptr failure;
    try {
        // Bound to a local first: GCC 12 destroys temporaries of a co_await
        // expression twice.
        QCoro::Task<void> writing = runOnThreadPool(std::move(write));
        co_await std::move(writing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logLine(u"Transcript export failed: "_s + errorLogValue(failure));
        SubtitleExporter::showExportAlert(services.dialogs, SubtitleExporter::exportWriteFailureAlertText(failure),
                                          AlertSpec::Style::critical);
        co_return;
    }
    try {
        // An empty onSaved would throw when called. The file is already written at this point, so
        // an error from onSaved is only logged: no alert appears and the success line still
        // follows.
        if (onSaved)
            onSaved();
    } catch (...) {
        logLine(u"Export"_s, u"after the write: "_s + errorLogValue(std::current_exception()));
    }
    logLine(successLine);
}

} // namespace

SpeakerLayoutPicker::SpeakerLayoutPicker(SpeakerExportLayout initial) {
    const qsizetype index = allSpeakerExportLayouts().indexOf(initial);
    m_selectedIndex = index < 0 ? 0 : static_cast<int>(index);
}

SavePanelAccessory SpeakerLayoutPicker::accessory() const {
    SavePanelAccessory accessory;
    accessory.label = speakerExportLayoutLabel();
    for (const SpeakerExportLayout layout : allSpeakerExportLayouts())
        accessory.items.append(speakerExportLayoutTitle(layout));
    accessory.selectedIndex = m_selectedIndex;
    return accessory;
}

SpeakerExportLayout SpeakerLayoutPicker::selectedLayout() const {
    const QList<SpeakerExportLayout> layouts = allSpeakerExportLayouts();
    if (m_selectedIndex < 0 || m_selectedIndex >= layouts.size())
        return SpeakerExportLayout::nameAbove;
    return layouts.at(m_selectedIndex);
}

void presentLayoutExportSavePanel(const ExportFileServices& services, TranscriptExportFormat format,
                                  const QString& baseName, bool showLayoutPicker, LayoutPayloadBuilder payloadBuilder) {
    const SavePanelSpec panel = SubtitleExporter::exportSavePanelSpec(baseName, format);
    // Shared by both panels below. It copies services, a struct of references, because the panel
    // may answer after this function has returned.
    auto finish = [services, format, payloadBuilder = std::move(payloadBuilder)](
                      const std::optional<QString>& path, const std::optional<SpeakerLayoutPicker>& picker) {
        // A missing or empty path ends the export before the payload is built, with no log line or
        // alert.
        if (!path || path->isEmpty() || !payloadBuilder)
            return;
        const QString destination = SubtitleExporter::ensureExtension(*path, format);
        const SpeakerExportLayout layout =
            picker ? picker->selectedLayout() : storedSpeakerExportLayout(format, services.settings);
        const LayoutExportPayload payload = payloadBuilder(layout);
        FileOps* files = &services.files;
        // The write runs later on another thread, so it owns its payload and path; only the
        // FileOps is reached by pointer.
        auto write = [payload, destination, files] { writeLayoutExportPayload(payload, destination, *files); };
        std::function<void()> onSaved;
        if (picker) {
            SettingsStore* settings = &services.settings;
            onSaved = [layout, format, settings] { storeSpeakerExportLayout(layout, format, *settings); };
        }
        // One arg call with all three texts fills the places in a single pass, so a percent sign
        // with a digit in the path is not taken for a place.
        const QString line = u"Transcript exported (%1, %2) to: %3"_s.arg(
            transcriptExportFormatRawText(format), speakerExportLayoutRawText(layout), redactedPath(destination));
        writeExportInBackground(services, std::move(write), line, std::move(onSaved));
    };

    if (!showLayoutPicker) {
        services.dialogs.chooseSaveLocation(panel, [finish](std::optional<QString> path) {
            finish(path, std::nullopt);
        });
        return;
    }
    SpeakerLayoutPicker picker(storedSpeakerExportLayout(format, services.settings));
    const SavePanelAccessory accessory = picker.accessory();
    services.dialogs.chooseSaveLocationWithAccessory(
        panel, accessory, [finish, picker](std::optional<QString> path, int accessoryIndex) mutable {
            // The lambda works on its own copy of the picker, hence mutable; the index has to be
            // taken over before finish asks for the selected layout.
            picker.select(accessoryIndex);
            finish(path, picker);
        });
}

void writeLayoutExportPayload(const LayoutExportPayload& payload, const QString& destination, FileOps& files) {
    if (const auto* paragraphs = std::get_if<QList<ConversationExport::Paragraph>>(&payload.content)) {
        writeDocumentDurably(destination, DocxPackage::makeDocument(*paragraphs), files);
        return;
    }
    writeDocumentDurably(destination, std::get<QByteArray>(payload.content), files);
}

void writeExportInBackground(const ExportFileServices& services, std::function<void()> write, QString successLine,
                             std::function<void()> onSaved) {
    // A QCoro task starts at once and runs on after its handle is dropped. runExportWrite must
    // therefore take its arguments by value: references to this function's parameters would dangle
    // after the first wait.
    QCoro::Task<void> writing = runExportWrite(services, std::move(write), std::move(successLine), std::move(onSaved));
    Q_UNUSED(writing);
}
