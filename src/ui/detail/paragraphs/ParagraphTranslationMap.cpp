/*
 * Gives page paragraphs their shares of the note's translation, keyed by paragraph id.
 * alignTranslationToParagraphs pairs by position when all three counts agree; otherwise
 * locateSourceParagraphs lays out the note's paragraphs as spans, matchParagraphs puts page
 * paragraphs into those spans, and neighbours in the same span share one chunk through
 * distributeTranslationBySentences. Both searches count in characters of the same source text, so
 * their positions can be compared. The index of a source paragraph doubles as the index of its
 * translation.
 */
#include "ui/detail/paragraphs/ParagraphTranslationMap.h"

#include "core/GraphemeClusters.h"
#include "core/Log.h"
#include "text/CharacterSearch.h"
#include "text/TextCharacters.h"
#include "ui/detail/paragraphs/TranscriptParagraph.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Where a text paragraph of the note's text stands: from its start up to the
// start of the next one that was found.
struct SourceSpan {
    // Characters of the source text, end exclusive.
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype sourceIndex = 0;
};

struct ParagraphMatch {
    int id = 0;
    qsizetype sourceIndex = 0;
    QString trimmedText;
};

qsizetype characterCountOf(QStringView text) {
    return graphemeClusterBoundaries(text).size() - 1;
}

// Dropping blank parts fixes the numbering: sourceIndex counts the kept paragraphs, and the
// translated ones are looked up by the same number.
QStringList nonBlankSourceParagraphs(const QString& sourceText) {
    QStringList kept;
    for (const QString& part : sourceText.split(u"\n\n"_s)) {
        if (!trimmedWhitespace(part).isEmpty())
            kept.append(part);
    }
    return kept;
}

// The start of a paragraph that is searched for in the note's text: its
// first segment when that is long enough to be telling (or all there is),
// else its first three segments joined as the paragraphs join them; its
// text's beginning when it has no usable segment. Joined by blanks alone,
// short Chinese or Japanese segments, which the text writes without spaces,
// would never be found.
QString translationNeedle(const ParagraphTranslationUnit& unit, QStringView trimmedText) {
    const QStringView firstSegment =
        unit.segmentTexts.isEmpty() ? QStringView() : trimmedBlanks(unit.segmentTexts.first());
    // A blank first segment ends the choice here, even when later segments hold text.
    if (firstSegment.isEmpty())
        return leadingUserPerceivedCharacters(trimmedText, 60).toString();
    if (characterCountOf(firstSegment) >= 20 || unit.segmentTexts.size() == 1)
        return firstSegment.toString();
    QString needle;
    // A blank segment still uses up one of the three places.
    for (qsizetype i = 0; i < std::min<qsizetype>(3, unit.segmentTexts.size()); ++i) {
        const QStringView segment = trimmedBlanks(unit.segmentTexts[i]);
        if (segment.isEmpty())
            continue;
        if (!needle.isEmpty()
            && joinsWithSpace(lastUserPerceivedCharacter(needle), leadingUserPerceivedCharacters(segment, 1)))
            needle.append(u' ');
        needle.append(segment);
    }
    return needle;
}

QList<SourceSpan> locateSourceParagraphs(const QString& sourceText, const QStringList& sourceParagraphs) {
    // Exact case will do, because the paragraphs were cut from this very text.
    const CharacterSearch search(sourceText, CharacterSearch::CaseRule::exact);
    QList<SourceSpan> spans;
    qsizetype cursor = 0;
    for (qsizetype index = 0; index < sourceParagraphs.size(); ++index) {
        const std::optional<CharacterRange> found = search.find(trimmedWhitespace(sourceParagraphs[index]), cursor);
        if (!found)
            continue;
        if (!spans.isEmpty())
            spans.last().end = found->start;
        // The span runs to the end of the text until the next paragraph found cuts it short: finds
        // at 0 and 50 in 120 characters give {0, 50} and {50, 120}. A paragraph that is not found
        // leaves its stretch to the span before.
        spans.append(SourceSpan{found->start, search.characterCount(), index});
        cursor = found->end;
    }
    return spans;
}

QList<ParagraphMatch> matchParagraphs(const QString& sourceText, const QList<SourceSpan>& spans,
                                      const QList<ParagraphTranslationUnit>& units) {
    const CharacterSearch search(sourceText, CharacterSearch::CaseRule::ignoringCase);
    QList<ParagraphMatch> matches;
    qsizetype cursor = 0;
    for (const ParagraphTranslationUnit& unit : units) {
        const QStringView trimmedText = trimmedWhitespace(unit.text);
        if (trimmedText.isEmpty())
            continue;
        const std::optional<CharacterRange> found = search.find(translationNeedle(unit, trimmedText), cursor);
        // The cursor stays where it was, so one missing paragraph does not keep later ones from
        // being found.
        if (!found) {
            logLine(u"Translation map: needle not found for row "_s + QString::number(unit.id));
            continue;
        }
        // Only the start of the match decides, so a needle that runs over a paragraph break counts
        // for the paragraph it begins in.
        const auto span = std::find_if(spans.cbegin(), spans.cend(), [&](const SourceSpan& s) {
            return s.start <= found->start && found->start < s.end;
        });
        if (span != spans.cend())
            matches.append(ParagraphMatch{unit.id, span->sourceIndex, trimmedText.toString()});
        // Moving past each find keeps matches in source order, so those with the same sourceIndex
        // stand side by side, which the grouping into runs relies on.
        cursor = found->end;
    }
    return matches;
}

// The translated paragraphs of source paragraphs [first, last), trimmed,
// the blank ones left out, one line apart.
QString translatedChunk(const QStringList& translated, qsizetype first, qsizetype last) {
    QString chunk;
    // The translation can have fewer paragraphs than the source.
    for (qsizetype index = first; index < std::min(last, translated.size()); ++index) {
        const QStringView paragraph = trimmedWhitespace(translated[index]);
        if (paragraph.isEmpty())
            continue;
        if (!chunk.isEmpty())
            chunk.append(u'\n');
        chunk.append(paragraph);
    }
    return chunk;
}

} // namespace

QHash<int, QString> alignTranslationToParagraphs(const std::optional<QString>& translation,
                                                 const QString& sourceText,
                                                 const QList<ParagraphTranslationUnit>& units) {
    const QStringList translated = TranscriptTranslationMap::paragraphs(translation);
    if (translated.isEmpty() || units.isEmpty())
        return {};
    const QStringList sourceParagraphs = nonBlankSourceParagraphs(sourceText);
    if (sourceParagraphs.isEmpty())
        return {};

    QHash<int, QString> map;
    if (units.size() == sourceParagraphs.size() && units.size() == translated.size()) {
        for (qsizetype i = 0; i < units.size(); ++i) {
            // A blank translation is left out but keeps its position, so later pairs do not shift.
            if (!trimmedWhitespace(translated[i]).isEmpty())
                map.insert(units[i].id, translated[i]);
        }
        return map;
    }

    const QList<SourceSpan> spans = locateSourceParagraphs(sourceText, sourceParagraphs);
    if (spans.isEmpty())
        return {};
    const QList<ParagraphMatch> matches = matchParagraphs(sourceText, spans, units);

    for (qsizetype runStart = 0; runStart < matches.size();) {
        const qsizetype sourceIndex = matches[runStart].sourceIndex;
        qsizetype runEnd = runStart + 1;
        while (runEnd < matches.size() && matches[runEnd].sourceIndex == sourceIndex)
            ++runEnd;
        // A run also takes the translations of the source paragraphs after it that matched
        // nothing: with matches at 0, 0 and 2 of four, the first run gets 0 and 1, the second 2
        // and 3.
        const qsizetype nextSourceIndex =
            runEnd < matches.size() ? matches[runEnd].sourceIndex : sourceParagraphs.size();
        const QString chunk = translatedChunk(translated, sourceIndex, nextSourceIndex);
        if (!chunk.isEmpty()) {
            if (runEnd - runStart == 1) {
                map.insert(matches[runStart].id, chunk);
            } else {
                QList<WeightedTranslationUnit> sharing;
                for (qsizetype i = runStart; i < runEnd; ++i)
                    sharing.append({matches[i].id, characterCountOf(matches[i].trimmedText)});
                distributeTranslationBySentences(chunk, sharing, map);
            }
        }
        runStart = runEnd;
    }
    return map;
}

void distributeTranslationBySentences(const QString& chunk, const QList<WeightedTranslationUnit>& units,
                                      QHash<int, QString>& map) {
    if (units.isEmpty())
        return;
    const QStringList sentences = TranscriptTranslationMap::sentences(chunk, false);
    const qsizetype sentenceCount = sentences.size();
    const qsizetype unitCount = units.size();
    qint64 totalWeight = 0;
    for (const WeightedTranslationUnit& unit : units)
        totalWeight += unit.weight;
    if (sentenceCount < unitCount || totalWeight <= 0) {
        map.insert(units.first().id, chunk);
        return;
    }

    qsizetype next = 0;
    qint64 weightLeft = totalWeight;
    for (qsizetype j = 0; j < unitCount; ++j) {
        const qsizetype remaining = sentenceCount - next;
        // The last unit takes all that remains, so rounding loses no sentence.
        qsizetype take = remaining;
        if (j + 1 < unitCount) {
            // The share is taken of what is left, both weight and sentences. Weights 90, 5, 5 over
            // 4 sentences: the first would round to 4, but the cap leaves one for each of the two
            // after it, so it takes 2; then 1 and 1. The lower bound of 1 for the divisor covers
            // trailing units of weight 0.
            const double share = double(units[j].weight) / double(std::max<qint64>(weightLeft, 1));
            const auto proportional = static_cast<qsizetype>(std::round(share * double(remaining)));
            take = std::max<qsizetype>(std::min(remaining - (unitCount - 1 - j), proportional), 1);
        }
        weightLeft -= units[j].weight;
        if (next < sentenceCount) {
            const qsizetype end = std::min(sentenceCount, next + take);
            const QString text = trimmedWhitespace(sentences.mid(next, end - next).join(QString())).toString();
            if (!text.isEmpty())
                map.insert(units[j].id, text);
        }
        next = std::min(sentenceCount, next + take);
    }
}
