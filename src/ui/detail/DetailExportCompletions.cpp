/*
 * Finishes an export once the panel has answered, taking a missing or empty path as a cancel. For
 * subtitles the extension is settled first, so a translated run and a plain write aim at the same
 * path, and the translated run is tried before the plain write. When `startTranslatedExport`
 * returns false, no run was started and the caller writes the untranslated text. Failed writes and
 * copies become a description shown through `presentExportAlert`.
 */
#include "ui/detail/DetailExportCompletions.h"

#include "core/DurableFile.h"
#include "core/Log.h"
#include "core/Redaction.h"
#include "export/AudioFileExport.h"
#include "export/ExportAlert.h"
#include "export/SubtitleExporter.h"
#include "export/SubtitleTranslationExportRuns.h"
#include "export/SubtitleTranslationSavePanelChoice.h"
#include "platform/dialogs/DialogService.h"
#include "ui/detail/DetailErrorAlert.h"
#include "platform/os/OsFeatures.h"
#include "ui/detail/DetailExportTexts.h"
#include "ui/detail/DetailPageTexts.h"

#include <QWindow>

using namespace Qt::Literals::StringLiterals;

DetailExportCompletions::DetailExportCompletions(Services services, QObject* parent)
    : QObject(parent), m_services(services) {}

bool DetailExportCompletions::startTranslatedExport(const SubtitleAnswer& answer, const QString& path) {
    // Availability is asked again here because it may have changed while the panel was open. The
    // builder is tested too, since calling an empty `std::function` throws.
    if (!answer.choice || !m_services.os.translationAvailable() || !m_services.translationRuns ||
        !m_services.translationRuns->canTranslate() || !answer.document)
        return false;
    // No code means no language is selected, so the document is not built at all.
    const std::optional<QString> code = answer.choice->selectedLanguageCode();
    if (!code)
        return false;
    SubtitleExportDocument document = answer.document();
    // Nothing to translate: the untranslated text is written instead.
    if (document.cues.isEmpty())
        return false;
    // True reports only that the run was started; the caller must then leave `path` alone. The
    // window is null if it has closed since the action.
    m_services.translationRuns->start(std::move(document), *code, path, answer.window.data());
    return true;
}

void DetailExportCompletions::finishSRTExport(const SubtitleAnswer& answer) {
    if (!answer.path || answer.path->isEmpty())
        return;
    // A bare "talk" becomes "talk.srt" before anything is written, and the log names this final
    // path.
    const QString path = SubtitleExporter::ensureSubtitleExtension(*answer.path, SubtitleFileFormat::srt);
    if (startTranslatedExport(answer, path))
        return;
    try {
        writeDocumentDurably(path, answer.text.toUtf8(), m_services.files);
    } catch (...) {
        // Read inside the handler, where the current exception is still the failed write, so
        // whatever type was thrown gets a description.
        const QString description = SubtitleExporter::exportWriteFailureDescription(std::current_exception());
        logLine(u"Error exporting SRT file: "_s + redactedPathsInText(description));
        presentExportAlert(DetailExportTexts::kExportSRTSaveFailed.text().arg(description));
        return;
    }
    logLine(u"SRT file exported successfully to "_s + redactedPath(path));
}

void DetailExportCompletions::finishVTTExport(const SubtitleAnswer& answer) {
    if (!answer.path || answer.path->isEmpty())
        return;
    // A name typed bare gets its extension, as an SRT's does.
    const QString path = SubtitleExporter::ensureSubtitleExtension(*answer.path, SubtitleFileFormat::vtt);
    if (startTranslatedExport(answer, path))
        return;
    try {
        writeDocumentDurably(path, answer.text.toUtf8(), m_services.files);
    } catch (...) {
        // The alert's message is the description alone, without the surrounding sentence the SRT
        // export adds.
        presentExportAlert(SubtitleExporter::exportWriteFailureDescription(std::current_exception()));
    }
}

void DetailExportCompletions::finishAudioExport(const std::optional<QString>& destination, const QString& source) {
    if (!destination || destination->isEmpty())
        return;
    const AudioFileExport::Outcome outcome = AudioFileExport::copyAudioFile(source, *destination, m_services.files);
    if (outcome.kind == AudioFileExport::Outcome::Kind::copied) {
        logLine(u"Audio file exported successfully to "_s + redactedPath(*destination));
        return;
    }
    // Choosing the source itself as the destination has a fixed text of its own; other failures
    // bring their description in the outcome.
    const QString description = outcome.kind == AudioFileExport::Outcome::Kind::ontoSource
                                    ? DetailExportTexts::kExportAudioOntoSource.text()
                                    : outcome.description;
    logLine(u"Error exporting audio file: "_s + redactedPathsInText(description));
    presentExportAlert(DetailExportTexts::kExportAudioCopyFailed.text().arg(description));
}

void DetailExportCompletions::presentExportAlert(const QString& message) {
    // With `this` as the context, an alert still queued when the completions are destroyed is
    // never shown.
    presentErrorAlert(m_services.dialogs, this, DetailExportTexts::kExportFailed.text(), message);
}
