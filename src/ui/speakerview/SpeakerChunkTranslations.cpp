/*
 * Shares one stored translation out over the speaker view's chunks by position alone; source and
 * translated wording are never compared. Blocks become units, the units are located in the source,
 * and each sentence goes to the unit whose stretch holds its first character. A unit's text is
 * then built from the sentences it owns. Source positions meet in characters (grapheme clusters),
 * not UTF-16 code units, so sentence offsets are converted first. Where the pairing is doubtful, a
 * unit is left out of the result rather than given a guess.
 */
#include "ui/speakerview/SpeakerChunkTranslations.h"

#include "core/GraphemeClusters.h"
#include "text/CharacterSearch.h"
#include "text/TextCharacters.h"
#include "ui/speakerview/SpeakerTranscriptChunking.h"

#include <algorithm>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// A unit's stretch as the half-open range [start, end) in characters; start stays empty when none
// of its pieces was found. An unusable unit keeps its stretch, so it still owns its sentences and
// they do not pass to a neighbour.
struct LocatedUnit {
    std::optional<qsizetype> start;
    qsizetype end = 0;
    bool usable = true;
};

// The two sentence lists are matched by index, which means something only when their lengths
// agree. An empty translation marks a paragraph with no translated counterpart.
struct AlignedParagraph {
    QList<qsizetype> sentenceStarts;
    QStringList translatedSentences;
    QString translation;
};

// An empty range counts as whitespace, so pieces that touch each other leave no gap.
bool isAllWhitespace(const QList<QStringView>& characters, qsizetype from, qsizetype to) {
    for (qsizetype i = from; i < to; ++i) {
        if (!isWhitespaceCharacter(characters[i]))
            return false;
    }
    return true;
}

// Each unit's stretch of the source, found with one forward cursor.
QList<LocatedUnit> locateUnits(const CharacterSearch& search, const QList<QStringView>& characters,
                               const QList<TranscriptTranslationMap::Unit<QString>>& units) {
    QList<LocatedUnit> located(units.size());
    qsizetype cursor = 0;
    std::optional<qsizetype> previousOwner;
    for (qsizetype u = 0; u < units.size(); ++u) {
        LocatedUnit& unit = located[u];
        if (units[u].segmentTexts.isEmpty())
            unit.usable = false;
        for (const QString& segment : units[u].segmentTexts) {
            const QStringView needle = trimmedWhitespace(segment);
            if (needle.isEmpty())
                continue;
            const std::optional<CharacterRange> match = search.find(needle, cursor);
            // A missing piece leaves the cursor where it was, so later pieces can still be found.
            if (!match) {
                unit.usable = false;
                continue;
            }
            // Words skipped here belong to no piece, so the units on both sides of them become
            // unusable; that is one and the same unit when the gap lies inside it. With the cursor
            // at 10 and a match at 15, characters 10 to 14 must all be whitespace.
            if (!isAllWhitespace(characters, cursor, match->start)) {
                unit.usable = false;
                if (previousOwner)
                    located[*previousOwner].usable = false;
            }
            // Only the first piece found sets the start, while the end follows each match, so the
            // stretch spans all the found pieces.
            if (!unit.start)
                unit.start = match->start;
            unit.end = match->end;
            cursor = match->end;
            previousOwner = u;
        }
        if (!unit.start)
            unit.usable = false;
    }
    return located;
}

// The position of the first boundary at or after the code unit. With boundaries 0, 2, 3, where the
// first character takes two code units, code unit 2 gives character 1.
qsizetype characterIndexOf(const QList<qsizetype>& boundaries, qsizetype codeUnit) {
    return std::lower_bound(boundaries.cbegin(), boundaries.cend(), codeUnit) - boundaries.cbegin();
}

// The source's paragraphs with their sentence starts, in characters of the
// whole source, each paired with its translated paragraph.
QList<AlignedParagraph> alignParagraphs(const QString& source, const QStringList& translated) {
    const QList<qsizetype> boundaries = graphemeClusterBoundaries(source);
    QList<AlignedParagraph> aligned;
    qsizetype paragraphStart = 0;
    // Counts only paragraphs with words, so extra blank lines in the source do not shift the
    // pairing.
    qsizetype nonBlankBefore = 0;
    for (const QStringView paragraph : QStringView(source).split(u"\n\n"_s)) {
        const qsizetype offset = paragraphStart;
        // The 2 is the separator the split removed. It is added before the blank check so that
        // skipped paragraphs still move the offset; a first paragraph of 3 code units puts the
        // second at 5.
        paragraphStart += paragraph.size() + 2;
        if (trimmedWhitespace(paragraph).isEmpty())
            continue;
        AlignedParagraph entry;
        qsizetype position = 0;
        for (const QString& piece : TranscriptTranslationMap::sentences(paragraph, true)) {
            // Pieces lie one after the other; a lone trimmed piece starts at
            // the paragraph's first word.
            const qsizetype at = paragraph.indexOf(piece, position);
            if (at < 0)
                break;
            position = at + piece.size();
            const QStringView trimmed = trimmedWhitespace(piece);
            if (trimmed.isEmpty())
                continue;
            // The trimmed view points into the piece's own buffer, so the pointer difference is
            // the number of leading whitespace code units.
            const qsizetype firstWord = at + (trimmed.data() - piece.data());
            entry.sentenceStarts.append(characterIndexOf(boundaries, offset + firstWord));
        }
        if (nonBlankBefore < translated.size()) {
            entry.translation = trimmedWhitespace(translated[nonBlankBefore]).toString();
            if (!entry.translation.isEmpty())
                entry.translatedSentences = TranscriptTranslationMap::sentences(entry.translation, true);
        }
        ++nonBlankBefore;
        aligned.append(std::move(entry));
    }
    return aligned;
}

} // namespace

namespace TranscriptTranslationMap {

QHash<QString, QString> translationsByUnit(const std::optional<QString>& translation, const QString& sourceText,
                                           const QList<Unit<QString>>& units) {
    const QStringList translated = paragraphs(translation);
    if (translated.isEmpty() || units.isEmpty() || sourceText.isEmpty())
        return {};
    const QList<QStringView> characters = graphemeClusters(sourceText);
    const CharacterSearch search(sourceText, CharacterSearch::CaseRule::exact);
    const QList<LocatedUnit> located = locateUnits(search, characters, units);
    const QList<AlignedParagraph> aligned = alignParagraphs(sourceText, translated);

    // Each sentence's owner: the first unit whose stretch holds its start.
    // The cursor only moves forward, so the stretches follow one another in
    // unit order without overlapping, and the owner is found by halving.
    struct Stretch {
        qsizetype start;
        qsizetype end;
        qsizetype unit;
    };
    std::vector<Stretch> stretches;
    for (qsizetype u = 0; u < located.size(); ++u) {
        if (located[u].start)
            stretches.push_back({*located[u].start, located[u].end, u});
    }
    const auto ownerOf = [&stretches](qsizetype start) -> qsizetype {
        // The stretch before the first one that starts later is the only candidate. With stretches
        // [0, 10) and [11, 20), start 11 belongs to the second and start 10 to none, since the end
        // is excluded.
        auto after = std::upper_bound(stretches.cbegin(), stretches.cend(), start,
                                      [](qsizetype at, const Stretch& stretch) { return at < stretch.start; });
        if (after == stretches.cbegin())
            return -1;
        --after;
        return start < after->end ? after->unit : -1;
    };
    // Per unit, the paragraphs it owns sentences of, in order, with those
    // sentences' positions.
    std::vector<std::vector<std::pair<qsizetype, QList<qsizetype>>>> owned(std::size_t(units.size()));
    for (qsizetype p = 0; p < aligned.size(); ++p) {
        const QList<qsizetype>& starts = aligned[p].sentenceStarts;
        for (qsizetype s = 0; s < starts.size(); ++s) {
            const qsizetype owner = ownerOf(starts[s]);
            if (owner < 0)
                continue;
            auto& ofUnit = owned[std::size_t(owner)];
            // Paragraphs are visited in ascending order, so a look at the last entry is enough to
            // keep one entry per paragraph.
            if (ofUnit.empty() || ofUnit.back().first != p)
                ofUnit.emplace_back(p, QList<qsizetype>{});
            ofUnit.back().second.append(s);
        }
    }

    QHash<QString, QString> result;
    for (qsizetype u = 0; u < units.size(); ++u) {
        if (!located[u].usable)
            continue;
        QStringList pieces;
        bool givesUp = false;
        for (const auto& [p, sentences] : owned[std::size_t(u)]) {
            const AlignedParagraph& paragraph = aligned[p];
            // A paragraph without a translation adds nothing, but does not void what the unit gets
            // from others.
            if (paragraph.translation.isEmpty())
                continue;
            // Owning every sentence start is enough, however many sentences the translation splits
            // into, and even if the last source sentence runs on into the next unit.
            if (sentences.size() == paragraph.sentenceStarts.size()) {
                pieces.append(paragraph.translation);
            } else if (paragraph.translatedSentences.size() == paragraph.sentenceStarts.size()) {
                // Equal counts let index s stand for the same sentence on both sides: of three
                // sentences, a unit owning the first two takes translated sentences 0 and 1. They
                // are joined without a separator, so the spacing between them comes from the
                // pieces.
                QString joined;
                for (const qsizetype s : sentences)
                    joined += paragraph.translatedSentences[s];
                const QStringView piece = trimmedWhitespace(joined);
                if (!piece.isEmpty())
                    pieces.append(piece.toString());
            } else {
                // Drops the pieces gathered from earlier paragraphs too. With three source
                // sentences against two translated ones, no index tells which text is this unit's.
                givesUp = true;
                break;
            }
        }
        if (!givesUp && !pieces.isEmpty())
            result.insert(units[u].id, pieces.join(u'\n'));
    }
    return result;
}

} // namespace TranscriptTranslationMap

QHash<QString, QString> speakerChunkTranslations(const QList<DiarizationManagerSpeakerBlock>& blocks,
                                                 const std::optional<QString>& translatedText, const QString& text) {
    if (!translatedText || translatedText->isEmpty())
        return {};
    // Units must follow the order of the text, because the search for them only moves forward.
    QList<TranscriptTranslationMap::Unit<QString>> units;
    for (const DiarizationManagerSpeakerBlock& block : blocks) {
        for (const SpeakerTranscriptChunking::Chunk& chunk : SpeakerTranscriptChunking::chunks(
                 block.id, block.segments, SpeakerTranscriptChunking::kSegmentsPerChunk)) {
            TranscriptTranslationMap::Unit<QString> unit;
            // This id becomes the key of the result, so a row has to look its translation up by
            // the same chunkID.
            unit.id = SpeakerTranscriptChunking::chunkID(block.id, chunk.index);
            for (qsizetype s = chunk.segmentBegin; s < chunk.segmentEnd; ++s)
                unit.segmentTexts.append(block.segments[s].text);
            unit.text = unit.segmentTexts.join(u' ');
            units.append(std::move(unit));
        }
    }
    return TranscriptTranslationMap::translationsByUnit(translatedText, text, units);
}
