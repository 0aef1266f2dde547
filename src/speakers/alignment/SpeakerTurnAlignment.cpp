/*
 * Gives every timed line its speaker pieces and keys. An ordinary line goes through alignedPieces,
 * which splits, picks speakers, smooths and then keys; a line of an edited note whose timing is
 * unmatched first looks for a reference piece around it and takes the ordinary path only when that
 * fails. Legacy alignment cuts and keys lines separately, without smoothing. The list of keys
 * comes from running the same alignment, so it agrees with the keys the segments carry, provided
 * both are given the same text, turns and reference.
 */
#include "speakers/alignment/SpeakerTurnAlignment.h"

#include "library/record/SpeakerAttributedSegment.h"
#include "library/record/SpeakerLabelOverride.h"
#include "library/record/SpeakerTurn.h"
#include "speakers/alignment/SentencePieces.h"
#include "speakers/alignment/SpeakerOverrideRewriting.h"

#include <QUuid>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Times that differ by no more than this are the same time: stored times
// are whole milliseconds, and a line's times pass through text and back.
constexpr double kAlignmentTimeTolerance = 0.0025;

// Whether `outer` holds the span from `start` to `end`, with the tolerance
// at both ends.
bool spanLiesInside(const TimedText& outer, double start, double end) {
    // An outer span from 1.000 to 2.000 holds one from 0.998 to 2.002, but not one that starts at
    // 0.997.
    return outer.startTime <= start + kAlignmentTimeTolerance && end <= outer.endTime + kAlignmentTimeTolerance;
}

// Whether a changed line of an edited note gets a key of its own rather
// than the key of the reference piece around it: a short line that no
// reference line times exactly, and that is empty or reversed, lies in no
// reference line, or lies inside a longer overlapping line of the edited
// text itself (a line typed into another one), whose key it would share.
bool changedLineStandsAlone(const QList<TimedText>& lines, qsizetype index, const QList<TimedText>& referenceLines) {
    const TimedText& line = lines[index];
    const double start = line.startTime;
    const double end = line.endTime;
    const double duration = end - start;
    // The negated test also stops a NaN duration here. A line longer than 3 seconds uses the key
    // of the reference piece around it, while a reversed line has a negative duration and goes on
    // to the tests below.
    if (!(duration <= 3.0))
        return false;
    const bool timedAlike = std::any_of(referenceLines.cbegin(), referenceLines.cend(), [&](const TimedText& r) {
        return std::abs(r.startTime - start) <= kAlignmentTimeTolerance &&
               std::abs(r.endTime - end) <= kAlignmentTimeTolerance;
    });
    // This comes before the test for empty or reversed lines, so such a line keeps the shared key
    // when a reference line has the same times.
    if (timedAlike)
        return false;
    if (start >= end)
        return true;
    const bool insideReference = std::any_of(referenceLines.cbegin(), referenceLines.cend(),
                                             [&](const TimedText& r) { return spanLiesInside(r, start, end); });
    if (!insideReference)
        return true;
    // The other line must be longer by more than the tolerance, so two lines with the same times
    // never count as inside each other. A line from 2.0 to 3.0 within one from 1.0 to 5.0 does
    // count, as 1 second is well below 4.
    const auto insideLonger = [&](const TimedText& other) {
        return spanLiesInside(other, start, end) &&
               duration + kAlignmentTimeTolerance < other.endTime - other.startTime;
    };
    for (qsizetype k = index - 1; k >= 0 && lines[k].endTime > start + kAlignmentTimeTolerance; --k) {
        if (insideLonger(lines[k]))
            return true;
    }
    for (qsizetype k = index + 1; k < lines.size() && lines[k].startTime < end - kAlignmentTimeTolerance; ++k) {
        if (insideLonger(lines[k]))
            return true;
    }
    return false;
}

// One speaker fills both speaker fields, since no correction has been applied when a segment is
// made here.
DiarizationManagerAlignedSegment makeAlignedSegment(qsizetype id, const std::optional<QString>& speakerId,
                                                    const QString& key, const QString& text, double start,
                                                    double end) {
    return DiarizationManagerAlignedSegment{id, speakerId, speakerId, key, text, start, end};
}

} // namespace

// A line from 1.5 to 4.25 seconds whose first piece came from 1.5 to 2.75 gets
// "aligned2:1500-4250:0:1500-2750". The text takes no part, so rewording a line without moving it
// leaves the line's times in the key unchanged. Corrections are stored under these strings, so a
// change of format would leave the stored ones without a piece.
std::optional<QString> projectionKey(double lineStart, double lineEnd, qsizetype pieceIndex, double sourceStart,
                                     double sourceEnd) {
    const std::optional<qint64> lineStartMs = roundedMilliseconds(lineStart);
    const std::optional<qint64> lineEndMs = roundedMilliseconds(lineEnd);
    const std::optional<qint64> sourceStartMs = roundedMilliseconds(sourceStart);
    const std::optional<qint64> sourceEndMs = roundedMilliseconds(sourceEnd);
    if (!lineStartMs || !lineEndMs || !sourceStartMs || !sourceEndMs)
        return std::nullopt;
    return u"aligned2:"_s + QString::number(*lineStartMs) + u'-' + QString::number(*lineEndMs) + u':' +
           QString::number(pieceIndex) + u':' + QString::number(*sourceStartMs) + u'-' + QString::number(*sourceEndMs);
}

// Piece 3 from 1.5 to 2.75 seconds gets "aligned:3:1500:2750". The index runs through the whole
// note, so one more piece near the start changes the key of every later piece.
std::optional<QString> legacyProjectionKey(qsizetype pieceIndex, double pieceStart, double pieceEnd) {
    const std::optional<qint64> startMs = roundedMilliseconds(pieceStart);
    const std::optional<qint64> endMs = roundedMilliseconds(pieceEnd);
    if (!startMs || !endMs)
        return std::nullopt;
    return u"aligned:"_s + QString::number(pieceIndex) + u':' + QString::number(*startMs) + u':' +
           QString::number(*endMs);
}

// Overlap is measured for each turn and not added up per speaker. For a span from 0 to 10 with
// turns A 0 to 3, B 3 to 7 and A 7 to 10, B wins with 4 seconds although A speaks for 6.
std::optional<QString> dominantSpeaker(const QList<SpeakerTurn>& turns, double startTime, double endTime) {
    const SpeakerTurn* best = nullptr;
    double bestOverlap = 0;
    for (const SpeakerTurn& turn : turns) {
        const double overlap = std::min(turn.endTime, endTime) - std::max(turn.startTime, startTime);
        // Because the best starts at 0 and the comparison is strict, a turn that only touches the
        // span does not count, and the earlier of two equal overlaps stays.
        if (overlap > bestOverlap) {
            best = &turn;
            bestOverlap = overlap;
        }
    }
    if (best)
        return best->speakerId;
    // Distance is taken between middles, not edges. For a span from 10 to 12, a turn from 0 to 8
    // is 7 seconds away and one from 13 to 30 is 10.5 away, so the first wins although the second
    // begins only 1 second after the span.
    const double middle = (startTime + endTime) * 0.5;
    const SpeakerTurn* nearest = nullptr;
    double nearestDistance = 0;
    for (const SpeakerTurn& turn : turns) {
        const double distance = std::abs((turn.startTime + turn.endTime) * 0.5 - middle);
        if (!nearest || distance < nearestDistance) {
            nearest = &turn;
            nearestDistance = distance;
        }
    }
    return nearest ? std::optional<QString>(nearest->speakerId) : std::nullopt;
}

QList<KeyedSentencePiece> alignedPieces(const QString& lineText, const QList<SpeakerTurn>& turns, double lineStart,
                                        double lineEnd) {
    // Every piece time lies between the line's, so a line that can be keyed
    // gives pieces that can.
    if (!roundedMilliseconds(lineStart) || !roundedMilliseconds(lineEnd))
        return {};
    // The unsmoothed pieces are kept because the source ranges of merged pieces are indexes into
    // this list.
    QList<DiarizationManagerSentencePiece> split;
    if (turns.isEmpty()) {
        split.append(DiarizationManagerSentencePiece{lineText, lineStart, lineEnd, std::nullopt, std::nullopt});
    } else {
        for (const TimedText& piece : splitTextAtTurnBoundaries(lineText, turns, false, lineStart, lineEnd))
            split.append(DiarizationManagerSentencePiece{piece.text, piece.startTime, piece.endTime,
                                                         dominantSpeaker(turns, piece.startTime, piece.endTime),
                                                         std::nullopt});
    }
    const QList<DiarizationManagerSentencePiece> smoothed =
        smoothSpeakersWithinSentences(split, lineText, lineEnd - lineStart);
    QList<KeyedSentencePiece> keyed;
    keyed.reserve(smoothed.size());
    for (qsizetype i = 0; i < smoothed.size(); ++i) {
        const DiarizationManagerSentencePiece& piece = smoothed[i];
        // The key records the split pieces behind a smoothed one. If pieces 0 to 2, 2 to 2.4 and
        // 2.4 to 5 are merged, the range runs from index 0 to 2 and the source part of the key is
        // 0-5000. A piece without a range uses its own index, which relies on the smoothing having
        // returned the list unchanged.
        const qsizetype first = piece.sourceRange ? piece.sourceRange->first : i;
        const qsizetype last = piece.sourceRange ? piece.sourceRange->last : i;
        const std::optional<QString> key =
            projectionKey(lineStart, lineEnd, i, split[first].startTime, split[last].endTime);
        // One piece without a key empties the result for the whole line, so a caller never gets
        // part of a line.
        if (!key)
            return {};
        keyed.append(KeyedSentencePiece{piece, *key});
    }
    return keyed;
}

std::optional<KeyedSentencePiece> referencePieceContaining(const QList<SpeakerTurn>& turns, double lineStart,
                                                           double lineEnd, const QList<TimedText>& referenceLines,
                                                           ReferencePieceCache& cache) {
    // The tolerance is added once here and serves both the search for the line and the later
    // choice of the piece.
    const double latestStart = lineStart + kAlignmentTimeTolerance;
    // The number of leading reference lines that start at or before the
    // line; written out rather than std::partition_point, whose result on a
    // reference out of order is not defined.
    qsizetype low = 0;
    qsizetype high = referenceLines.size();
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (referenceLines[middle].startTime <= latestStart)
            low = middle + 1;
        else
            high = middle;
    }
    // With reference lines starting at 0, 4 and 8 and a line from 5 to 6, `low` is 2, so index 1
    // is tried first and then index 0. The second try matters when reference lines overlap: the
    // later one may end too early while the one before it still runs.
    for (qsizetype candidate = low - 1; candidate >= 0 && candidate >= low - 2; --candidate) {
        const TimedText& reference = referenceLines[candidate];
        // The negated form also skips a reference line when either end time is NaN.
        if (!(lineEnd - kAlignmentTimeTolerance <= reference.endTime))
            continue;
        auto cached = cache.find(candidate);
        // An empty result is cached as well, so a reference line that gives no pieces is not
        // aligned again.
        if (cached == cache.end())
            cached = cache.insert(candidate,
                                  alignedPieces(reference.text, turns, reference.startTime, reference.endTime));
        // One piece must hold the whole line. A line that crosses from one piece into the next
        // finds none here, and the caller then cuts it at the turns itself.
        for (const KeyedSentencePiece& keyed : *cached) {
            if (keyed.piece.startTime <= latestStart && lineEnd <= keyed.piece.endTime + kAlignmentTimeTolerance)
                return keyed;
        }
    }
    return std::nullopt;
}

QList<DiarizationManagerAlignedSegment> alignTranscriptToTurns(const QString& timestampedText,
                                                               const QList<SpeakerTurn>& turns, bool legacy,
                                                               const std::optional<QString>& referenceTimestampedText) {
    const QList<TimedText> lines = parseTimestampedLines(timestampedText);
    QList<TimedText> referenceLines;
    // Reference lines are read only for the current keys and only when there are turns. If none
    // can be read, reference mode stays off and every line is aligned by its own times.
    if (!legacy && !turns.isEmpty() && referenceTimestampedText)
        referenceLines = parseTimestampedLines(*referenceTimestampedText);
    const bool referenceMode = !referenceLines.isEmpty();
    const QList<bool> matched = referenceMode ? exactTimingMatches(lines, referenceLines) : QList<bool>();
    ReferencePieceCache cache;

    QList<DiarizationManagerAlignedSegment> segments;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const TimedText& line = lines[i];
        // A line whose timing matches skips the lookup and is cut below, so it can still give
        // several pieces.
        if (referenceMode && !matched[i]) {
            const std::optional<KeyedSentencePiece> found =
                referencePieceContaining(turns, line.startTime, line.endTime, referenceLines, cache);
            if (found) {
                // A changed line stays whole and keeps its own text and times; only the speaker,
                // and usually the key, come from the reference piece. Several changed lines inside
                // one piece can therefore carry equal keys. One that stands alone, say from 2.0 to
                // 3.0, gets "aligned2:2000-3000:0:2000-3000" instead.
                const std::optional<QString> key =
                    changedLineStandsAlone(lines, i, referenceLines)
                        ? projectionKey(line.startTime, line.endTime, 0, line.startTime, line.endTime)
                        : std::optional<QString>(found->key);
                if (key) {
                    segments.append(makeAlignedSegment(segments.size(), found->piece.speakerId, *key, line.text,
                                                   line.startTime, line.endTime));
                    continue;
                }
            }
        }
        if (legacy) {
            for (const TimedText& piece : splitTextAtTurnBoundaries(line.text, turns, true, line.startTime,
                                                                    line.endTime)) {
                // The number of segments so far is both the id and the index in the key, so a
                // piece left out for want of a key uses up no number.
                const std::optional<QString> key =
                    legacyProjectionKey(segments.size(), piece.startTime, piece.endTime);
                if (!key)
                    continue;
                segments.append(makeAlignedSegment(segments.size(),
                                               dominantSpeaker(turns, piece.startTime, piece.endTime), *key,
                                               piece.text, piece.startTime, piece.endTime));
            }
            continue;
        }
        for (const KeyedSentencePiece& keyed : alignedPieces(line.text, turns, line.startTime, line.endTime))
            segments.append(makeAlignedSegment(segments.size(), keyed.piece.speakerId, keyed.key, keyed.piece.text,
                                           keyed.piece.startTime, keyed.piece.endTime));
    }
    return segments;
}

// Stored segments are taken one for one, without splitting, smoothing or dropping. Their keys rest
// on the segment id alone, so a change of text or times does not alter them.
QList<DiarizationManagerAlignedSegment> meetingAlignedSegments(const QList<SpeakerAttributedSegment>& segments) {
    QList<DiarizationManagerAlignedSegment> aligned;
    aligned.reserve(segments.size());
    for (const SpeakerAttributedSegment& segment : segments) {
        const QString key = u"meeting:"_s + segment.id.toString(QUuid::WithoutBraces).toUpper();
        aligned.append(makeAlignedSegment(aligned.size(), segment.speakerId, key, segment.text, segment.startTime,
                                      segment.endTime));
    }
    return aligned;
}

QStringList projectionKeys(const ProjectionKeySource& note, const std::optional<QString>& timestampedText) {
    QStringList keys;
    const auto collect = [&keys](const QList<DiarizationManagerAlignedSegment>& segments) {
        keys.reserve(segments.size());
        for (const DiarizationManagerAlignedSegment& segment : segments)
            keys.append(segment.projectionKey);
    };
    // A list that is present but empty also ends here, giving no keys even if the note has timed
    // text and turns.
    if (note.speakerSegments) {
        collect(meetingAlignedSegments(*note.speakerSegments));
        return keys;
    }
    const std::optional<QString>& text = timestampedText ? timestampedText : note.timestampedText;
    if (!text || !note.speakerTurns)
        return keys;
    // A single correction with an earlier key switches the whole note to the earlier cuts and
    // keys. buildSpeakerBlocks makes the same choice from the corrections, and the two must stay
    // alike for keys to be comparable.
    collect(alignTranscriptToTurns(*text, *note.speakerTurns, hasLegacyAlignedOverrides(note.speakerLabelOverrides),
                                   note.rawTimestampedTextIfEdited));
    return keys;
}
