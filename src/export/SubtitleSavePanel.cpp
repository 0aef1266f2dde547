/*
 * Asks where to save a subtitle export, then hands it to a translated run or writes the text
 * directly. Everything the save needs is packed into a Completion before the dialog opens and
 * travels inside the dialog's callback, so the panel itself stores nothing about a pending save.
 * Both kinds of dialog end in finishExportSavePanel, which picks the route from the chosen
 * language. A translated run reports its own end, while a plain write shows its failure from here.
 */
#include "export/SubtitleSavePanel.h"

#include "core/DurableFile.h"
#include "core/Error.h"
#include "core/LocalizedText.h"
#include "core/Log.h"
#include "core/Redaction.h"
#include "export/ExportAlert.h"
#include "export/SubtitleCueTranslationError.h"
#include "export/SubtitleExporter.h"
#include "export/SubtitleTranslationExportRuns.h"
#include "export/SubtitleTranslationSavePanelChoice.h"
#include "library/record/Message.h"
#include "platform/dialogs/DialogService.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

TranslatingSubtitleSavePanel::TranslatingSubtitleSavePanel(Services services)
    : m_services(std::move(services)), m_runs(m_services.runs) {
    // The initialiser reads m_services.runs rather than the parameter, which has been moved from
    // by then. With no shared set given, the panel builds its own, and m_runs is non-null from
    // here on, which runs() relies on.
    if (!m_runs) {
        m_ownRuns = std::make_unique<SubtitleTranslationExportRuns>(SubtitleTranslationExportRuns::Services{
            m_services.dialogs, m_services.files, m_services.translation, m_services.windows,
            m_services.describeFailure});
        m_runs = m_ownRuns.get();
    }
}

// Defined here because the header only forward-declares SubtitleTranslationExportRuns, and the
// unique_ptr needs the complete type to delete it.
TranslatingSubtitleSavePanel::~TranslatingSubtitleSavePanel() = default;

qsizetype TranslatingSubtitleSavePanel::activeSubtitleTranslationRuns() const {
    // With a shared set this also counts runs that were started elsewhere.
    return runs().count();
}

QList<SubtitleTranslationExportRun*> TranslatingSubtitleSavePanel::activeRuns() const {
    return runs().runs();
}

void TranslatingSubtitleSavePanel::presentExportSavePanel(QString subtitleText, TranscriptExportFormat format,
                                                          QString baseName, std::shared_ptr<const Message> note,
                                                          std::function<SubtitleExportDocument()> documentProducer) {
    // The empty last argument makes writePlainExport fall back to the exporter's standard failure
    // text.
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

    // The choice starts as null and stays so on the plain path, which later sends the save
    // straight to writePlainExport.
    Completion completion{format, nullptr, std::move(documentProducer), std::move(subtitleText),
                          std::move(writeFailureText)};
    if (!m_services.translation || !note) {
        // The callback keeps a plain pointer to the panel, so the panel must still exist when the
        // dialog answers.
        m_services.dialogs.chooseSaveLocation(
            spec, [this, completion = std::move(completion)](std::optional<QString> path) {
                finishExportSavePanel(completion, path, 0);
            });
        return;
    }

    // Any format other than VTT is treated as SRT here.
    const SubtitleFileFormat subtitleFormat =
        format == TranscriptExportFormat::vtt ? SubtitleFileFormat::vtt : SubtitleFileFormat::srt;
    completion.choice = SubtitleTranslationSavePanelChoice::forNote(
        *note, subtitleFormat, baseName, m_services.savedTargetLanguage ? m_services.savedTargetLanguage() : QString(),
        m_services.preferredLanguages ? m_services.preferredLanguages() : QStringList());
    // Built before the completion is moved into the callback, since the move empties
    // completion.choice. The callback then holds the same choice object the accessory came from,
    // so the index it gets back can be applied to it.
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
    // No path, or an empty one, ends the export without a write or a message.
    if (!chosenPath || chosenPath->isEmpty())
        return;
    const QString destination = SubtitleExporter::ensureExtension(*chosenPath, completion.format);
    if (completion.choice && m_services.translation) {
        // The index must be set before selectedLanguageCode is read, as the code follows from the
        // selection.
        completion.choice->setSelectedIndex(accessoryIndex);
        // Without a producer there is no document to translate: the text is
        // saved untranslated, as for a document without cues.
        if (const std::optional<QString> code = completion.choice->selectedLanguageCode();
            code && completion.documentProducer) {
            // The document is produced only now, so a dismissed dialog or a save without a
            // language never builds it.
            SubtitleExportDocument document = completion.documentProducer();
            if (!document.cues.isEmpty()) {
                // The run now owns the document and the write; returning keeps the untranslated
                // text from being written to the same path.
                runs().start(std::move(document), *code, destination);
                return;
            }
        }
    }
    writePlainExport(completion, destination);
}

void TranslatingSubtitleSavePanel::writePlainExport(const Completion& completion, const QString& path) {
    try {
        writeDocumentDurably(path, completion.subtitleText.toUtf8(), m_services.files);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        logLine(u"Transcript export failed: "_s + errorLogValue(failure));
        // A caller's writeFailureText receives just the description of the failure and words the
        // alert around it; without one the exporter supplies the whole text.
        showExportAlert(completion.writeFailureText
                            ? completion.writeFailureText(SubtitleExporter::exportWriteFailureDescription(failure))
                            : SubtitleExporter::exportWriteFailureAlertText(failure),
                        true);
        // Leaves before the success line below, so a failed write is not also logged as exported.
        return;
    }
    logLine(u"Transcript exported (%1) to: %2"_s.arg(transcriptExportFormatRawText(completion.format),
                                                     redactedPath(path)));
}

void TranslatingSubtitleSavePanel::showExportAlert(const QString& text, bool critical) {
    SubtitleExporter::showExportAlert(m_services.dialogs, text,
                                      critical ? AlertSpec::Style::critical : AlertSpec::Style::warning);
}
