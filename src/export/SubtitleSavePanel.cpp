#include "export/SubtitleSavePanel.h"

#include "core/DurableFile.h"
#include "core/Error.h"
#include "core/LocalizedText.h"
#include "core/Log.h"
#include "core/Redaction.h"
#include "export/ExportAlert.h"
#include "export/SubtitleCueTranslationError.h"
#include "export/SubtitleExporter.h"
#include "export/SubtitleTranslationProgressWindows.h"
#include "export/SubtitleTranslationSavePanelChoice.h"
#include "library/record/Message.h"
#include "platform/dialogs/DialogService.h"
#include "translation/TranslationLanguages.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

struct TranslatingSubtitleSavePanel::Entry {
    // Declared after the run, so it is destroyed first: it refers to the run.
    std::unique_ptr<SubtitleTranslationExportRun> run;
    std::unique_ptr<SubtitleTranslationProgressWindows::Window> window;
};

TranslatingSubtitleSavePanel::TranslatingSubtitleSavePanel(Services services) : m_services(std::move(services)) {}

TranslatingSubtitleSavePanel::~TranslatingSubtitleSavePanel() {
    for (auto& [id, entry] : m_activeRuns) {
        entry->run->onFinish = {};
        entry->window.reset();
    }
}

QList<SubtitleTranslationExportRun*> TranslatingSubtitleSavePanel::activeRuns() const {
    QList<SubtitleTranslationExportRun*> runs;
    for (const auto& [id, entry] : m_activeRuns)
        runs.append(entry->run.get());
    return runs;
}

void TranslatingSubtitleSavePanel::presentExportSavePanel(QString subtitleText, TranscriptExportFormat format,
                                                          QString baseName, std::shared_ptr<const Message> note,
                                                          std::function<SubtitleExportDocument()> documentProducer) {
    presentExportSavePanel(std::move(subtitleText), format, std::move(baseName), std::move(note),
                           std::move(documentProducer), {});
}

void TranslatingSubtitleSavePanel::presentExportSavePanel(QString subtitleText, TranscriptExportFormat format,
                                                          QString baseName, std::shared_ptr<const Message> note,
                                                          std::function<SubtitleExportDocument()> documentProducer,
                                                          WriteFailureText writeFailureText) {
    SavePanelSpec spec;
    spec.proposedFileName = SubtitleExporter::proposedFileName(baseName, format);
    spec.fileNamePatterns = SubtitleExporter::saveFilterGlobs(format);

    Completion completion{format, nullptr, std::move(documentProducer), std::move(subtitleText),
                          std::move(writeFailureText)};
    if (!m_services.translation || !note) {
        m_services.dialogs.chooseSaveLocation(
            spec, [this, completion = std::move(completion)](std::optional<QString> path) {
                finishExportSavePanel(completion, path, 0);
            });
        return;
    }

    const bool isMeeting = note->sourceType() == MessageSourceType::meeting;
    const std::optional<QString> detected = detectDominantLanguage(note->text(), isMeeting);
    const std::optional<QString> sourceCode =
        detected ? normalizedTranslationLanguageCode(*detected) : std::optional<QString>();
    const QString savedTarget = m_services.savedTargetLanguage ? m_services.savedTargetLanguage() : QString();
    const QStringList preferred = m_services.preferredLanguages ? m_services.preferredLanguages() : QStringList();
    const std::optional<QString> preferredCode = preferredTranslationTargetCode(detected, savedTarget, preferred);
    const SubtitleFileFormat subtitleFormat =
        format == TranscriptExportFormat::vtt ? SubtitleFileFormat::vtt : SubtitleFileFormat::srt;
    completion.choice = std::make_shared<SubtitleTranslationSavePanelChoice>(
        subtitleFormat, baseName, SubtitleTranslationSavePanelChoice::makeEntries(preferredCode, sourceCode));
    const SavePanelAccessory accessory = completion.choice->makeAccessory();
    m_services.dialogs.chooseSaveLocationWithAccessory(
        spec, accessory,
        [this, completion = std::move(completion)](std::optional<QString> path, int accessoryIndex) {
            finishExportSavePanel(completion, path, accessoryIndex);
        });
}

void TranslatingSubtitleSavePanel::finishExportSavePanel(const Completion& completion,
                                                         const std::optional<QString>& chosenPath,
                                                         int accessoryIndex) {
    if (!chosenPath || chosenPath->isEmpty())
        return;
    const QString destination = SubtitleExporter::ensureExtension(*chosenPath, completion.format);
    if (completion.choice && m_services.translation) {
        completion.choice->setSelectedIndex(accessoryIndex);
        // Without a producer there is no document to translate: the text is
        // saved untranslated, as for a document without cues.
        if (const std::optional<QString> code = completion.choice->selectedLanguageCode();
            code && completion.documentProducer) {
            SubtitleExportDocument document = completion.documentProducer();
            if (!document.cues.isEmpty()) {
                startTranslatedExport(std::move(document), *code, destination);
                return;
            }
        }
    }
    writePlainExport(completion, destination);
}

void TranslatingSubtitleSavePanel::startTranslatedExport(SubtitleExportDocument document, const QString& targetCode,
                                                         const QString& path) {
    const quint64 runId = m_nextRunId++;
    auto entry = std::make_unique<Entry>();
    entry->run = std::make_unique<SubtitleTranslationExportRun>(std::move(document), targetCode, path,
                                                                *m_services.translation, m_services.files,
                                                                m_services.describeFailure);
    SubtitleTranslationExportRun& run = *entry->run;
    entry->window = m_services.windows.open(run);
    m_activeRuns.emplace(runId, std::move(entry));
    run.onFinish = [this, runId](const SubtitleTranslationExportRun::Outcome& outcome) {
        closeSubtitleTranslationRun(runId, outcome);
    };
    run.begin();
}

void TranslatingSubtitleSavePanel::closeSubtitleTranslationRun(quint64 runId,
                                                               const SubtitleTranslationExportRun::Outcome& outcome) {
    const auto found = m_activeRuns.find(runId);
    if (found == m_activeRuns.end())
        return;
    std::unique_ptr<Entry> entry = std::move(found->second);
    m_activeRuns.erase(found);
    entry->window.reset();
    // The run is in the middle of its finish (and perhaps of its Cancel
    // button's click): it goes once control is back in the event loop.
    entry->run.release()->deleteLater();
    if (outcome.kind == SubtitleTranslationExportRun::Outcome::Kind::failed)
        showExportAlert(outcome.message, false);
}

void TranslatingSubtitleSavePanel::writePlainExport(const Completion& completion, const QString& path) {
    try {
        writeDocumentDurably(path, completion.subtitleText.toUtf8(), m_services.files);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        logLine(u"Transcript export failed: "_s + errorLogValue(failure));
        showExportAlert(completion.writeFailureText
                            ? completion.writeFailureText(SubtitleExporter::exportWriteFailureDescription(failure))
                            : SubtitleExporter::exportWriteFailureAlertText(failure),
                        true);
        return;
    }
    logLine(u"Transcript exported (%1) to: %2"_s.arg(transcriptExportFormatRawText(completion.format),
                                                     redactedPath(path)));
}

void TranslatingSubtitleSavePanel::showExportAlert(const QString& text, bool critical) {
    SubtitleExporter::showExportAlert(m_services.dialogs, text,
                                      critical ? AlertSpec::Style::critical : AlertSpec::Style::warning);
}
