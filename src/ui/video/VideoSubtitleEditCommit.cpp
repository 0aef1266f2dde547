#include "ui/video/VideoSubtitleEditCommit.h"

#include "core/Log.h"
#include "library/record/Message.h"
#include "library/record/MessageCommit.h"
#include "platform/dialogs/DialogService.h"
#include "state/VirevidState.h"
#include "state/library/FirstNoteWithID.h"
#include "state/library/LibraryState.h"
#include "ui/video/VideoSubtitleEditTexts.h"

#include <QCoro/QCoroTask>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double kTimingTolerance = 0.0005;

QString canonical(const QString& text) {
    return text.trimmed().normalized(QString::NormalizationForm_C);
}

// A value copy of a note's speaker attribution, written back after the
// commit cleared it.
struct SpeakerAttributionSnapshot {
    std::optional<QList<SpeakerTurn>> turns;
    std::optional<QList<SpeakerAttributedSegment>> segments;
    std::optional<QMap<QString, QString>> names;
    std::optional<QList<SpeakerLabelOverride>> overrides;
    std::optional<DiarizationRunReceipt> runReceipt;

    // None when the note has no turns, segments, names or overrides: a run
    // receipt alone describes speakers that are no longer there.
    static std::optional<SpeakerAttributionSnapshot> capture(const Message& note) {
        if (!note.speakerTurns() && !note.speakerSegments() && !note.speakerNames() && !note.speakerLabelOverrides())
            return std::nullopt;
        return SpeakerAttributionSnapshot{note.speakerTurns(), note.speakerSegments(), note.speakerNames(),
                                          note.speakerLabelOverrides(), note.diarizationRunReceipt()};
    }

    void restore(Message& note) const {
        note.setSpeakerTurns(turns);
        note.setSpeakerSegments(segments);
        note.setSpeakerNames(names);
        note.setSpeakerLabelOverrides(overrides);
        note.setDiarizationRunReceipt(runReceipt);
    }
};

QString joinedTexts(const QList<EditableSubtitleSegment>& cues, bool trimmed) {
    QStringList texts;
    texts.reserve(cues.size());
    for (const EditableSubtitleSegment& cue : cues)
        texts.append(trimmed ? canonical(cue.text) : cue.text);
    return texts.join(u' ');
}

} // namespace

namespace VideoSubtitleEditCommit {

bool hasTextChanges(const QList<EditableSubtitleSegment>& cues, const std::optional<QString>& timestampedText,
                    const QString& text, bool usesUntimedFallback) {
    const QList<EditableSubtitleSegment> baseline =
        usesUntimedFallback ? QList<EditableSubtitleSegment>()
                            : EditableSubtitleSegment::parseTimestampedSegments(timestampedText.value_or(QString()));
    if (!baseline.isEmpty()) {
        if (baseline.size() != cues.size())
            return true;
        for (qsizetype i = 0; i < cues.size(); ++i) {
            if (canonical(baseline.at(i).text) != canonical(cues.at(i).text))
                return true;
        }
        return false;
    }
    return joinedTexts(cues, true) != canonical(text);
}

bool timingMatchesNote(const QList<EditableSubtitleSegment>& cues, const std::optional<QString>& timestampedText,
                       bool usesUntimedFallback) {
    if (usesUntimedFallback || !timestampedText)
        return false;
    const QList<EditableSubtitleSegment> parsed = EditableSubtitleSegment::parseTimestampedSegments(*timestampedText);
    if (parsed.size() != cues.size() || parsed.isEmpty())
        return false;
    for (qsizetype i = 0; i < cues.size(); ++i) {
        // Written so that a difference that is not a number fails.
        if (!(std::abs(parsed.at(i).startTime - cues.at(i).startTime) < kTimingTolerance) ||
            !(std::abs(parsed.at(i).endTime - cues.at(i).endTime) < kTimingTolerance))
            return false;
    }
    return true;
}

void apply(const MessageCommit& commit, const QList<EditableSubtitleSegment>& cues, Message& note,
           bool usesUntimedFallback) {
    const QString newTimestamped = EditableSubtitleSegment::timestampedText(cues);
    const QString newText = joinedTexts(cues, false);
    const bool keep = timingMatchesNote(cues, note.timestampedText(), usesUntimedFallback);
    const std::optional<SpeakerAttributionSnapshot> snapshot =
        keep ? SpeakerAttributionSnapshot::capture(note) : std::nullopt;
    // An explicitly empty rule list: the user's vocabulary never rewrites
    // what the user typed into a subtitle.
    commit.applyTranscriptionResult(note, newText, newTimestamped, QList<VocabularyReplacementRule>());
    if (snapshot)
        snapshot->restore(note);
    note.setHasSubtitleEditorEdits(true);
    note.setTranslatedText(std::nullopt);
}

} // namespace VideoSubtitleEditCommit

VideoSubtitleSaveResult saveEditedCues(const VideoSubtitleSaveServices& services,
                                       const VideoSubtitleSaveRequest& request) {
    Message& note = *request.message;
    const std::shared_ptr<Message> live = firstNoteWithID(services.state.messages(), note.id());
    VideoSubtitleSaveResult result;
    result.transcriptionCommitGeneration = request.transcriptionCommitGeneration;

    // A re-transcription committed while the page was open: the list holds
    // the old cues, and writing it back would undo that transcript.
    const bool replaced = note.transcriptionCommitGeneration() != request.transcriptionCommitGeneration ||
                          (live && live != request.message &&
                           live->transcriptionCommitGeneration() > request.transcriptionCommitGeneration);
    if (replaced) {
        logLine(u"[SubtitleEditor] save refused: the note's transcript was replaced while its cues were open"_s);
        result.outcome = VideoSubtitleSaveResult::Outcome::refusedReplacedText;
        result.closeEditor = ReplacedTextDraft::endRefusedEdit(services.refusedSave, request.draft,
                                                               request.draftStartingText, request.occasion);
        return result;
    }

    if (request.segments.isEmpty() || !VideoSubtitleEditCommit::hasTextChanges(request.segments, note.timestampedText(),
                                                                               note.text(), request.usesUntimedFallback)) {
        logLine(u"[SubtitleEditor] save: no cue text changed — nothing written"_s);
        return result;
    }

    VideoSubtitleEditCommit::apply(services.commit, request.segments, note, request.usesUntimedFallback);
    if (live && live != request.message)
        VideoSubtitleEditCommit::apply(services.commit, request.segments, *live, request.usesUntimedFallback);
    result.transcriptionCommitGeneration = note.transcriptionCommitGeneration();
    if (services.recomputeTranscriptSearch)
        services.recomputeTranscriptSearch();

    result.outcome = VideoSubtitleSaveResult::Outcome::committed;
    return result;
}

QCoro::Task<bool> storeEditedCues(QPointer<VirevidState> state, DialogService& dialogs) {
    if (!state)
        co_return false;
    QCoro::Task<bool> saving = state->library().saveMessagesInBackground();
    if (co_await std::move(saving))
        co_return true;
    // The notes keep the commit; the next library save, which writes the
    // whole list, stores it. The user learns it is not stored yet.
    logLine(u"[SubtitleEditor] save: the library write failed — the edited cues stay in memory"_s);
    AlertSpec alert;
    alert.title = VideoSubtitleEditTexts::kSaveFailed.text();
    alert.buttons = {VideoSubtitleEditTexts::kOK.text()};
    alert.style = AlertSpec::Style::warning;
    dialogs.showAlert(alert, {});
    co_return false;
}
