#pragma once

#include "export/SubtitleExportSavePanel.h"
#include "export/SubtitleTranslationExportRun.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class DialogService;
class FileOps;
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
    qsizetype activeSubtitleTranslationRuns() const { return static_cast<qsizetype>(m_activeRuns.size()); }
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
    void startTranslatedExport(SubtitleExportDocument document, const QString& targetCode, const QString& path);
    void writePlainExport(const Completion& completion, const QString& path);
    // The run's onFinish: closes its window, drops its entry and shows a
    // failure's message.
    void closeSubtitleTranslationRun(quint64 runId, const SubtitleTranslationExportRun::Outcome& outcome);
    void showExportAlert(const QString& text, bool critical);

    Services m_services;
    struct Entry;
    // In start order; keyed by the run's identity.
    std::map<quint64, std::unique_ptr<Entry>> m_activeRuns;
    quint64 m_nextRunId = 1;
};
