#pragma once

#include "export/TranscriptExportFormat.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class DialogService;
class FileOps;
class Message;
class SubtitleExportSavePanel;
class VirevidState;
struct SubtitleExportDocument;
struct VideoSubtitleDraftCommitter;

// The detail page's exports of one note: text, Markdown and Word through the
// state's export entry, SRT and the speaker WebVTT built here and handed to
// the subtitle save panel, and the note's audio file copied where the user
// chooses. Every export but the audio first commits subtitle cues still
// being edited on the video page. Failures end in the critical export
// alert. GUI thread.
class DetailExportActions final : public QObject {
    Q_OBJECT

public:
    struct Services {
        VirevidState& state;
        DialogService& dialogs;
        SubtitleExportSavePanel& subtitlePanel;
        // The file layer of the audio copy; none for the real system calls.
        FileOps* files = nullptr;
    };

    // `committer` outlives the actions (the page holds both).
    DetailExportActions(Services services, std::shared_ptr<Message> note, const VideoSubtitleDraftCommitter& committer,
                        QObject* parent = nullptr);

    // Text, Markdown and DOCX; SRT and VTT take their own paths below.
    void exportTranscript(TranscriptExportFormat format);
    void exportSRT();
    void exportWebVTT();
    void exportAudioFile();

    // The base name of the note's subtitle files: its title, else its
    // original file name without extension, trimmed, with "/" and ":" made
    // "-"; else "Transcript " and its time.
    static QString subtitleExportBaseName(const Message& note);

private:
    void exportSpeakerWebVTT();
    void exportThroughEntry(TranscriptExportFormat format);
    // The document a translated export of the note in `format` works on,
    // taken from the note as it is now.
    std::function<SubtitleExportDocument()> subtitleTranslationDocument(TranscriptExportFormat format) const;
    void writeAudioExport(const QString& source, const QString& destination);
    // The modal critical alert with one OK, on a later turn of the event loop.
    void presentExportAlert(const QString& message);

    Services m_services;
    std::shared_ptr<Message> m_note;
    const VideoSubtitleDraftCommitter& m_committer;
};
