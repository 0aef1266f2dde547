#include "speakers/SpeakerTimestampPreparation.h"
#include "speakers/NoteFieldRollback.h"

#include "library/projection/DisplayProjection.h"
#include "library/record/Message.h"
#include "speakers/DiarizationNoteHost.h"
#include "text/TextCharacters.h"
#include "text/TimestampedTranscriptLines.h"

namespace {

bool timestampPreparationIsBlank(const std::optional<QString>& text) {
    return !text || trimmedWhitespace(*text).isEmpty();
}

} // namespace

bool needsSpeakerTimestampRebuild(const Message& note) {
    return timestampPreparationIsBlank(note.timestampedText());
}

QCoro::Task<SpeakerTimestampOutcome> prepareSpeakerTimestamps(std::shared_ptr<Message> note,
                                                              DiarizationNoteHost& host) {
    if (!needsSpeakerTimestampRebuild(*note))
        co_return SpeakerTimestampOutcome::ready;

    const std::optional<QString> recovered = co_await host.recoverTimestamps(note);
    // The recovery may have waited behind other work: the note can have gone
    // to the Recycle Bin meanwhile, and then nothing is stored.
    if (!host.findMessage(note->id()) || timestampPreparationIsBlank(recovered))
        co_return SpeakerTimestampOutcome::rebuildFailed;

    const std::optional<QString> keptTimestampedText = note->timestampedText();
    const std::optional<QString> keptRawTimestampedText = note->rawTimestampedText();
    note->setTimestampedText(recovered);
    if (!keptRawTimestampedText)
        note->setRawTimestampedText(recovered);

    // The recovered lines carry the engine's wording; an edited note's timed
    // lines carry the user's, placed by the display projection, unless the
    // projection could not place them reliably.
    const std::optional<QString>& edited = note->editedText();
    if (edited && !edited->isEmpty()) {
        const DisplayProjection projection = host.displayProjection(*note);
        if (projection.reliability != DisplayProjectionReliability::degraded) {
            const std::optional<QString> lines = formatTimestampedLines(projection.displayText, projection.segments);
            if (!timestampPreparationIsBlank(lines))
                note->setTimestampedText(lines);
        }
    }

    const std::optional<QString> writtenTimestampedText = note->timestampedText();
    const std::optional<QString> writtenRawTimestampedText = note->rawTimestampedText();
    QCoro::Task<bool> saving = host.saveMessagesAwaited();
    if (co_await std::move(saving))
        co_return SpeakerTimestampOutcome::ready;
    // Each field goes back only while it still holds what was written here:
    // lines written while the save was awaited (an edit's) are newer.
    putFieldBackIfUnchanged(*note, &Message::timestampedText, &Message::setTimestampedText, writtenTimestampedText,
                            keptTimestampedText);
    putFieldBackIfUnchanged(*note, &Message::rawTimestampedText, &Message::setRawTimestampedText,
                            writtenRawTimestampedText, keptRawTimestampedText);
    co_return SpeakerTimestampOutcome::saveFailed;
}

std::optional<QString> speakerTimestampFailureText(SpeakerTimestampOutcome outcome) {
    switch (outcome) {
    case SpeakerTimestampOutcome::ready:
        return std::nullopt;
    case SpeakerTimestampOutcome::rebuildFailed:
        return kSpeakerTimestampRebuildFailedText.text();
    case SpeakerTimestampOutcome::saveFailed:
        return kSpeakerTimestampSaveFailedText.text();
    }
    return std::nullopt;
}
