/*
 * Decides from the values passed in whether an edit may go ahead, and keeps no state between
 * calls. Pieces are rebuilt through the alignment, compared with the acted-on ones by counting per
 * projection key, and dealt out to text lines by counting characters. Both counts must come out
 * exact: a surplus is refused just like a shortage.
 */
#include "speakers/alignment/SpeakerEditGuard.h"

#include "library/projection/SpeakerAlignment.h"
#include "text/TimestampedTranscriptLines.h"

#include <QHash>
#include <QSet>

bool isSpeakerEditingBlocked(const QUuid& messageId, const std::optional<QUuid>& activeMessageId,
                             bool transcriptionBusy) {
    return transcriptionBusy || (activeMessageId && *activeMessageId == messageId);
}

QList<DiarizationManagerAlignedSegment>
currentAlignedSegments(const SpeakerAlignment& alignment, const std::optional<QString>& timestampedText,
                       const std::optional<QList<SpeakerTurn>>& speakerTurns,
                       const std::optional<QList<SpeakerAttributedSegment>>& speakerSegments,
                       const std::optional<QList<SpeakerLabelOverride>>& speakerLabelOverrides,
                       const std::optional<QString>& rawTimestampedTextIfEdited) {
    if (!timestampedText || !speakerTurns)
        return {};
    return alignment.buildSpeakerBlocks(*timestampedText, *speakerTurns, speakerSegments, speakerLabelOverrides,
                                        rawTimestampedTextIfEdited);
}

bool alignmentStillMatches(const QList<DiarizationManagerAlignedSegment>& actedOn,
                           const QList<DiarizationManagerAlignedSegment>& current) {
    if (actedOn.isEmpty())
        return false;
    // One piece acted on twice is still one piece.
    QHash<QString, QSet<qint64>> actedIdsByKey;
    // Ids only serve to count distinct acted-on pieces. They are not compared with the ids in
    // `current`, so a rebuilt list with other ids can still match.
    for (const DiarizationManagerAlignedSegment& piece : actedOn)
        actedIdsByKey[piece.projectionKey].insert(piece.id);
    QHash<QString, QList<const DiarizationManagerAlignedSegment*>> currentByKey;
    for (const DiarizationManagerAlignedSegment& piece : current) {
        if (actedIdsByKey.contains(piece.projectionKey))
            currentByKey[piece.projectionKey].append(&piece);
    }
    for (auto acted = actedIdsByKey.cbegin(); acted != actedIdsByKey.cend(); ++acted) {
        const auto found = currentByKey.constFind(acted.key());
        // Two distinct ids under one key need exactly two current pieces: with three it is unclear
        // which two were meant, with one a piece is gone.
        if (found == currentByKey.cend() || found->size() != acted->size())
            return false;
        // Pieces sharing a key are told apart by nothing else: only when
        // they agree on the speaker is it clear what the user moved.
        const QString first = found->front()->originalSpeakerId.value_or(QString());
        // An absent original speaker compares equal to an empty id here.
        for (const DiarizationManagerAlignedSegment* piece : *found) {
            if (piece->originalSpeakerId.value_or(QString()) != first)
                return false;
        }
    }
    return true;
}

std::optional<QList<QList<DiarizationManagerAlignedSegment>>>
groupAlignedSegmentsByLine(const QList<TimedText>& lines, const QList<DiarizationManagerAlignedSegment>& pieces) {
    QList<QList<DiarizationManagerAlignedSegment>> groups;
    groups.reserve(lines.size());
    qsizetype cursor = 0;
    for (const TimedText& line : lines) {
        qsizetype need = countNonWhitespaceCharacters(line.text);
        QList<DiarizationManagerAlignedSegment> group;
        while (need > 0) {
            if (cursor >= pieces.size())
                return std::nullopt;
            // A line "Hi you" needs 5: pieces "Hi" and " you" bring it to 0, while a single piece
            // "Hi youth" brings it to -2, which means a piece crosses the line's end and no
            // grouping exists.
            need -= countNonWhitespaceCharacters(pieces[cursor].text);
            group.append(pieces[cursor]);
            ++cursor;
        }
        if (need < 0)
            return std::nullopt;
        groups.append(std::move(group));
    }
    // Left-over pieces fail the whole grouping, even one of whitespace alone: after a filled line
    // such a piece waits for the next line that needs characters, and behind the last one nothing
    // takes it.
    if (cursor != pieces.size())
        return std::nullopt;
    return groups;
}
