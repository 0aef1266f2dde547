#pragma once

#include "export/SubtitleExportDocument.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class DialogService;
class FileOps;
class OsFeatures;
class QWindow;
class SubtitleTranslationExportRuns;
class SubtitleTranslationSavePanelChoice;

// The ends of the page's subtitle and audio exports: what the save panel
// answered, written. A subtitle chosen with a translation language becomes a
// translated export run in its own progress window; everything else is
// written whole over the destination, never half. Success is logged with
// the path redacted, failure shown in the critical export alert on a later
// turn. GUI thread.
class DetailExportCompletions final : public QObject {
    Q_OBJECT

public:
    struct Services {
        DialogService& dialogs;
        FileOps& files;
        // The translation gate: off, every subtitle is written untranslated.
        const OsFeatures& os;
        // None: subtitles are written untranslated.
        SubtitleTranslationExportRuns* translationRuns = nullptr;
    };

    // What a subtitle menu action hands its completion, once the panel has
    // answered.
    struct SubtitleAnswer {
        // The chosen destination; none when the panel was cancelled.
        std::optional<QString> path;
        // The panel's language pop-up with its last selection; none when
        // the panel had none.
        std::shared_ptr<const SubtitleTranslationSavePanelChoice> choice;
        // Builds the document a translated export translates.
        std::function<SubtitleExportDocument()> document;
        // The window the action was asked from; none, or gone since.
        QPointer<QWindow> window;
        // The untranslated file's text.
        QString text;
    };

    explicit DetailExportCompletions(Services services, QObject* parent = nullptr);

    // The SRT ends with ".srt" (a ".txt" is replaced); the WebVTT with
    // ".vtt" likewise.
    void finishSRTExport(const SubtitleAnswer& answer);
    void finishVTTExport(const SubtitleAnswer& answer);
    // Copies the note's audio `source` to the chosen destination, which it
    // replaces only with a whole copy; the note's own audio file, under
    // any name, is refused as the destination.
    void finishAudioExport(const std::optional<QString>& destination, const QString& source);

    // The page's export alert: "Export Failed", the message, one OK, in the
    // critical style, on a later turn of the event loop.
    void presentExportAlert(const QString& message);

private:
    // True when the answer went to a translated export run.
    bool startTranslatedExport(const SubtitleAnswer& answer, const QString& path);

    Services m_services;
};
