#pragma once

#include "export/SubtitleExportSavePanel.h"
#include "export/SubtitleTranslationExportRun.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class DialogService;
class FileOps;
class SubtitleTranslationExportRuns;
class SubtitleTranslationProgressWindows;
class SubtitleTranslationSavePanelChoice;
class TranslationFramework;

// The save panel of SRT and WebVTT exports. Where a translation service
// exists, the panel offers the language pop-up; saving with a language
// starts a translated export in its own progress window, otherwise the
// subtitle text is written as it is. Every write replaces the file whole.
// Several translated exports may run at once, each with its window. One
// per application; GUI thread.
class TranslatingSubtitleSavePanel final : public SubtitleExportSavePanel {
public:
    struct Services {
        DialogService& dialogs;
        FileOps& files;
        // None: the panel has no pop-up and always writes the text.
        TranslationFramework* translation = nullptr;
        SubtitleTranslationProgressWindows& windows;
        // The saved target language ("translationTargetLanguage"), empty when none.
        std::function<QString()> savedTargetLanguage;
        // The user's preferred languages, most preferred first.
        std::function<QStringList()> preferredLanguages;
        SubtitleTranslationExportRun::FailureDescriber describeFailure;
        // The application's translated exports; none: the panel keeps its
        // own over the services above.
        SubtitleTranslationExportRuns* runs = nullptr;
    };

    explicit TranslatingSubtitleSavePanel(Services services);
    ~TranslatingSubtitleSavePanel() override;

    void presentExportSavePanel(QString subtitleText, TranscriptExportFormat format, QString baseName,
                                std::shared_ptr<const Message> note,
                                std::function<SubtitleExportDocument()> documentProducer) override;
    void presentExportSavePanel(QString subtitleText, TranscriptExportFormat format, QString baseName,
                                std::shared_ptr<const Message> note,
                                std::function<SubtitleExportDocument()> documentProducer,
                                WriteFailureText writeFailureText) override;

    // The translated exports under way, each with its window.
    qsizetype activeSubtitleTranslationRuns() const;
    // The runs under way, oldest first.
    QList<SubtitleTranslationExportRun*> activeRuns() const;

private:
    struct Completion {
        TranscriptExportFormat format;
        std::shared_ptr<SubtitleTranslationSavePanelChoice> choice;
        std::function<SubtitleExportDocument()> documentProducer;
        QString subtitleText;
        WriteFailureText writeFailureText;
    };
    void finishExportSavePanel(const Completion& completion, const std::optional<QString>& chosenPath,
                               int accessoryIndex);
    void writePlainExport(const Completion& completion, const QString& path);
    void showExportAlert(const QString& text, bool critical);
    SubtitleTranslationExportRuns& runs() const { return *m_runs; }

    Services m_services;
    std::unique_ptr<SubtitleTranslationExportRuns> m_ownRuns;
    SubtitleTranslationExportRuns* m_runs;
};
