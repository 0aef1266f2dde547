/*
 * Rebuilds who said what in a meeting from timed source segments and speaker turns. Microphone
 * lines go straight to the local user, while system lines are written out as timestamped text,
 * parsed again, split by the caller's `split` function and given to the speaker whose turns
 * dominate each piece. Very short pieces are widened for that vote only; the segments keep their
 * own times. Both streams are then merged in time order. The same line writer also produces the
 * meeting's plain timestamped transcript, and finished segments can be turned back into speaker
 * turns.
 */
#include "speakers/alignment/MeetingSpeakerRebuild.h"

#include "core/CharacterClasses.h"
#include "core/ScalarCategories.h"
#include "speakers/alignment/SpeakerLabels.h"
#include "text/TextCharacters.h"
#include "text/TimestampedTranscriptLines.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// More than half, so two speakers with equal shares never win a piece.
constexpr double kUnkeyedDominantShare = 0.55;
// A piece shorter than this still needs a real overlap to be owned.
constexpr double kUnkeyedShortestPieceSeconds = 0.001;

// Half of a surrogate pair is not a scalar value, so it is ruled out before the scalar test.
bool rebuildIsWhitespaceUnit(char16_t unit) {
    // Every whitespace scalar is in the Basic Multilingual Plane.
    return !QChar::isSurrogate(unit) && isWhitespaceScalar(unit);
}

// Trimmed, and when a line break is still inside, every run of whitespace
// made one space, so the text fits on its timestamped line.
QString rebuildSingleLineText(QStringView text) {
    const QStringView trimmed = trimmedWhitespace(text);
    // Text without an inner line break keeps its spacing, double spaces included; only text with a
    // break is collapsed, so "a  b\nc" becomes "a b c".
    if (std::none_of(trimmed.begin(), trimmed.end(), [](QChar c) { return isLineBreak(c.unicode()); }))
        return trimmed.toString();
    QString line;
    line.reserve(trimmed.size());
    bool inRun = false;
    for (const QChar c : trimmed) {
        if (rebuildIsWhitespaceUnit(c.unicode())) {
            inRun = true;
            continue;
        }
        // The space is written only once the next visible character arrives, so a run of any
        // length leaves a single one. Trimming beforehand means the line never starts with a
        // space.
        if (inRun)
            line.append(u' ');
        inRun = false;
        line.append(c);
    }
    return line;
}

// The text as it is stored, but with each line break (CR LF counting as
// one) written as a space: a break would end the timestamped line there and
// every reader of the lines would lose the words after it.
QString rebuildLineBreaksAsSpaces(QStringView text) {
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (!isLineBreak(unit)) {
            line.append(text[i]);
            continue;
        }
        // Skipping the LF of a CR LF pair makes "a\r\nb" into "a b". Two separate breaks still
        // give two spaces, since nothing is collapsed here.
        if (unit == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        line.append(u' ');
    }
    return line;
}

// `text` must already be free of line breaks; both callers flatten it first, each in its own way.
QString rebuildTimestampedLine(double start, double end, const QString& text) {
    return u'[' + timestampedLineTime(start) + u" --> "_s + timestampedLineTime(end) + u"]  "_s + text;
}

// Seconds as whole milliseconds, rounded half away from zero; a time no
// 64-bit count holds is 0, as a line time is.
qint64 unkeyedKeyMilliseconds(double seconds) {
    // 1.0625 s is 1062.5 ms and becomes 1063; -1.0625 s becomes -1063.
    const double scaled = std::round(seconds * 1000.0);
    // The upper bound is 2^63, one more than the largest qint64, hence >=; -2^63 itself still
    // fits, hence <. Converting a value outside this range, or a NaN, would be undefined
    // behaviour.
    if (!std::isfinite(scaled) || scaled >= 9223372036854775808.0 || scaled < -9223372036854775808.0)
        return 0;
    return static_cast<qint64>(scaled);
}

// The span over which speakers compete for a piece. It may be wider than the piece and is never
// written to a segment.
struct UnkeyedOwnedInterval {
    double start = 0;
    double end = 0;
};

// Each piece's interval, those shorter than `minimum` widened by half the
// missing length on each side, as far as the room up to the neighbours'
// own (unwidened) times allows; what one side cannot take the other does.
QList<UnkeyedOwnedInterval> unkeyedOwnershipIntervals(const QList<TimedText>& pieces, double minimum) {
    QList<UnkeyedOwnedInterval> intervals;
    intervals.reserve(pieces.size());
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const double start = pieces[i].startTime;
        const double end = pieces[i].endTime;
        const double length = end - start;
        // Written as a negation so that a NaN minimum, like zero or a negative one, switches
        // widening off.
        if (!(minimum > 0) || length >= minimum) {
            intervals.append(UnkeyedOwnedInterval{start, end});
            continue;
        }
        const double missing = minimum - length;
        const double half = missing / 2;
        // The first piece has no neighbour before it and is held at 0 instead; the last one may
        // grow by the whole missing length.
        const double lowest = i > 0 ? pieces[i - 1].endTime : std::max(0.0, start - missing);
        const double highest = i + 1 < pieces.size() ? pieces[i + 1].startTime : end + missing;
        // Neighbours that overlap the piece would give negative room; as zero room they simply
        // block that side.
        const double roomBefore = std::max(0.0, start - lowest);
        const double roomAfter = std::max(0.0, highest - end);
        double before = std::min(half, roomBefore);
        double after = std::min(half, roomAfter);
        // Both remainders are taken before either side changes. With a minimum of 1.0, a piece
        // from 10.0 to 10.4 whose neighbours end at 9.9 and start at 12.0 lacks 0.6: the front
        // takes 0.1 of its 0.3, the back takes 0.3 plus the unplaced 0.2, giving 9.9 to 10.9. When
        // both sides are cramped, the interval stays below the minimum.
        const double unplacedBefore = half - before;
        const double unplacedAfter = half - after;
        after = std::min(roomAfter, after + unplacedBefore);
        before = std::min(roomBefore, before + unplacedAfter);
        intervals.append(UnkeyedOwnedInterval{start - before, end + after});
    }
    return intervals;
}

// Adds up each speaker's overlap with the interval and returns the largest if it passes all three
// thresholds, otherwise the uncertain speaker. An interval that no turn touches is therefore
// uncertain as well.
QString dominantMeetingSpeaker(const UnkeyedOwnedInterval& interval, const QList<SpeakerTurn>& turns,
                               double minimumOverlapSeconds) {
    QHash<QString, double> totals;
    double sum = 0;
    for (const SpeakerTurn& turn : turns) {
        const double overlap = std::min(turn.endTime, interval.end) - std::max(turn.startTime, interval.start);
        if (overlap > 0) {
            totals[turn.speakerId] += overlap;
            // Turns that overlap each other both count, so `sum` can exceed the interval's length.
            sum += overlap;
        }
    }
    const QString* best = nullptr;
    double bestTotal = 0;
    // Hash order is arbitrary, but it can't change the answer: speakers tied for the lead hold at
    // most half of `sum` each and fail the share test below.
    for (auto it = totals.cbegin(); it != totals.cend(); ++it) {
        if (!best || it.value() > bestTotal) {
            best = &it.key();
            bestTotal = it.value();
        }
    }
    const double length = std::max(interval.end - interval.start, kUnkeyedShortestPieceSeconds);
    // The share must hold against all speech and against the interval's length. In a 2 s interval
    // the bar is 1.1 s: 1.2 s against 0.8 s wins, but a lone speaker with 1.0 s does not, because
    // the rest is silence.
    if (best && sum > 0 && bestTotal >= kUnkeyedDominantShare * sum && bestTotal >= kUnkeyedDominantShare * length &&
        bestTotal >= minimumOverlapSeconds)
        return *best;
    return kUncertainRemoteSpeakerId.toString();
}

} // namespace

// Punctuation or digits alone do not count as speech, nor does the exact marker "(silence)"; the
// marker with other words around it does.
bool isSpokenMeetingText(QStringView text) {
    const QStringView trimmed = trimmedWhitespace(text);
    return !trimmed.isEmpty() && trimmed != u"(silence)" && containsAnyLetter(trimmed);
}

QString timestampedLineTime(double seconds) {
    return formatLineTime(seconds);
}

QString timestampedTextFromLines(const QList<TimedText>& lines) {
    QList<TimedText> spoken;
    for (const TimedText& line : lines) {
        if (isSpokenMeetingText(line.text))
            spoken.append(line);
    }
    // Lines with equal start and end keep their input order. If nothing was spoken, the result is
    // an empty string.
    std::stable_sort(spoken.begin(), spoken.end(), [](const TimedText& a, const TimedText& b) {
        if (a.startTime != b.startTime)
            return a.startTime < b.startTime;
        return a.endTime < b.endTime;
    });
    QStringList written;
    written.reserve(spoken.size());
    for (const TimedText& line : spoken)
        written.append(rebuildTimestampedLine(line.startTime, line.endTime, rebuildSingleLineText(line.text)));
    return written.join(u'\n');
}

// Writes each spoken segment as one line from its own text and times; `timedLines` is not used
// here.
QString meetingTimestampedText(const QList<MeetingSpeakerSourceSegment>& segments) {
    QList<const MeetingSpeakerSourceSegment*> spoken;
    for (const MeetingSpeakerSourceSegment& segment : segments) {
        if (isSpokenMeetingText(segment.text))
            spoken.append(&segment);
    }
    std::stable_sort(spoken.begin(), spoken.end(),
                     [](const MeetingSpeakerSourceSegment* a, const MeetingSpeakerSourceSegment* b) {
                         if (a->startTime != b->startTime)
                             return a->startTime < b->startTime;
                         // At equal starts the system segment goes before the microphone one: `a`
                         // comes first exactly when `b` is the microphone.
                         if (a->isMicrophone != b->isMicrophone)
                             return b->isMicrophone;
                         if (a->endTime != b->endTime)
                             return a->endTime < b->endTime;
                         // The id settles full ties, so the text does not depend on the order in
                         // which segments were passed in.
                         return a->id.toString(QUuid::WithoutBraces).toUpper() <
                                b->id.toString(QUuid::WithoutBraces).toUpper();
                     });
    QStringList written;
    written.reserve(spoken.size());
    for (const MeetingSpeakerSourceSegment* segment : spoken)
        written.append(
            rebuildTimestampedLine(segment->startTime, segment->endTime, rebuildLineBreaksAsSpaces(segment->text)));
    return written.join(u'\n');
}

QList<DiarizationManagerAlignedSegment> unkeyedAlignedSegments(const QString& timestampedText,
                                                               const QList<SpeakerTurn>& turns, bool allTurns,
                                                               double minimumPieceSeconds,
                                                               double minimumOverlapSeconds,
                                                               const TurnBoundarySplit& split) {
    QList<TimedText> pieces;
    for (const TimedText& line : parseTimestampedLines(timestampedText))
        pieces.append(split(line.text, turns, allTurns, line.startTime, line.endTime));
    // One interval per piece in the same order, so `index` addresses both lists below.
    const QList<UnkeyedOwnedInterval> intervals = unkeyedOwnershipIntervals(pieces, minimumPieceSeconds);

    QList<DiarizationManagerAlignedSegment> aligned;
    aligned.reserve(pieces.size());
    for (qsizetype index = 0; index < pieces.size(); ++index) {
        const TimedText& piece = pieces[index];
        const QString speaker = dominantMeetingSpeaker(intervals[index], turns, minimumOverlapSeconds);
        // The index runs over the pieces of the whole text, not of one line, and the times are the
        // piece's unwidened ones: the third piece, from 1.5 s to 2.25 s, gets
        // "unkeyed:2:1500:2250".
        const QString key = u"unkeyed:"_s + QString::number(index) + u':' +
                            QString::number(unkeyedKeyMilliseconds(piece.startTime)) + u':' +
                            QString::number(unkeyedKeyMilliseconds(piece.endTime));
        aligned.append(DiarizationManagerAlignedSegment{index, speaker, speaker, key, piece.text, piece.startTime,
                                                        piece.endTime});
    }
    return aligned;
}

QList<SpeakerAttributedSegment> rebuildMeetingSpeakerSegments(const QList<MeetingSpeakerSourceSegment>& segments,
                                                              const QList<SpeakerTurn>& turns, bool allTurns,
                                                              double minimumPieceSeconds,
                                                              double minimumOverlapSeconds,
                                                              const TurnBoundarySplit& split) {
    using Origin = SpeakerAttributedSegment::Origin;
    QList<SpeakerAttributedSegment> microphone;
    QList<TimedText> systemLines;
    for (const MeetingSpeakerSourceSegment& segment : segments) {
        // A segment whose whole text is not speech is dropped together with its timed lines; one
        // without timed lines adds nothing.
        if (!isSpokenMeetingText(segment.text))
            continue;
        for (const TimedText& line : segment.timedLines) {
            if (!segment.isMicrophone) {
                // System lines are not checked one by one here because timestampedTextFromLines
                // filters them.
                systemLines.append(line);
                continue;
            }
            // Microphone lines skip the text round trip and the speaker vote, so they need their
            // own speech check and keep their exact text and times.
            if (isSpokenMeetingText(line.text))
                microphone.append(SpeakerAttributedSegment{QUuid::createUuid(), kLocalUserSpeakerId.toString(),
                                                           Origin::microphone, line.text, line.startTime,
                                                           line.endTime});
        }
    }

    // Going through text means that system pieces carry times as the line format writes and reads
    // them, and that their line breaks have been flattened.
    const QString systemText = timestampedTextFromLines(systemLines);
    QList<SpeakerAttributedSegment> rebuilt;
    for (const DiarizationManagerAlignedSegment& piece :
         unkeyedAlignedSegments(systemText, turns, allTurns, minimumPieceSeconds, minimumOverlapSeconds, split))
        rebuilt.append(SpeakerAttributedSegment{QUuid::createUuid(), piece.speakerId.value_or(QString()),
                                                Origin::system, piece.text, piece.startTime, piece.endTime});
    rebuilt.append(microphone);
    // At equal starts system speech precedes the microphone, as in meetingTimestampedText;
    // whatever still ties keeps its earlier order. Ids are new on every call, so they can't be
    // used to compare two rebuilds.
    std::stable_sort(rebuilt.begin(), rebuilt.end(),
                     [](const SpeakerAttributedSegment& a, const SpeakerAttributedSegment& b) {
                         if (a.startTime != b.startTime)
                             return a.startTime < b.startTime;
                         if (a.origin != b.origin)
                             return a.origin == Origin::system;
                         return a.endTime < b.endTime;
                     });
    return rebuilt;
}

// One turn per segment in the same order, microphone segments included; neighbouring segments of
// one speaker are not joined, and each turn gets a new id.
QList<SpeakerTurn> speakerTurnsFromSegments(const QList<SpeakerAttributedSegment>& segments) {
    QList<SpeakerTurn> turns;
    turns.reserve(segments.size());
    for (const SpeakerAttributedSegment& segment : segments)
        turns.append(SpeakerTurn{QUuid::createUuid(), segment.speakerId, segment.startTime, segment.endTime});
    return turns;
}
