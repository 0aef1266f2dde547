/*
 * Finds where each transcript piece lies in a text, and reads text back out of such a range. Both
 * builders walk the pieces in order and carry the end of the last placed one forward, so an exact
 * search never starts before it. Ranges count user-perceived characters while QString counts
 * UTF-16 units; the list of cluster boundaries turns one into the other, and its size less one is
 * the character count.
 */
#include "ui/speakerview/SpeakerSentenceRanges.h"

#include "core/GraphemeClusters.h"
#include "text/CharacterSearch.h"
#include "text/TextAlignment.h"

#include <QStringList>
#include <QVariantMap>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

QHash<qint64, CharacterRange> buildTimestampedTextRanges(const QList<DiarizationManagerAlignedSegment>& pieces,
                                                         const QString& timestampedText) {
    QHash<qint64, CharacterRange> ranges;
    const CharacterSearch search(timestampedText, CharacterSearch::CaseRule::exact);
    qsizetype from = 0;
    for (const DiarizationManagerAlignedSegment& piece : pieces) {
        const std::optional<CharacterRange> found = search.find(piece.text, from);
        if (!found)
            break;
        ranges.insert(piece.id, *found);
        from = found->end;
    }
    return ranges;
}

QHash<qint64, CharacterRange> buildMessageTextRanges(const QList<DiarizationManagerAlignedSegment>& pieces,
                                                     const QString& text) {
    QHash<qint64, CharacterRange> ranges;
    QStringList texts;
    texts.reserve(pieces.size());
    for (const DiarizationManagerAlignedSegment& piece : pieces)
        texts.append(piece.text);
    const QList<qsizetype> boundaries = graphemeClusterBoundaries(text);
    const qsizetype characters = boundaries.size() - 1;
    const QList<std::optional<CharacterRange>> projected = TextAlignment::projectRanges(texts, text, boundaries);
    const CharacterSearch search(text, CharacterSearch::CaseRule::exact);
    const auto cut = [&](CharacterRange range) {
        return QStringView(text).sliced(boundaries[range.start], boundaries[range.end] - boundaries[range.start]);
    };
    qsizetype lastEnd = 0;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const DiarizationManagerAlignedSegment& piece = pieces[i];
        const std::optional<CharacterRange> place = i < projected.size() ? projected[i] : std::nullopt;
        if (!place) {
            // A piece such as "…" offers nothing to project by, so failing to place it says
            // nothing about the pieces after it; it alone is left out of the map.
            if (lettersAndDigitsKey(piece.text).isEmpty())
                continue;
            break;
        }
        CharacterRange range = *place;
        if (!piece.text.isEmpty() && cut(range) != piece.text) {
            const qsizetype length = graphemeClusterBoundaries(piece.text).size() - 1;
            // The start may move by at most 8 characters, not back into the piece placed before
            // and not so far that this piece would run past the end. With a start of 20, lastEnd
            // 15, a length of 10 and 40 characters, starts 15 to 28 are accepted; with no exact
            // match there the projected range stands.
            const qsizetype lowest = std::max(lastEnd, range.start - 8);
            const qsizetype highest = std::min(range.start + 8, characters - length);
            if (lowest <= highest) {
                const std::optional<CharacterRange> exact = search.find(piece.text, lowest);
                if (exact && exact->start <= highest)
                    range = *exact;
            }
        }
        ranges.insert(piece.id, range);
        lastEnd = range.end;
    }
    return ranges;
}

QString lettersAndDigitsKey(const QString& text) {
    QString key;
    for (QStringView character : graphemeClusters(text)) {
        if (TextAlignment::isLetterOrNumber(character))
            key += TextAlignment::foldCase(character.toString());
    }
    // Canonically equivalent spellings of a letter are the same letter.
    return key.normalized(QString::NormalizationForm_C);
}

std::optional<QString> charactersInRange(const QString& text, const std::optional<CharacterRange>& range) {
    if (!range)
        return std::nullopt;
    const QList<qsizetype> boundaries = graphemeClusterBoundaries(text);
    // An end equal to the character count still fits, as ends are exclusive. For an "e" with a
    // separate combining accent followed by "a" the boundaries are 0, 2, 3, so {1, 2} yields "a".
    if (range->start < 0 || range->start > range->end || range->end > boundaries.size() - 1)
        return std::nullopt;
    return text.mid(boundaries[range->start], boundaries[range->end] - boundaries[range->start]);
}

QVariantList speakerChunkLinks(const SpeakerChunkText& text) {
    QVariantList links;
    links.reserve(text.pieces.size());
    for (const SpeakerChunkText::Piece& piece : text.pieces) {
        links.append(QVariantMap{{u"start"_s, int(piece.range.start)},
                                 {u"end"_s, int(piece.range.end)},
                                 {u"address"_s, speakerSegmentLink(piece.segmentId)}});
    }
    return links;
}
