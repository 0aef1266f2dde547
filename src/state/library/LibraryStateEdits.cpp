// The app-wide state's one way of storing a user's edit of a transcript:
// the edit recorded, the timed lines kept in step with it (a local patch, the
// speaker view's splice or a rebuild from the projection), the speaker
// corrections kept on their lines, and the library saved (at once or
// awaited), or everything put back. GUI thread only.
#include "state/library/LibraryState.h"

#include "state/VirevidState.h"

#include "state/VirevidStateServices.h"
#include "core/Log.h"
#include "library/projection/LocalTimelinePatch.h"
#include "library/record/Message.h"
#include "meeting/MeetingManifestEdits.h"
#include "library/projection/SpeakerAlignment.h"
#include "speakers/alignment/SpeakerOverrideRewriting.h"
#include "speakers/alignment/TimestampedLineParsing.h"
#include "text/TextAlignment.h"
#include "text/TextCharacters.h"
#include "text/TimestampedTranscriptLines.h"

#include <QPointer>
#include <QSet>
#include <QCoro/QCoroTask>

#include <algorithm>
#include <variant>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kProjectionTag = u"Projection"_s;
const QString kSpeakerEditTag = u"SpeakerEdit"_s;

// The fields an edit may change, as they were before it; the rollback puts
// them back. Meeting notes also keep the speaker data a stored edit clears.
struct SavedNoteFields {
    QString text;
    std::optional<QString> timestampedText;
    std::optional<QString> editedText;
    std::optional<TranscriptReplacementReceipt> transcriptReplacementReceipt;
    qint64 meetingContentRevision = 0;
    std::optional<QString> translatedText;
    std::optional<QList<SpeakerLabelOverride>> speakerLabelOverrides;

    struct MeetingSpeakers {
        std::optional<QList<SpeakerAttributedSegment>> segments;
        std::optional<QList<SpeakerTurn>> turns;
        std::optional<QMap<QString, QString>> names;
        std::optional<DiarizationRunReceipt> runReceipt;

        bool operator==(const MeetingSpeakers&) const = default;
    };
    std::optional<MeetingSpeakers> meetingSpeakers;

    bool operator==(const SavedNoteFields&) const = default;

    static SavedNoteFields of(const Message& note) {
        SavedNoteFields saved{
            .text = note.text(),
            .timestampedText = note.timestampedText(),
            .editedText = note.editedText(),
            .transcriptReplacementReceipt = note.transcriptReplacementReceipt(),
            .meetingContentRevision = note.meetingContentRevision(),
            .translatedText = note.translatedText(),
            .speakerLabelOverrides = note.speakerLabelOverrides(),
            .meetingSpeakers = std::nullopt,
        };
        if (note.sourceType() == MessageSourceType::meeting)
            saved.meetingSpeakers = MeetingSpeakers{note.speakerSegments(), note.speakerTurns(), note.speakerNames(),
                                                    note.diarizationRunReceipt()};
        return saved;
    }

    void restore(Message& note) const {
        note.setText(text);
        note.setTimestampedText(timestampedText);
        note.setEditedText(editedText);
        note.setTranscriptReplacementReceipt(transcriptReplacementReceipt);
        note.setMeetingContentRevision(meetingContentRevision);
        note.setTranslatedText(translatedText);
        if (note.speakerLabelOverrides() != speakerLabelOverrides)
            note.setSpeakerLabelOverrides(speakerLabelOverrides);
        if (meetingSpeakers) {
            if (note.speakerSegments() != meetingSpeakers->segments)
                note.setSpeakerSegments(meetingSpeakers->segments);
            if (note.speakerTurns() != meetingSpeakers->turns)
                note.setSpeakerTurns(meetingSpeakers->turns);
            if (note.speakerNames() != meetingSpeakers->names)
                note.setSpeakerNames(meetingSpeakers->names);
            if (note.diarizationRunReceipt() != meetingSpeakers->runReceipt)
                note.setDiarizationRunReceipt(meetingSpeakers->runReceipt);
        }
    }
};

// What an applied edit did to its note: the fields as they were before it,
// and as it left them once its manifest (for a meeting) took it.
struct AppliedEdit {
    SavedNoteFields before;
    SavedNoteFields written;
    std::optional<QString> edit;
    bool isMeeting = false;
    bool manifestHoldsEdit = false;
};

// Absent, blank, or the engine's own text: no edit.
std::optional<QString> normalizedEdit(const std::optional<QString>& editedText, const QString& rawText) {
    if (!editedText)
        return std::nullopt;
    const QString trimmed = trimmedWhitespace(*editedText).toString();
    if (trimmed.isEmpty() || trimmed == rawText)
        return std::nullopt;
    return trimmed;
}

// A range the editor cannot have meant is no range at all, never an index.
std::optional<CharacterRange> usableRange(const std::optional<CharacterRange>& range) {
    if (!range || range->start < 0 || range->end < range->start)
        return std::nullopt;
    return range;
}

bool hasLineCorrections(const std::optional<QList<SpeakerLabelOverride>>& overrides) {
    return overrides && std::any_of(overrides->cbegin(), overrides->cend(), [](const SpeakerLabelOverride& entry) {
               return !isWholeSpeakerCorrectionKey(entry.segmentKey);
           });
}

bool hasSpeakerSegments(const Message& note) {
    return note.speakerSegments() && !note.speakerSegments()->isEmpty();
}

} // namespace

std::optional<QString> LibraryState::localTimelinePatch(const QString& oldText, const QString& storedLines,
                                                       const QString& newText,
                                                       const std::optional<CharacterRange>& editedRange,
                                                       const std::optional<SpeakerPieceProvider>& speakerPieces) {
    return ::localTimelinePatch(oldText, storedLines, newText, editedRange,
                                speakerPieces.value_or(SpeakerPieceProvider{}));
}

QList<DiarizationManagerAlignedSegment> LibraryState::speakerBlocks(const Message& message) const {
    const std::optional<QString>& lines = message.timestampedText();
    const std::optional<QList<SpeakerTurn>>& turns = message.speakerTurns();
    if (!lines || lines->isEmpty() || !turns || turns->isEmpty())
        return {};
    return m_services.speakerAlignment.buildSpeakerBlocks(*lines, *turns, message.speakerSegments(),
                                                          message.speakerLabelOverrides(),
                                                          message.rawTimestampedTextIfEdited());
}

bool LibraryState::spliceKeepsUntouchedLines(const QString& patchedLines, const QString& storedLines,
                                             const QString& oldText, const CharacterRange& editedRange) {
    const QList<TimestampedLineRecord> records = readTimestampedLines(storedLines);
    QStringList lineTexts;
    lineTexts.reserve(records.size());
    for (const TimestampedLineRecord& record : records)
        lineTexts.append(record.text);
    const QList<std::optional<CharacterRange>> ranges = TextAlignment::projectRanges(lineTexts, oldText);

    QSet<QStringView> patched;
    for (const QStringView line : QStringView(patchedLines).tokenize(u'\n', Qt::SkipEmptyParts))
        patched.insert(line);

    const bool emptyEdit = editedRange.end <= editedRange.start;
    for (qsizetype index = 0; index < records.size(); ++index) {
        const std::optional<CharacterRange>& range = index < ranges.size() ? ranges.at(index) : std::nullopt;
        const bool untouched = emptyEdit || !range || range->end <= range->start ||
                               range->end <= editedRange.start || range->start >= editedRange.end;
        if (untouched && !patched.contains(QStringView(records.at(index).line)))
            return false;
    }
    return true;
}

void LibraryState::carrySpeakersToTypedLines(Message& message,
                                             const QList<DiarizationManagerAlignedSegment>& blocksBefore) {
    const QList<DiarizationManagerAlignedSegment> blocksAfter = speakerBlocks(message);
    const std::optional<QList<SpeakerLabelOverride>> carried =
        inheritMovedSpeakers(message.speakerLabelOverrides(), blocksBefore, blocksAfter);
    if (!carried)
        return;
    const qsizetype existing = message.speakerLabelOverrides() ? message.speakerLabelOverrides()->size() : 0;
    logLine(kSpeakerEditTag, u"text edit: %1 added line(s) take the speaker of the sentence they were typed into"_s
                                 .arg(carried->size() - existing));
    message.setSpeakerLabelOverrides(carried);
}


namespace {

// The edit put into the note, up to its save: an answer when it was refused
// (false) or had nothing to store (true), else what it changed. A meeting's
// edit goes into its manifest first; a refused manifest rolls the note back.
std::variant<bool, AppliedEdit> applyTranscriptEdit(LibraryState& library, VirevidState& state,
                                                    MeetingManifestEdits& manifests, Message& message,
                                                    const std::optional<QString>& editedText,
                                                    const std::optional<LibraryState::ReplacementTimeline>& replacementTimeline,
                                                    const std::optional<CharacterRange>& requestedRange) {
    const bool isMeeting = message.sourceType() == MessageSourceType::meeting;
    // The note itself must be the listed one: an editor still holding the
    // object of a list since reloaded would change a copy that no save
    // writes, and hear that it was stored.
    const bool listed = std::any_of(state.messages().cbegin(), state.messages().cend(),
                                    [&message](const std::shared_ptr<Message>& note) { return note.get() == &message; });
    if (!state.hasActiveMessage(message.id()) || !listed || message.isDeleted())
        return false;
    if (replacementTimeline && isMeeting)
        return false;

    const std::optional<QString> edit = normalizedEdit(editedText, message.rawText());
    if (edit == message.editedText())
        return true;

    const std::optional<CharacterRange> editedRange = usableRange(requestedRange);
    AppliedEdit applied{.before = SavedNoteFields::of(message), .written = {}, .edit = edit, .isMeeting = isMeeting};
    const SavedNoteFields& saved = applied.before;
    const QString oldText = message.text();
    const std::optional<QString> storedLines = message.timestampedText();
    const bool hadEdit = message.editedText().has_value();

    std::optional<QList<DiarizationManagerAlignedSegment>> blocksBefore;
    if (!isMeeting && hasLineCorrections(message.speakerLabelOverrides()) && !hasSpeakerSegments(message))
        blocksBefore = library.speakerBlocks(message);

    const bool hasLegacyCorrections = !isMeeting && hasLegacyAlignedOverrides(message.speakerLabelOverrides());
    if (hasLegacyCorrections)
        logLine(kProjectionTag, u"corrections made on DMG <= 1.6.7: saved as on DMG 1.6.8"_s);

    message.setEditedText(edit);
    message.setTranscriptReplacementReceipt(std::nullopt);

    // The patch around the edit, when it can be made; the caller's fallback otherwise.
    const auto patchedLines = [&]() -> std::optional<QString> {
        return LibraryState::localTimelinePatch(oldText, *storedLines, *edit, editedRange,
                                                library.speakerPieceProvider(message, *storedLines, hadEdit));
    };
    const auto acceptPatch = [&](const QString& lines) {
        if (message.text() != *edit)
            message.setText(*edit);
        if (message.timestampedText() != lines)
            message.setTimestampedText(lines);
        if (blocksBefore)
            library.carrySpeakersToTypedLines(message, *blocksBefore);
    };

    if (!replacementTimeline) {
        if (!edit || isMeeting || hasLegacyCorrections || !storedLines || storedLines->isEmpty()) {
            library.applyDisplayProjection(message);
        } else if (const std::optional<QString> lines = patchedLines()) {
            acceptPatch(*lines);
        } else {
            logLine(kProjectionTag, u"timeline rebuilt from the transcript"_s);
            library.applyDisplayProjection(message);
        }
    } else if (!edit) {
        library.applyDisplayProjection(message);
    } else {
        const QString replacement = replacementTimeline->timestampedText.value_or(QString());
        const bool quietSplice = !editedRange || hasLegacyCorrections;
        bool storeReplacement = false;
        bool patched = false;
        if (!storedLines) {
            storeReplacement = true;
        } else if (!quietSplice && !storedLines->isEmpty()) {
            const std::optional<QString> lines = patchedLines();
            if (lines && LibraryState::spliceKeepsUntouchedLines(*lines, *storedLines, oldText, *editedRange)) {
                acceptPatch(*lines);
                patched = true;
            }
        }
        if (!patched && !storeReplacement) {
            // Only a splice that keeps the number of lines can be stored as it is.
            if (parseTimestampedLines(replacement).size() != parseTimestampedLines(*storedLines).size()) {
                logLine(kProjectionTag,
                        u"speaker-view sentence edit: the splice would change the timeline's line count; not saved"_s);
                saved.restore(message);
                return false;
            }
            storeReplacement = true;
        }
        if (storeReplacement) {
            if (!quietSplice)
                logLine(kProjectionTag, u"speaker-view sentence edit: the one-line splice is stored"_s);
            library.applyDisplayProjection(message);
            if (message.timestampedText() != replacement)
                message.setTimestampedText(replacement);
        }
    }

    if (message.text() != saved.text)
        message.setTranslatedText(std::nullopt);

    if (isMeeting) {
        const MeetingManifestEdits::Outcome outcome =
            manifests.commitEdit(message, library.displayProjection(message), edit);
        if (outcome == MeetingManifestEdits::Outcome::refused) {
            saved.restore(message);
            return false;
        }
        if (edit)
            message.resetMeetingSpeakerAttribution();
        applied.manifestHoldsEdit = outcome == MeetingManifestEdits::Outcome::committed;
    }
    applied.written = SavedNoteFields::of(message);
    return applied;
}

// The answer of an applied edit once its save answered. A failed save puts
// the note back only while it is still as this edit left it: a later edit
// or store made meanwhile is newer and keeps its own value.
bool settleTranscriptEdit(Message& message, const AppliedEdit& applied, bool saved) {
    if (saved)
        return true;
    if (applied.manifestHoldsEdit) {
        // The manifest holds the edit; the next start mirrors it into the note.
        logLine(u"MeetingEdit"_s, u"Manifest saved; Message mirror will be reconciled on next launch"_s);
        return true;
    }
    // Nothing but the library would have held this edit: a failed save loses
    // it, so the note goes back to what is stored and the caller hears so.
    if (SavedNoteFields::of(message) == applied.written)
        applied.before.restore(message);
    return false;
}

} // namespace

bool LibraryState::saveTranscriptEdit(Message& message, const std::optional<QString>& editedText,
                                      const std::optional<ReplacementTimeline>& replacementTimeline,
                                      const std::optional<CharacterRange>& requestedRange) {
    std::variant<bool, AppliedEdit> applied = applyTranscriptEdit(
        *this, m_state, m_services.meetingManifests, message, editedText, replacementTimeline, requestedRange);
    if (const bool* answer = std::get_if<bool>(&applied))
        return *answer;
    return settleTranscriptEdit(message, std::get<AppliedEdit>(applied), saveMessages());
}

QCoro::Task<bool> LibraryState::saveTranscriptEditAwaited(std::shared_ptr<Message> message,
                                                          std::optional<QString> editedText,
                                                          std::optional<ReplacementTimeline> replacementTimeline,
                                                          std::optional<CharacterRange> editedRange) {
    std::variant<bool, AppliedEdit> applied = applyTranscriptEdit(
        *this, m_state, m_services.meetingManifests, *message, editedText, replacementTimeline, editedRange);
    if (const bool* answer = std::get_if<bool>(&applied))
        co_return *answer;
    QPointer<VirevidState> state(&m_state);
    QCoro::Task<bool> saving = saveMessagesInBackground();
    const bool saved = co_await std::move(saving);
    if (!state)
        co_return false;
    co_return settleTranscriptEdit(*message, std::get<AppliedEdit>(applied), saved);
}
