#pragma once

#include "export/ConversationExportRun.h"
#include "export/SpeakerExportLayout.h"
#include "export/TranscriptExportFormat.h"
#include "platform/dialogs/DialogService.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <variant>

class FileOps;
class SettingsStore;

// What an export's panels write with. All three outlive every panel and
// every write they start (the application's own, or a test's).
struct ExportFileServices {
    DialogService& dialogs;
    SettingsStore& settings;
    FileOps& files;
};

// What a text or Word export writes: bytes as they are, or Word paragraphs,
// which become a Word document when written.
struct LayoutExportPayload {
    std::variant<QByteArray, QList<ConversationExport::Paragraph>> content;

    static LayoutExportPayload bytes(QByteArray bytes) { return {std::move(bytes)}; }
    static LayoutExportPayload wordParagraphs(QList<ConversationExport::Paragraph> paragraphs) {
        return {std::move(paragraphs)};
    }
    bool operator==(const LayoutExportPayload&) const = default;
};

// Builds the payload for the layout the user chose; called once, on the GUI
// thread, after the file was chosen.
using LayoutPayloadBuilder = std::function<LayoutExportPayload(SpeakerExportLayout)>;

// The pop-up of the speaker layouts, in the order of allSpeakerExportLayouts,
// preset to a layout; it follows the panel's pop-up through select().
class SpeakerLayoutPicker {
public:
    explicit SpeakerLayoutPicker(SpeakerExportLayout initial);

    // The label "export_speaker_layout" (also the pop-up's accessible name),
    // one item per layout, the initial one selected.
    SavePanelAccessory accessory() const;
    // The item the panel's pop-up holds now.
    void select(int index) { m_selectedIndex = index; }
    // The layout of the selected item; nameAbove for anything else.
    SpeakerExportLayout selectedLayout() const;

private:
    int m_selectedIndex = 0;
};

// The save panel of a text or Word export: the format's one content type,
// the base name with its extension proposed and, when `showLayoutPicker`,
// the layout pop-up preset to the layout remembered for the format. Returns
// at once. On Save the payload is built for the chosen layout and written
// in the background; the layout is remembered only after a successful
// write of a panel that showed the pop-up. GUI thread.
void presentLayoutExportSavePanel(const ExportFileServices& services, TranscriptExportFormat format,
                                  const QString& baseName, bool showLayoutPicker, LayoutPayloadBuilder payloadBuilder);

// Word paragraphs become the Word document; bytes stay as they are. Then
// they replace the destination whole, durably. Throws
// DocxDocumentWriterError or DurableWriteError. Any thread.
void writeLayoutExportPayload(const LayoutExportPayload& payload, const QString& destination, FileOps& files);

// The write-and-report step every export panel ends in: `write` runs on the
// thread pool; afterwards, on the GUI thread, success logs `successLine`
// and runs `onSaved`, and a failure logs "Transcript export failed: " with
// the error and shows the critical "srt_save_failed" alert with the
// system's description. Returns at once.
void writeExportInBackground(const ExportFileServices& services, std::function<void()> write, QString successLine,
                             std::function<void()> onSaved = {});
