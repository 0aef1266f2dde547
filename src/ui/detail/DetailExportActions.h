#pragma once

#include "export/TranscriptExportFormat.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class DetailExportCompletions;
class DialogService;
class Message;
class VirevidState;
struct DetailExportServices;
struct SubtitleExportDocument;
struct VideoSubtitleDraftCommitter;

// The detail page's exports of one note: text, Markdown, Word and the plain
// WebVTT through the state's export entry; SRT and the speaker WebVTT built
// here and saved through the page's own panel, which offers a translation
// where the system has one; the note's audio file copied where the user
// chooses. The panels' answers go to the page's completions. Every export
// but the audio first commits subtitle cues still being edited on the video
// page. Failures end in the critical export alert. GUI thread.
class DetailExportActions final : public QObject {
    Q_OBJECT

public:
    struct Services {
        VirevidState& state;
        DialogService& dialogs;
        // Outlives the actions (the application keeps it).
        const DetailExportServices& exports;
    };

    // `committer` outlives the actions (the page holds both).
    DetailExportActions(Services services, std::shared_ptr<Message> note, const VideoSubtitleDraftCommitter& committer,
                        QObject* parent = nullptr);
    ~DetailExportActions() override;

    // Text, Markdown and DOCX; SRT and VTT take their own paths below.
    void exportTranscript(TranscriptExportFormat format);
    void exportSRT();
    void exportWebVTT();
    void exportAudioFile();

    // The base name of the note's subtitle files: its title, else its
    // original file name without extension, trimmed, with "/" and ":" made
    // "-"; else its time with every ":", "/" and blank made "_".
    static QString subtitleExportBaseName(const Message& note);

    DetailExportCompletions& completions() { return *m_completions; }

private:
    void exportSpeakerWebVTT();
    void exportThroughEntry(TranscriptExportFormat format);
    // The document a translated export of the note in `format` works on,
    // taken from the note as it is now.
    std::function<SubtitleExportDocument()> subtitleTranslationDocument(TranscriptExportFormat format) const;
    // The save panel of an SRT or speaker WebVTT made of `text`, with the
    // language pop-up where translated exports can run; its answer goes to
    // the format's completion.
    void presentSubtitleSavePanel(const QString& text, TranscriptExportFormat format);
    void presentExportAlert(const QString& message);

    Services m_services;
    std::shared_ptr<Message> m_note;
    const VideoSubtitleDraftCommitter& m_committer;
    std::unique_ptr<DetailExportCompletions> m_completions;
};
