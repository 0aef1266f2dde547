/*
 * Cuts long speaker blocks into shorter ones, joins the pieces of a row into one text, and turns
 * piece ids into link addresses and back. Cutting weighs pieces by how near they end to an even
 * cut time and by whether endsSentence accepts their text. Joining records each piece's character
 * range and times, from which playingRange picks the stretch playing at a given moment.
 */
#include "ui/speakerview/SpeakerTranscriptBlocks.h"

#include "core/GraphemeClusters.h"
#include "text/SentenceBoundaryRules.h"
#include "text/TextCharacters.h"
#include "ui/detail/paragraphs/TranscriptParagraph.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

bool isClosingMark(QStringView character) {
    static const QList<QStringView> marks{u")", u"）", u"]", u"］", u"}", u"」", u"』", u"》",
                                          u"〉", u"】", u"\"", u"'", u"\u201D", u"\u2019"};
    return marks.contains(character);
}

bool isSentenceMark(QStringView character) {
    static const QList<QStringView> marks{u".", u"!", u"?", u"。", u"！", u"？", u"…", u"｡"};
    return marks.contains(character);
}

// `segments` must not be empty, as first() and last() are read unchecked; splitLongBlocks skips
// empty blocks and leaves a piece for every part.
DiarizationManagerSpeakerBlock blockOf(qint64 id, const std::optional<QString>& speakerId,
                                       QList<DiarizationManagerAlignedSegment> segments) {
    const double start = segments.first().startTime;
    const double end = segments.last().endTime;
    return DiarizationManagerSpeakerBlock{id, speakerId, start, end, std::move(segments)};
}

} // namespace

bool endsSentence(QStringView text) {
    const QList<QStringView> characters = graphemeClusters(text);
    qsizetype last = characters.size() - 1;
    // For `Go!")` the walk back passes the bracket and the quote and stops on "!", which settles
    // it. Only an ASCII full stop is passed on to the sentence rules, with the text around it.
    while (last >= 0 && (isWhitespaceCharacter(characters[last]) || isClosingMark(characters[last])))
        --last;
    if (last < 0 || !isSentenceMark(characters[last]))
        return false;
    return characters[last] != u"." || SentenceBoundaryRules::isSentenceEnd(characters[last], characters, last);
}

QList<DiarizationManagerSpeakerBlock> splitLongBlocks(const QList<DiarizationManagerSpeakerBlock>& blocks,
                                                      double limit) {
    QList<DiarizationManagerSpeakerBlock> out;
    const auto append = [&out](const DiarizationManagerSpeakerBlock& block,
                               QList<DiarizationManagerAlignedSegment> segments) {
        out.append(blockOf(out.size(), block.speakerId, std::move(segments)));
    };
    for (const DiarizationManagerSpeakerBlock& block : blocks) {
        if (block.segments.isEmpty())
            continue;
        const double duration = block.endTime - block.startTime;
        const QList<DiarizationManagerAlignedSegment>& segments = block.segments;
        if (duration <= limit || segments.size() < 2) {
            append(block, segments);
            continue;
        }
        const int parts = int(std::ceil(duration / limit));
        qsizetype next = 0;
        for (int j = 1; j < parts; ++j) {
            // A cut leaves at least one piece for the last part.
            if (segments.size() - next <= 1)
                break;
            // With 300 seconds and a limit of 120 there are 3 parts, so the cuts aim at 100 and
            // 200 seconds after the block's start.
            const double ideal = block.startTime + duration * j / parts;
            qsizetype best = next;
            double bestCost = 0;
            for (qsizetype k = next; k <= segments.size() - 2; ++k) {
                // Cutting mid-sentence costs a tenth of the limit, 12 seconds for 120: a sentence
                // end 10 seconds off the ideal time beats a mid-sentence piece right on it, one 15
                // seconds off does not. The first candidate is taken at whatever cost, so each
                // part gets at least one piece; a tie keeps the earlier one.
                const double cost = std::abs(segments[k].endTime - ideal) +
                                    (endsSentence(segments[k].text) ? 0 : limit / 10);
                if (k == next || cost < bestCost) {
                    best = k;
                    bestCost = cost;
                }
                if (segments[k].endTime > ideal + limit / 5)
                    break;
            }
            append(block, segments.mid(next, best - next + 1));
            next = best + 1;
        }
        append(block, segments.mid(next));
    }
    return out;
}

std::optional<CharacterRange> SpeakerChunkText::playingRange(double currentTime, bool isPlaying) const {
    if (!isPlaying)
        return std::nullopt;
    std::optional<CharacterRange> range;
    for (const Piece& piece : pieces) {
        // Pieces may overlap in time: with {0, 5} playing from 0 to 4 s and {6, 10} from 3 to 7 s,
        // the time 3.5 gives {0, 10}, the space between them included.
        if (piece.startTime <= currentTime && currentTime < piece.endTime) {
            if (!range)
                range = piece.range;
            range->end = piece.range.end;
        }
    }
    return range;
}

SpeakerChunkText speakerChunkText(const QList<DiarizationManagerAlignedSegment>& segments) {
    SpeakerChunkText composed;
    qsizetype length = 0;
    for (const DiarizationManagerAlignedSegment& segment : segments) {
        if (!composed.text.isEmpty() && !segment.text.isEmpty() &&
            joinsWithSpace(lastUserPerceivedCharacter(composed.text), leadingUserPerceivedCharacters(segment.text, 1))) {
            composed.text += u' ';
            ++length;
        }
        composed.text += segment.text;
        // Appending can merge the characters at the seam (a leading
        // combining mark), so the piece's end is counted on the whole text.
        const qsizetype end = graphemeClusterBoundaries(composed.text).size() - 1;
        // A joining space is already counted in `length`, so it belongs to no piece: "Hi" and
        // "there" get {0, 2} and {3, 8}. The minimum keeps a range from running backwards should
        // merging leave fewer characters than were counted.
        const qsizetype start = std::min(length, end);
        composed.pieces.append({segment.id, {start, end}, segment.startTime, segment.endTime});
        length = end;
    }
    return composed;
}

QString speakerSegmentLink(qint64 segmentId) {
    return u"segment://"_s + QString::number(segmentId);
}

std::optional<qint64> speakerSegmentLinkId(QStringView address) {
    constexpr QStringView scheme = u"segment://";
    if (!address.startsWith(scheme))
        return std::nullopt;
    const QStringView host = address.sliced(scheme.size());
    // Only plain digits pass, since toLongLong by itself would also take a sign. A number too
    // large for 64 bits gets through here and is turned down by `ok`.
    if (host.isEmpty() || !std::all_of(host.begin(), host.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 id = host.toLongLong(&ok);
    return ok ? std::optional(id) : std::nullopt;
}
