#pragma once

#include "export/TranscriptExportFormat.h"

#include <QString>

#include <functional>
#include <memory>

class Message;
struct SubtitleExportDocument;

// The last step of an SRT or WebVTT export: the save panel for the finished
// subtitle text, which may translate the subtitles on the way out (then the
// producer builds the document the translation works on). Returns at once;
// the panel is not modal. GUI thread.
class SubtitleExportSavePanel {
public:
    virtual ~SubtitleExportSavePanel() = default;
    virtual void presentExportSavePanel(QString subtitleText, TranscriptExportFormat format, QString baseName,
                                        std::shared_ptr<const Message> note,
                                        std::function<SubtitleExportDocument()> documentProducer) = 0;

    // The alert text of a failed write, made from the system's description
    // of the failure; none keeps the panel's own text.
    using WriteFailureText = std::function<QString(const QString& description)>;
    // The same panel, whose failed untranslated write shows `writeFailureText`.
    // A panel that has no alert of its own for that ignores it.
    virtual void presentExportSavePanel(QString subtitleText, TranscriptExportFormat format, QString baseName,
                                        std::shared_ptr<const Message> note,
                                        std::function<SubtitleExportDocument()> documentProducer,
                                        WriteFailureText writeFailureText) {
        static_cast<void>(writeFailureText);
        presentExportSavePanel(std::move(subtitleText), format, std::move(baseName), std::move(note),
                               std::move(documentProducer));
    }
};

// Where no subtitle can be saved: the export ends without a panel.
class NullSubtitleExportSavePanel final : public SubtitleExportSavePanel {
public:
    void presentExportSavePanel(QString, TranscriptExportFormat, QString, std::shared_ptr<const Message>,
                                std::function<SubtitleExportDocument()>) override {}
};
