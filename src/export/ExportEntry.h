#pragma once

#include "export/LayoutExportSavePanel.h"
#include "export/SpeakerExportLayout.h"
#include "export/TranscriptExportFormat.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class DialogService;
class ExportNoteHost;
class FileOps;
class Message;
class SettingsStore;
class SpeakerAlignment;
class SubtitleExportSavePanel;
enum class DisplayProjectionReliability;

// The one door through which a note leaves the application as a file: it
// refuses failed and empty notes, recovers missing timestamps once where a
// format needs them, builds the text and hands it to the format's save
// panel (its own plain panel, the layout panel, or the subtitle panel).
// Keeps nothing between exports. GUI thread. Design notes: docs/design/export.md.
class ExportEntry final : public QObject {
    Q_OBJECT

public:
    struct Services {
        DialogService& dialogs;
        SettingsStore& settings;
        FileOps& files;
        const SpeakerAlignment& alignment;
        ExportNoteHost& notes;
        // The SRT and WebVTT panel; without one those exports stop with a log line.
        SubtitleExportSavePanel* subtitlePanel = nullptr;
        // The system's beep of a refusal.
        std::function<void()> beep;
    };

    // Every service but `notes` outlives every panel the entry opens.
    explicit ExportEntry(Services services, QObject* parent = nullptr);

    // Starts the export and returns at once.
    void exportMessage(std::shared_ptr<Message> note, TranscriptExportFormat format);

    // The plain save panel of a finished text: Markdown, and plain text
    // without speakers.
    void presentTextSavePanel(const QString& text, TranscriptExportFormat format, const QString& baseName);
    // The plain panel's answer: the text written as UTF-8 at the chosen
    // place with the format's extension, then reported. Nothing for none.
    static void writeExportedText(const ExportFileServices& services, const std::optional<QString>& path,
                                  TranscriptExportFormat format, const QString& text);

    // The payload of a text or Word export in a layout.
    static LayoutExportPayload layoutExportPayload(SpeakerExportLayout layout, TranscriptExportFormat format,
                                                   const Message& note, const SpeakerAlignment& alignment,
                                                   const QString& timestampedText,
                                                   DisplayProjectionReliability reliability);

private:
    // The export bodies; they outlive a suspension only through `self`,
    // which they check after every await.
    static QCoro::Task<void> runExport(QPointer<ExportEntry> self, std::shared_ptr<Message> note,
                                       TranscriptExportFormat format);
    static QCoro::Task<void> runDocumentExport(QPointer<ExportEntry> self, std::shared_ptr<Message> note,
                                               TranscriptExportFormat format);
    static QCoro::Task<void> runSubtitleExport(QPointer<ExportEntry> self, std::shared_ptr<Message> note,
                                               TranscriptExportFormat format);
    void showMissingTimestamps();
    ExportFileServices fileServices() const;

    Services m_services;
};
