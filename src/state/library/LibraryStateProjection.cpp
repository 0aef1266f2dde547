// The app-wide state's display projection: the cached projection of a note,
// its write-back into the note, and the speaker pieces the timeline patch of
// an edit may split lines by. GUI thread only.
#include "state/library/LibraryState.h"

#include "state/VirevidState.h"

#include "state/VirevidStateServices.h"
#include "library/projection/SpeakerPiecesForLines.h"
#include "library/record/Message.h"
#include "library/projection/SpeakerAlignment.h"
#include "speakers/alignment/SpeakerOverrideRewriting.h"
#include "text/TimestampedTranscriptLines.h"

// Derives what a note displays from its raw text, its edit and its raw timed lines, and caches the
// result by note id under a key built from those same inputs. Applying a projection goes through
// that cache and writes text and lines back only where they differ. The speaker piece provider
// bypasses the cache: it packs the note's turns and lines into a callback, for notes that have
// turns but neither speaker segments nor legacy corrections.
DisplayProjection LibraryState::displayProjection(const Message& message) {
    const bool isMeeting = message.sourceType() == MessageSourceType::meeting;
    const ProjectionCacheKey key =
        ProjectionCacheKey::of(message.rawText(), message.editedText(), message.rawTimestampedText(), isMeeting);
    if (std::optional<DisplayProjection> cached = projectionCache.lookup(message.id(), key))
        return *std::move(cached);
    DisplayProjection projection =
        computeDisplayProjection(message.rawText(), message.editedText(), message.rawTimestampedText(), isMeeting);
    projectionCache.insert(message.id(), key, projection);
    return projection;
}

void LibraryState::applyDisplayProjection(Message& message) {
    const DisplayProjection projection = displayProjection(message);
    if (message.text() != projection.displayText)
        message.setText(projection.displayText);

    std::optional<QString> lines;
    // An exact projection takes the raw timed lines unchanged. Without raw lines the note's
    // current ones are chosen, so the comparison below returns early and nothing is written.
    if (projection.reliability == DisplayProjectionReliability::exact) {
        const std::optional<QString>& raw = message.rawTimestampedText();
        lines = raw && !raw->isEmpty() ? raw : message.timestampedText();
    } else {
        lines = formatTimestampedLines(projection.displayText, projection.segments);
    }
    if (lines == message.timestampedText())
        return;
    // Must run before the new lines are stored, since it works from the lines being replaced.
    if (const std::optional<QString> current = message.timestampedText())
        m_services.speakerAlignment.dropShadowedSpeakerCorrections(message, *current);
    message.setTimestampedText(lines);
}

std::optional<SpeakerPieceProvider> LibraryState::speakerPieceProvider(const Message& message,
                                                                       const QString& storedLines,
                                                                       bool hadEdit) const {
    const std::optional<QList<SpeakerTurn>>& turns = message.speakerTurns();
    if (!turns || turns->isEmpty())
        return std::nullopt;
    const std::optional<QList<SpeakerAttributedSegment>>& segments = message.speakerSegments();
    if (segments && !segments->isEmpty())
        return std::nullopt;
    if (hasLegacyAlignedOverrides(message.speakerLabelOverrides()))
        return std::nullopt;

    // The caller passes hadEdit because the note already carries the new edit by now and can no
    // longer tell whether it was edited before.
    const std::optional<QString> raw = hadEdit ? message.rawTimestampedText() : std::nullopt;
    // The alignment service outlives the state and every provider made here.
    const SpeakerAlignment& alignment = m_services.speakerAlignment;
    // Turns, stored lines and raw lines are captured by value, so the callback stays valid when
    // the note's lines are replaced later.
    return SpeakerPieceProvider(
        [turns = *turns, storedLines, raw, &alignment](const QList<std::pair<double, double>>& lineTimes) {
            return speakerPiecesForLines(lineTimes, turns, storedLines, raw, alignment);
        });
}
