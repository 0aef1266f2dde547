/*
 * Carries an export from the menu action to the save panel's answer. SRT and speaker WebVTT are
 * rendered to text first; `presentSubtitleSavePanel` then asks for a path and gathers text,
 * window, language choice and document builder in one `SubtitleAnswer` for the completions. The
 * remaining text formats go to the state's `exportMessage`. Pending cue edits are committed before
 * the note's text is read, because rendering and translation both draw on the same shared
 * `Message`. Panel callbacks hold this object through a `QPointer`, so an answer that comes after
 * its destruction is dropped.
 */
#include "ui/detail/DetailExportActions.h"

#include "core/LinuxFileOps.h"
#include "core/Log.h"
#include "core/Redaction.h"
#include "export/ExportAlert.h"
#include "export/SubtitleExportDocument.h"
#include "export/SubtitleExporter.h"
#include "export/SubtitleExporterWriters.h"
#include "export/SubtitleTranslationExportRuns.h"
#include "export/SubtitleTranslationSavePanelChoice.h"
#include "import/VideoUtils.h"
#include "library/projection/SpeakerAlignment.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/NoteMediaReferences.h"
#include "platform/dialogs/DialogService.h"
#include "platform/os/OsFeatures.h"
#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "ui/detail/DetailExportCompletions.h"
#include "ui/detail/DetailExportServices.h"
#include "ui/detail/DetailExportTexts.h"
#include "ui/detail/DetailPageRules.h"
#include "ui/detail/VideoSubtitleDraftCommitter.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QWindow>

using namespace Qt::Literals::StringLiterals;

namespace {

bool isDetailMeetingNote(const Message& note) {
    return note.sourceType() == MessageSourceType::meeting;
}

// The note's speaker data for the subtitle writers and the translated
// document; all absent unless the note shows a speaker transcript.
SubtitleSpeakerData detailSpeakerExportData(const Message& note) {
    return hasSpeakerTranscript(note) ? SubtitleSpeakerData::of(note) : SubtitleSpeakerData{};
}

// Works on its own copy of the name: "Q1: plan/budget" becomes "Q1- plan-budget". A "/" left in
// would be read as a directory separator in the proposed path.
QString detailSafeFileName(QString name) {
    name.replace(u'/', u'-');
    name.replace(u':', u'-');
    return name;
}

// The save panel's filter of an audio copy: the patterns of the source's
// own type, else those of every audio type the MIME database knows.
QStringList detailAudioPanelPatterns(const QString& source) {
    const QMimeDatabase database;
    const QString extension = QFileInfo(source).suffix();
    QStringList patterns;
    if (!extension.isEmpty()) {
        // Matches a made-up name such as "x.flac" by extension alone, so the source file is not
        // opened. An unknown extension gives the default type, which falls through to the full
        // audio list below.
        const QMimeType type = database.mimeTypeForFile(u"x."_s + extension, QMimeDatabase::MatchExtension);
        if (type.isValid() && !type.isDefault()) {
            // The source's own spelling goes first, and the case-insensitive check keeps the
            // type's patterns from repeating it: for "MP3" the list has "*.MP3" but not "*.mp3" as
            // well.
            patterns.append(u"*."_s + extension);
            for (const QString& pattern : type.globPatterns()) {
                if (!patterns.contains(pattern, Qt::CaseInsensitive))
                    patterns.append(pattern);
            }
            return patterns;
        }
    }
    for (const QMimeType& type : database.allMimeTypes()) {
        if (!VideoUtils::conformsToMediaType(type, u"audio/"))
            continue;
        for (const QString& pattern : type.globPatterns()) {
            // Several audio types can share a pattern, so one already listed is skipped.
            if (!patterns.contains(pattern))
                patterns.append(pattern);
        }
    }
    return patterns;
}

} // namespace

// `m_completions` is built from `m_services`, so it must stay declared after it in the class. The
// completions use the file operations supplied with the export services, or the shared ones when
// there are none. The state and the dialogs are held by reference and must outlive this object.
DetailExportActions::DetailExportActions(Services services, std::shared_ptr<Message> note,
                                         const VideoSubtitleDraftCommitter& committer, QObject* parent)
    : QObject(parent), m_services(services), m_note(std::move(note)), m_committer(committer),
      m_completions(std::make_unique<DetailExportCompletions>(DetailExportCompletions::Services{
          m_services.dialogs, m_services.exports.files ? *m_services.exports.files : LinuxFileOps::shared(),
          m_services.state.services().osFeatures, m_services.exports.translationRuns})) {}

// Defined here, where `DetailExportCompletions` is a complete type, because the `unique_ptr` needs
// that to delete it.
DetailExportActions::~DetailExportActions() = default;

QString DetailExportActions::subtitleExportBaseName(const Message& note) {
    if (const std::optional<QString>& title = note.title()) {
        // A title of blanks alone counts as absent and lets the original file name have its turn,
        // which is tested the same way.
        if (const QString trimmed = title->trimmed(); !trimmed.isEmpty())
            return detailSafeFileName(trimmed);
    }
    if (const std::optional<QString>& original = note.originalFilename()) {
        if (const QString trimmed = fileNameWithoutExtension(*original).trimmed(); !trimmed.isEmpty())
            return detailSafeFileName(trimmed);
    }
    // The last resort is not trimmed or tested: "10:30 AM" becomes "10_30_AM", and an empty
    // timestamp gives an empty name.
    QString stamp = note.timestamp();
    for (QChar& character : stamp) {
        if (character == u':' || character == u'/' || character.isSpace())
            character = u'_';
    }
    return stamp;
}

void DetailExportActions::exportTranscript(TranscriptExportFormat format) {
    // SRT and VTT return from their cases because those methods commit the pending cues
    // themselves; the other three formats leave the switch for the commit below.
    switch (format) {
    case TranscriptExportFormat::srt: exportSRT(); return;
    case TranscriptExportFormat::vtt: exportWebVTT(); return;
    case TranscriptExportFormat::text:
    case TranscriptExportFormat::markdown:
    case TranscriptExportFormat::word: break;
    }
    m_committer.commitPending();
    exportThroughEntry(format);
}

void DetailExportActions::exportThroughEntry(TranscriptExportFormat format) {
    if (!m_services.state.exportMessage)
        return;
    // Exceptions end here, since this runs from a user action and must not throw into Qt's event
    // handling. The error text may contain file paths, so it is redacted before it is logged.
    try {
        m_services.state.exportMessage(m_note, format);
    } catch (const std::exception& error) {
        logLine(u"DetailedTranscriptionView: export failed: "_s +
                redactedPathsInText(QString::fromUtf8(error.what())));
    } catch (...) {
        logLine(u"DetailedTranscriptionView: export failed"_s);
    }
}

void DetailExportActions::exportSRT() {
    logLine(u"Export SRT tapped");
    // Has to come before `timestampedText()` is read, or cues still being edited would be absent
    // from the SRT.
    m_committer.commitPending();
    const Message& note = *m_note;
    const QString timestampedText = note.timestampedText().value_or(QString());
    if (timestampedText.isEmpty()) {
        presentExportAlert(DetailExportTexts::kExportNoTimestamp.text());
        return;
    }
    const bool isMeeting = isDetailMeetingNote(note);
    const SubtitleSpeakerData speakers = detailSpeakerExportData(note);
    // The test on `speakerTurns` also guards the dereference inside the call. Without turns the
    // cues come from the timed text alone.
    const QString srt = speakers.speakerTurns
                            ? SubtitleExporter::speakerSRT(m_services.state.services().speakerAlignment,
                                                           timestampedText, *speakers.speakerTurns,
                                                           speakers.speakerSegments, speakers.labelOverrides,
                                                           speakers.preEditTimestampedText, speakers.speakerNames,
                                                           isMeeting)
                            : SubtitleExporter::timestampedSRT(timestampedText, isMeeting);
    // Timed text can be present and still give no cues, so the result is tested before a panel is
    // opened for an empty file.
    if (srt.isEmpty()) {
        presentExportAlert(DetailExportTexts::kExportSRTConvertFailed.text());
        return;
    }
    presentSubtitleSavePanel(srt, TranscriptExportFormat::srt);
}

void DetailExportActions::exportWebVTT() {
    // Nothing is committed before this choice because each branch does it once: the speaker path
    // at its start, the plain path just below.
    if (hasSpeakerTranscript(*m_note)) {
        exportSpeakerWebVTT();
        return;
    }
    m_committer.commitPending();
    exportThroughEntry(TranscriptExportFormat::vtt);
}

void DetailExportActions::exportSpeakerWebVTT() {
    m_committer.commitPending();
    const Message& note = *m_note;
    const SubtitleSpeakerData speakers = detailSpeakerExportData(note);
    if (!speakers.speakerTurns) {
        // Attributed but without turns: nothing to tag the cues with, so the
        // plain WebVTT is what the note has to give.
        exportThroughEntry(TranscriptExportFormat::vtt);
        return;
    }
    // Missing timed text is passed on as an empty string; the check on the finished WebVTT, not
    // one on the input, decides whether a panel opens.
    const QString webVTT = SubtitleExporter::speakerWebVTT(
        m_services.state.services().speakerAlignment, note.timestampedText().value_or(QString()),
        *speakers.speakerTurns, speakers.speakerSegments, speakers.labelOverrides, speakers.preEditTimestampedText,
        speakers.speakerNames, isDetailMeetingNote(note));
    if (webVTT.isEmpty()) {
        presentExportAlert(DetailExportTexts::kExportNoTimestamp.text());
        return;
    }
    presentSubtitleSavePanel(webVTT, TranscriptExportFormat::vtt);
}

void DetailExportActions::presentSubtitleSavePanel(const QString& text, TranscriptExportFormat format) {
    const SubtitleFileFormat fileFormat =
        format == TranscriptExportFormat::vtt ? SubtitleFileFormat::vtt : SubtitleFileFormat::srt;
    const QString baseName = subtitleExportBaseName(*m_note);
    const SavePanelSpec panel = SubtitleExporter::configureSubtitleSavePanel(baseName, fileFormat);
    DetailExportCompletions::SubtitleAnswer answer;
    // Taken while the panel is being prepared, so a translation works on the same state of the
    // note as `text`, even if the note changes while the panel is open.
    answer.document = subtitleTranslationDocument(format);
    // The window of the moment the user asked, as the panel's answer may
    // come after the focus has moved.
    answer.window = m_services.exports.keyWindow ? m_services.exports.keyWindow() : nullptr;
    answer.text = text;
    // Shared by both kinds of panel; the captured format picks the completion.
    const auto finish = [self = QPointer<DetailExportActions>(this), format](DetailExportCompletions::SubtitleAnswer
                                                                                 finished) {
        if (!self)
            return;
        if (format == TranscriptExportFormat::vtt)
            self->m_completions->finishVTTExport(finished);
        else
            self->m_completions->finishSRTExport(finished);
    };
    const SubtitleTranslationExportRuns* runs = m_services.exports.translationRuns;
    // Any one of these conditions leads to the plain panel. `answer.choice` then stays null, which
    // later makes `startTranslatedExport` decline and the untranslated text be written.
    if (!m_services.state.services().osFeatures.translationAvailable() || !runs || !runs->canTranslate()) {
        // The lambda is mutable because it fills in its own copy of the answer and then moves it
        // away, so it serves one reply only.
        m_services.dialogs.chooseSaveLocation(panel, [answer, finish](const std::optional<QString>& path) mutable {
            answer.path = path;
            finish(std::move(answer));
        });
        return;
    }
    const std::shared_ptr<SubtitleTranslationSavePanelChoice> choice = SubtitleTranslationSavePanelChoice::forNote(
        *m_note, fileFormat, baseName, m_services.state.translationTargetLanguage(),
        m_services.exports.preferredLanguages ? m_services.exports.preferredLanguages() : QStringList());
    // The pop-up refers to the choice, which the answer keeps as long as the
    // panel may call it.
    const SavePanelAccessory accessory = choice->makeAccessory();
    answer.choice = choice;
    m_services.dialogs.chooseSaveLocationWithAccessory(
        panel, accessory,
        [answer, choice, finish](const std::optional<QString>& path, int accessoryIndex) mutable {
            // Must precede `finish`, which reads the selected language. `answer.choice` points to
            // the same object but as const, hence the separate capture of `choice`.
            choice->setSelectedIndex(accessoryIndex);
            answer.path = path;
            finish(std::move(answer));
        });
}

std::function<SubtitleExportDocument()>
DetailExportActions::subtitleTranslationDocument(TranscriptExportFormat format) const {
    const Message& note = *m_note;
    // Captured as a pointer, so the state's services must outlive the returned function.
    const SpeakerAlignment* alignment = &m_services.state.services().speakerAlignment;
    // The note's data is copied now but the document is built only on call, so a cancelled panel
    // or an untranslated save never pays for building it.
    return [timestampedText = note.timestampedText().value_or(QString()), speakers = detailSpeakerExportData(note),
            isWebVTT = format == TranscriptExportFormat::vtt, isMeeting = isDetailMeetingNote(note), alignment] {
        return SubtitleExportDocument::build(timestampedText, speakers, isWebVTT, isMeeting, *alignment);
    };
}

void DetailExportActions::exportAudioFile() {
    // A note without an audio file ends the action silently; a file that is named but no longer
    // there gets an alert.
    const std::optional<QUrl> url = audioFileURL(*m_note);
    if (!url)
        return;
    const QString source = mediaPathOf(*url);
    logLine(u"Export Audio tapped for URL: "_s + redactedPath(source));
    // Asked of the disk now: the file may have gone since the page was drawn.
    if (!QFileInfo(source).isFile()) {
        presentExportAlert(DetailExportTexts::kExportAudioUnavailable.text());
        return;
    }
    SavePanelSpec panel;
    panel.proposedFileName = SubtitleExporter::suggestedFileName(*m_note, source);
    panel.fileNamePatterns = detailAudioPanelPatterns(source);
    m_services.dialogs.chooseSaveLocation(
        panel, [self = QPointer<DetailExportActions>(this), source](const std::optional<QString>& destination) {
            if (self)
                self->m_completions->finishAudioExport(destination, source);
        });
}

void DetailExportActions::presentExportAlert(const QString& message) {
    m_completions->presentExportAlert(message);
}
