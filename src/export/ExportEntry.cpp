/*
 * Turns a message into Markdown, plain text, Word, SRT or WebVTT content and opens a save panel
 * for it. exportMessage checks the message and starts the coroutine runExport, which branches into
 * a subtitle path and a document path. Each path may suspend once to recover timestamps, then
 * builds its content and passes it, or a callback that builds it, to a panel. What has to live
 * past the coroutine is captured by value or as a pointer to a long-lived service, so those
 * callbacks don't depend on the entry itself.
 */
#include "export/ExportEntry.h"

#include "core/DurableFile.h"
#include "core/Error.h"
#include "core/LocalizedText.h"
#include "core/Log.h"
#include "core/Redaction.h"
#include "export/ConversationExport.h"
#include "export/ExportAlert.h"
#include "export/ExportNoteHost.h"
#include "export/SubtitleExportDocument.h"
#include "export/SubtitleExportSavePanel.h"
#include "export/SubtitleExporter.h"
#include "export/SubtitleExporterWriters.h"
#include "library/projection/DisplayProjection.h"
#include "library/record/Message.h"
#include "library/record/MessageStatus.h"

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kExportNoTimestampText{"SubtitleExporter", "export_no_timestamp",
                                               "Timestamped text is not available for this message.",
                                               "Timestamped text is not available for this note."};

bool isMeetingExportNote(const Message& note) {
    return note.sourceType() == MessageSourceType::meeting;
}

// The speaker turns the writers lay out; none where the edited text no
// longer matches the speaker pieces.
std::optional<QList<SubtitleExporter::TimedSegment>> exportTimedSegments(const Message& note,
                                                                         const SpeakerAlignment& alignment,
                                                                         const QString& timestampedText,
                                                                         DisplayProjectionReliability reliability) {
    // The reliability is judged before the alignment runs, so a note whose projection can't be
    // relied on never reaches timedSegments.
    if (SubtitleExporter::skipsTimedSegments(note, reliability))
        return std::nullopt;
    std::optional<QList<SubtitleExporter::TimedSegment>> segments =
        SubtitleExporter::timedSegments(note, alignment, timestampedText);
    // An empty list counts as no segments, so callers need to test only the optional and never lay
    // out an empty conversation.
    if (segments && segments->isEmpty())
        return std::nullopt;
    return segments;
}

} // namespace

ExportEntry::ExportEntry(Services services, QObject* parent) : QObject(parent), m_services(std::move(services)) {}

ExportFileServices ExportEntry::fileServices() const {
    return ExportFileServices{m_services.dialogs, m_services.settings, m_services.files};
}

void ExportEntry::exportMessage(std::shared_ptr<Message> note, TranscriptExportFormat format) {
    if (!note)
        return;
    // The status is checked before any coroutine starts, so a refused message triggers no
    // timestamp recovery and opens no panel. The beep is optional and is skipped when no function
    // was supplied.
    const MessageTranscriptionStatus status = resolvedTranscriptionStatus(*note);
    if (status != MessageTranscriptionStatus::normal) {
        logLine(u"Export"_s, u"refused: message %1 ended %2"_s.arg(note->id().toString(QUuid::WithoutBraces).toUpper(),
                                                                   messageTranscriptionStatusRawText(status)));
        if (m_services.beep)
            m_services.beep();
        return;
    }
    // A QCoro task starts running at once and goes on after its Task object is destroyed, so
    // dropping it here doesn't cancel the export. The coroutine's parameters are taken by value
    // for that reason: its frame keeps the note alive and watches the entry through the QPointer.
    QCoro::Task<void> exporting = runExport(QPointer<ExportEntry>(this), std::move(note), format);
    Q_UNUSED(exporting);
}

QCoro::Task<void> ExportEntry::runExport(QPointer<ExportEntry> self, std::shared_ptr<Message> note,
                                         TranscriptExportFormat format) {
    // Nobody awaits this task: whatever escapes its steps ends here.
    try {
        if (transcriptExportFormatIsSubtitle(format)) {
            QCoro::Task<void> subtitles = runSubtitleExport(self, note, format);
            co_await std::move(subtitles);
        } else {
            QCoro::Task<void> document = runDocumentExport(self, note, format);
            co_await std::move(document);
        }
    } catch (...) {
        logLine(u"Export"_s, u"failed before the panel: "_s + errorLogValue(std::current_exception()));
    }
}

QCoro::Task<void> ExportEntry::runDocumentExport(QPointer<ExportEntry> self, std::shared_ptr<Message> note,
                                                 TranscriptExportFormat format) {
    QString timestampedText = note->timestampedText().value_or(QString());
    // Recovery is tried only for a note that has speaker attribution but neither stored speaker
    // segments nor timed text. Other notes go on with what they have, without suspending.
    if (note->hasSpeakerAttribution() && !note->speakerSegments() && timestampedText.isEmpty()) {
        QCoro::Task<std::optional<QString>> recovering = self->m_services.notes.recoverTimestamps(note);
        const std::optional<QString> recovered = co_await std::move(recovering);
        // The entry may have been destroyed while the coroutine was suspended, and the services
        // are reached through it, so nothing may touch self before this check.
        if (!self)
            co_return;
        // A failed recovery leaves the text empty and the export continues, since these formats
        // can fall back to a transcript without timed segments. The subtitle path stops at this
        // point instead.
        timestampedText = recovered.value_or(QString());
    }
    // This reference points into the entry. It is taken after the last suspension, so the entry
    // can't vanish between the check and its use through another await.
    const Services& services = self->m_services;
    const DisplayProjectionReliability reliability = services.notes.displayProjectionReliability(*note);
    const QString baseName = SubtitleExporter::baseFileName(*note);

    if (format == TranscriptExportFormat::markdown) {
        const QString markdown = SubtitleExporter::markdownText(*note, services.alignment, timestampedText,
                                                                reliability);
        self->presentTextSavePanel(markdown, format, baseName);
        co_return;
    }

    // The segments are worked out here just to learn whether they exist; layoutExportPayload
    // computes them again from the same inputs when a layout is built.
    const bool hasTimedSegments =
        exportTimedSegments(*note, services.alignment, timestampedText, reliability).has_value();
    // Word takes this route even without segments, while plain text takes it only with them. A
    // text export without segments falls through to the plain panel below.
    if (hasTimedSegments || format == TranscriptExportFormat::word) {
        const SpeakerAlignment* alignment = &services.alignment;
        // The builder can be called after this coroutine has ended, so it shares ownership of the
        // note and copies the text and the reliability. The alignment is held by pointer because
        // that service outlives the panel; the notes host doesn't have to, which is why the
        // reliability was read beforehand.
        LayoutPayloadBuilder payload = [format, note, alignment, timestampedText,
                                        reliability](SpeakerExportLayout layout) {
            return layoutExportPayload(layout, format, *note, *alignment, timestampedText, reliability);
        };
        presentLayoutExportSavePanel(self->fileServices(), format, baseName, hasTimedSegments, std::move(payload));
        co_return;
    }

    const QString plain = SubtitleExporter::plainTranscriptText(*note, services.alignment, timestampedText,
                                                                reliability);
    // An empty transcript ends in the warning rather than in a panel that would save an empty
    // file.
    if (plain.isEmpty()) {
        self->showMissingTimestamps();
        co_return;
    }
    self->presentTextSavePanel(plain, format, baseName);
}

QCoro::Task<void> ExportEntry::runSubtitleExport(QPointer<ExportEntry> self, std::shared_ptr<Message> note,
                                                 TranscriptExportFormat format) {
    // Checked before the recovery, so no audio work is started for an export that has nowhere to
    // go.
    if (!self->m_services.subtitlePanel) {
        logLine(u"Export"_s, u"subtitle save panel unavailable"_s);
        co_return;
    }
    QString timestampedText = note->timestampedText().value_or(QString());
    // Cues can't be built without times, so recovery is tried for every note lacking timed text,
    // with or without speakers.
    if (timestampedText.isEmpty()) {
        QCoro::Task<std::optional<QString>> recovering = self->m_services.notes.recoverTimestamps(note);
        const std::optional<QString> recovered = co_await std::move(recovering);
        if (!self)
            co_return;
        timestampedText = recovered.value_or(QString());
        if (timestampedText.isEmpty()) {
            self->showMissingTimestamps();
            co_return;
        }
    }
    const Services& services = self->m_services;
    if (!services.subtitlePanel) {
        logLine(u"Export"_s, u"subtitle save panel unavailable"_s);
        co_return;
    }

    const bool isMeeting = isMeetingExportNote(*note);
    const bool isWebVTT = format == TranscriptExportFormat::vtt;
    const SubtitleSpeakerData speakers = SubtitleSpeakerData::of(*note);
    QString subtitles;
    // With speaker turns, each format has its own writer. Without them, SRT is built from the
    // timed lines and WebVTT is converted from that SRT.
    if (speakers.speakerTurns) {
        subtitles = isWebVTT ? SubtitleExporter::speakerWebVTT(services.alignment, timestampedText,
                                                               *speakers.speakerTurns, speakers.speakerSegments,
                                                               speakers.labelOverrides,
                                                               speakers.preEditTimestampedText, speakers.speakerNames,
                                                               isMeeting)
                             : SubtitleExporter::speakerSRT(services.alignment, timestampedText,
                                                            *speakers.speakerTurns, speakers.speakerSegments,
                                                            speakers.labelOverrides, speakers.preEditTimestampedText,
                                                            speakers.speakerNames, isMeeting);
    } else {
        subtitles = SubtitleExporter::timestampedSRT(timestampedText, isMeeting);
        // Empty SRT is left unconverted so that the check below still sees it as empty and shows
        // the warning.
        if (isWebVTT && !subtitles.isEmpty())
            subtitles = SubtitleExporter::convertSRTToWebVTT(subtitles);
    }
    if (subtitles.isEmpty()) {
        self->showMissingTimestamps();
        co_return;
    }

    const SpeakerAlignment* alignment = &services.alignment;
    // The document is built only when the panel calls the producer. It holds copies of its inputs,
    // so it gives the same result whenever it runs.
    std::function<SubtitleExportDocument()> documentProducer = [timestampedText, speakers, isWebVTT, isMeeting,
                                                                alignment] {
        return SubtitleExportDocument::build(timestampedText, speakers, isWebVTT, isMeeting, *alignment);
    };
    services.subtitlePanel->presentExportSavePanel(subtitles, format, SubtitleExporter::baseFileName(*note), note,
                                                   std::move(documentProducer));
}

void ExportEntry::presentTextSavePanel(const QString& text, TranscriptExportFormat format, const QString& baseName) {
    const ExportFileServices services = fileServices();
    // The callback captures a copy of the file services instead of this, so an answer arriving
    // after the entry is gone can still be written.
    services.dialogs.chooseSaveLocation(SubtitleExporter::exportSavePanelSpec(baseName, format),
                                        [services, format, text](std::optional<QString> path) {
                                            writeExportedText(services, path, format, text);
                                        });
}

void ExportEntry::writeExportedText(const ExportFileServices& services, const std::optional<QString>& path,
                                    TranscriptExportFormat format, const QString& text) {
    if (!path || path->isEmpty())
        return;
    // The extension is settled once, so the write and the log line name the same file.
    const QString destination = SubtitleExporter::ensureExtension(*path, format);
    FileOps* files = &services.files;
    // The text is encoded here, before the job is handed over. The job takes a pointer to the file
    // operations because the services reference may end with the panel's callback.
    auto write = [bytes = text.toUtf8(), destination, files] { writeDocumentDurably(destination, bytes, *files); };
    writeExportInBackground(services, std::move(write),
                            u"Transcript exported (%1) to: %2"_s.arg(transcriptExportFormatRawText(format),
                                                                     redactedPath(destination)));
}

LayoutExportPayload ExportEntry::layoutExportPayload(SpeakerExportLayout layout, TranscriptExportFormat format,
                                                     const Message& note, const SpeakerAlignment& alignment,
                                                     const QString& timestampedText,
                                                     DisplayProjectionReliability reliability) {
    // Absent segments override the chosen layout. For example, a text export in
    // conversationWithTimes with segments gives plainText with times, but without segments it
    // gives the plain transcript, just as nameAbove does. Word uses docxParagraphs for every
    // layout when segments exist and plainParagraphs otherwise.
    const std::optional<QList<SubtitleExporter::TimedSegment>> segments =
        exportTimedSegments(note, alignment, timestampedText, reliability);
    if (format == TranscriptExportFormat::word) {
        if (segments)
            return LayoutExportPayload::wordParagraphs(ConversationExport::docxParagraphs(*segments, layout));
        return LayoutExportPayload::wordParagraphs(ConversationExport::plainParagraphs(
            SubtitleExporter::plainTranscriptText(note, alignment, timestampedText, reliability)));
    }
    if (layout != SpeakerExportLayout::nameAbove && segments) {
        const bool withTimes = layout == SpeakerExportLayout::conversationWithTimes;
        return LayoutExportPayload::bytes(ConversationExport::plainText(*segments, withTimes).toUtf8());
    }
    return LayoutExportPayload::bytes(
        SubtitleExporter::plainTranscriptText(note, alignment, timestampedText, reliability).toUtf8());
}

void ExportEntry::showMissingTimestamps() {
    SubtitleExporter::showExportAlert(m_services.dialogs, kExportNoTimestampText.text(), AlertSpec::Style::warning);
}
