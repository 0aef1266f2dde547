#include "text/SubtitleCueBuilder.h"

#include "core/GraphemeClusters.h"
#include "core/Redaction.h"
#include "text/RecognitionTextHelpers.h"
#include "text/TextCharacters.h"
#include "text/TimestampedTranscriptLines.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

qsizetype characterCount(const QString& text) {
    return userPerceivedCharacterCount(text);
}

qsizetype ceilDivision(qsizetype numerator, qsizetype denominator) {
    return (numerator + denominator - 1) / denominator;
}

int perLineWidth(QStringView text, int maxChars) {
    return SubtitleCueBuilder::containsCJK(text) ? std::max(1, maxChars / 2) : std::max(1, maxChars);
}

void emitTrimmed(const QString& piece, QStringList& pieces) {
    appendTrimmedLine(piece, pieces);
}

// Whether the character (or the first scalar of the text) is an ideograph
// or kana of the CJK ranges; Hangul is written with blanks between words.
bool isIdeographOrKana(QStringView text) {
    const char32_t scalar = firstScalar(text);
    return (scalar >= 0x4E00 && scalar <= 0x9FFF) || (scalar >= 0x3040 && scalar <= 0x30FF);
}

// A piece of a CJK text that a cut or a line break never enters, with its
// count of characters.
struct UnbreakableRun {
    QStringView text;
    qsizetype characters = 0;
};

// ICU's word iterator of the root locale, made once per thread: the balanced
// wrap asks for the runs of one text many times over.
icu::BreakIterator* cueWordIterator() {
    thread_local const std::unique_ptr<icu::BreakIterator> words = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        return U_FAILURE(status) ? nullptr : std::move(made);
    }();
    return words.get();
}

// The word runs of a stretch that holds no ideograph or kana, by ICU's word
// rules (a number such as "3.14" or a word such as "don't" is one run).
void appendWordRuns(QStringView stretch, QList<UnbreakableRun>& runs) {
    icu::BreakIterator* words = cueWordIterator();
    if (!words) {
        for (QStringView character : graphemeClusters(stretch))
            runs.append({character, 1});
        return;
    }
    const icu::UnicodeString unicode(false, reinterpret_cast<const UChar*>(stretch.utf16()),
                                     static_cast<int32_t>(stretch.size()));
    words->setText(unicode);
    int32_t start = words->first();
    for (int32_t end = words->next(); end != icu::BreakIterator::DONE; start = end, end = words->next()) {
        const QStringView token = stretch.sliced(start, end - start);
        const int32_t status = words->getRuleStatus();
        if (status >= UBRK_WORD_NUMBER && status < UBRK_WORD_LETTER_LIMIT) {
            runs.append({token, graphemeClusterBoundaries(token).size() - 1});
        } else {
            for (QStringView character : graphemeClusters(token))
                runs.append({character, 1});
        }
    }
    // The iterator keeps a pointer to the text, which is about to go.
    words->setText(icu::UnicodeString());
}

// A text that holds CJK may be cut between any two of its characters, except
// inside a word of a script written with blanks between words (Latin,
// Cyrillic, Hangul, digits and the like): such a word, as ICU's word rules
// find it, is one run, so "region" in a Chinese sentence never becomes
// "reg" and "ion". Ideographs and kana are runs of one character each; the
// word rules see only the stretches between them, which spares the
// dictionary ICU keeps for Chinese and Japanese. When ICU cannot make its
// iterator every character is a run.
QList<UnbreakableRun> unbreakableRuns(QStringView text) {
    QList<UnbreakableRun> runs;
    qsizetype stretchStart = 0;
    qsizetype at = 0;
    for (QStringView character : graphemeClusters(text)) {
        if (isIdeographOrKana(character)) {
            if (at > stretchStart)
                appendWordRuns(text.sliced(stretchStart, at - stretchStart), runs);
            runs.append({character, 1});
            stretchStart = at + character.size();
        }
        at += character.size();
    }
    if (text.size() > stretchStart)
        appendWordRuns(text.sliced(stretchStart), runs);
    return runs;
}

// The greedy wrap of a CJK text by its runs: a line takes the next run while
// it fits, or when it is empty. For runs of one character this is breaking
// once the line holds the limit.
QStringList wrapRuns(const QList<UnbreakableRun>& runs, qsizetype firstLimit, qsizetype limit) {
    QStringList lines;
    QString line;
    qsizetype count = 0;
    for (const UnbreakableRun& run : runs) {
        if (count > 0 && count + run.characters > (lines.isEmpty() ? firstLimit : limit)) {
            emitTrimmed(line, lines);
            line.clear();
            count = 0;
        }
        line.append(run.text);
        count += run.characters;
    }
    emitTrimmed(line, lines);
    return lines;
}

// wrapLines with the runs of a CJK text already found, so that the balanced
// wrap's many attempts find them once.
QStringList wrapLinesOf(const QString& text, const QList<UnbreakableRun>* cjkRuns, const QString& prefix,
                        int width) {
    const qsizetype w = std::max(8, width);
    const qsizetype firstLimit = std::max<qsizetype>(8, w - characterCount(prefix));
    QStringList lines;
    if (cjkRuns) {
        lines = wrapRuns(*cjkRuns, firstLimit, w);
    } else {
        QString line;
        for (QStringView word : splitAtSpacesSkippingEmpty(text)) {
            if (line.isEmpty()) {
                line = word.toString();
                continue;
            }
            QString candidate = line + u' ';
            candidate.append(word);
            if (characterCount(candidate) <= (lines.isEmpty() ? firstLimit : w)) {
                line = std::move(candidate);
            } else {
                emitTrimmed(line, lines);
                line = word.toString();
            }
        }
        emitTrimmed(line, lines);
    }
    if (lines.isEmpty())
        lines.append(text);
    if (!prefix.isEmpty())
        lines.first().prepend(prefix);
    return lines;
}

} // namespace

QString SubtitleCue::formatTimestamp(QStringView separator, double seconds) {
    const double scaled = std::round(seconds * 1000.0);
    // Halves round away from zero; a value that is not finite or does not fit
    // a 64-bit count prints as zero, since converting it would be undefined.
    std::int64_t ms = std::isfinite(scaled) && scaled < 9223372036854775808.0 && scaled > 0
                          ? static_cast<std::int64_t>(scaled)
                          : 0;
    QString text = QString::asprintf("%02lld:%02lld:%02lld", static_cast<long long>(ms / 3600000),
                                     static_cast<long long>((ms % 3600000) / 60000),
                                     static_cast<long long>((ms % 60000) / 1000));
    text.append(separator);
    text.append(QString::asprintf("%03lld", static_cast<long long>(ms % 1000)));
    return text;
}

namespace SubtitleCueBuilder {

QString collapseWhitespace(QStringView text) {
    QString collapsed;
    for (QStringView piece : splitAtWhitespace(text)) {
        if (piece.isEmpty())
            continue;
        if (!collapsed.isEmpty())
            collapsed.append(u' ');
        collapsed.append(piece);
    }
    return collapsed;
}

bool containsCJK(QStringView text) {
    // A character contains an accepted scalar exactly when the text does.
    return containsCJKScalars(text);
}

QStringList wrapLines(const QString& text, const QString& prefix, int width) {
    if (!containsCJK(text))
        return wrapLinesOf(text, nullptr, prefix, width);
    const QList<UnbreakableRun> runs = unbreakableRuns(text);
    return wrapLinesOf(text, &runs, prefix, width);
}

QStringList wrapBalanced(const QString& text, const QString& prefix, int maxChars) {
    const int width = perLineWidth(text, maxChars);
    std::optional<QList<UnbreakableRun>> runs;
    if (containsCJK(text))
        runs = unbreakableRuns(text);
    const QList<UnbreakableRun>* cjkRuns = runs ? &*runs : nullptr;
    const QStringList lines = wrapLinesOf(text, cjkRuns, prefix, width);
    if (lines.size() <= 1)
        return lines;
    qsizetype k = ceilDivision(characterCount(text), lines.size());
    if (k < 8) {
        if (width <= 8)
            return lines;
        k = 8;
    } else if (k >= width) {
        return lines;
    }
    for (; k < width; ++k) {
        QStringList balanced = wrapLinesOf(text, cjkRuns, prefix, static_cast<int>(k));
        if (balanced.size() <= lines.size())
            return balanced;
    }
    return lines;
}

QStringList splitCJKEvenly(const QString& text, int pieces) {
    const QList<UnbreakableRun> runs = unbreakableRuns(text);
    // Where a cut may fall, in characters from the start, and in code units.
    std::vector<qsizetype> characterAt{0};
    std::vector<qsizetype> unitAt{0};
    for (const UnbreakableRun& run : runs) {
        characterAt.push_back(characterAt.back() + run.characters);
        unitAt.push_back(unitAt.back() + run.text.size());
    }
    const qsizetype total = characterAt.back();
    const qsizetype size = std::max<qsizetype>(1, ceilDivision(total, std::max(1, pieces)));
    // Each cut at the allowed place nearest to a whole share, the earlier of
    // two as near: between runs of one character that is the share itself.
    // A share that a long run has already passed gets no cut of its own.
    std::vector<std::size_t> cuts{0};
    for (qsizetype target = size; target < total; target += size) {
        if (target <= characterAt[cuts.back()])
            continue;
        std::size_t best = 0;
        for (std::size_t at = cuts.back() + 1; at + 1 < characterAt.size(); ++at) {
            if (best == 0 || std::abs(characterAt[at] - target) < std::abs(characterAt[best] - target))
                best = at;
            if (characterAt[at] >= target)
                break;
        }
        if (best == 0)
            break;
        cuts.push_back(best);
    }
    cuts.push_back(characterAt.size() - 1);
    QStringList result;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k)
        appendTrimmedLine(text.mid(unitAt[cuts[k]], unitAt[cuts[k + 1]] - unitAt[cuts[k]]), result);
    if (result.isEmpty())
        result.append(text);
    return result;
}

QStringList splitWordsEvenly(const QString& text, int pieces) {
    const QList<QStringView> words = splitAtSpacesSkippingEmpty(text);
    if (words.size() < 2)
        return {text};
    const qsizetype target = std::max<qsizetype>(1, ceilDivision(characterCount(text), std::max(1, pieces)));
    QStringList result;
    QString piece;
    for (QStringView word : words) {
        if (piece.isEmpty()) {
            piece = word.toString();
            continue;
        }
        QString candidate = piece + u' ';
        candidate.append(word);
        if (characterCount(candidate) > target) {
            emitTrimmed(piece, result);
            piece = word.toString();
        } else {
            piece = std::move(candidate);
        }
    }
    emitTrimmed(piece, result);
    while (result.size() > std::max(1, pieces)) {
        const QString last = result.takeLast();
        result.last() += u' ' + last;
    }
    if (result.isEmpty())
        result.append(text);
    return result;
}

QStringList refinePiece(const QString& piece, const QString& prefix, int maxChars, int maxLines, int depth) {
    if (piece.isEmpty())
        return {};
    if (wrapBalanced(piece, prefix, maxChars).size() > maxLines && depth <= 7) {
        const QStringList halves = containsCJK(piece) ? splitCJKEvenly(piece, 2) : splitWordsEvenly(piece, 2);
        if (halves.size() >= 2) {
            QStringList refined;
            for (const QString& half : halves)
                refined += refinePiece(half, prefix, maxChars, maxLines, depth + 1);
            return refined;
        }
    }
    return {piece};
}

QStringList splitSegmentText(const QString& text, const QString& prefix, int maxChars, int maxLines, double duration,
                             double maxCueDuration) {
    const bool cjk = containsCJK(text);
    const qsizetype perLine = perLineWidth(text, maxChars);
    const qsizetype capacity = std::max<qsizetype>(8, qsizetype(maxLines) * perLine - characterCount(prefix));
    const qsizetype weight = countNonWhitespaceCharacters(text);
    qsizetype pieces = ceilDivision(weight, capacity);
    if (maxCueDuration > 0 && duration > maxCueDuration) {
        const double byTime = std::ceil(duration / maxCueDuration);
        const qsizetype cap = std::max<qsizetype>(1, weight / (cjk ? 6 : 12));
        // The cap bounds the count, so a huge duration cannot overflow it.
        const qsizetype timed = byTime < static_cast<double>(cap) ? static_cast<qsizetype>(byTime) : cap;
        pieces = std::max(pieces, timed);
    }
    const QStringList parts = pieces <= 1 ? QStringList{text}
                              : cjk       ? splitCJKEvenly(text, static_cast<int>(pieces))
                                          : splitWordsEvenly(text, static_cast<int>(pieces));
    QStringList refined;
    for (const QString& part : parts)
        refined += refinePiece(part, prefix, maxChars, maxLines, 0);
    return refined;
}

QList<TimedPiece> mergeShortTail(const QList<TimedPiece>& pieces, const QString& prefix, int maxChars, int maxLines,
                                 double maxCueDuration) {
    if (pieces.size() < 2)
        return pieces;
    const TimedPiece& last = pieces.last();
    const TimedPiece& previous = pieces[pieces.size() - 2];
    if (last.endTime - last.startTime >= 0.6)
        return pieces;
    // Pieces of a text that holds CJK join without a blank, unless the cut
    // lay between two words of a script written with blanks (Latin, Hangul):
    // the blank there went when the pieces were trimmed, and without it the
    // two words would run together.
    const QString together = previous.text + last.text;
    const bool seamBetweenWords = !isIdeographOrKana(lastUserPerceivedCharacter(previous.text)) &&
                                  !isIdeographOrKana(last.text);
    const QString joined =
        containsCJK(together) && !seamBetweenWords ? together : previous.text + u' ' + last.text;
    if (wrapBalanced(joined, prefix, maxChars).size() > maxLines)
        return pieces;
    if (maxCueDuration > 0 && last.endTime - previous.startTime > maxCueDuration)
        return pieces;
    QList<TimedPiece> merged = pieces.first(pieces.size() - 2);
    merged.append({joined, previous.startTime, last.endTime});
    return merged;
}

QList<SubtitleCue> sortByStart(QList<SubtitleCue> cues) {
    std::stable_sort(cues.begin(), cues.end(),
                     [](const SubtitleCue& a, const SubtitleCue& b) { return a.startTime < b.startTime; });
    return cues;
}

QList<SubtitleCue> buildCues(const QList<Segment>& segments, int maxCharsPerLine, int maxLinesPerCue,
                             bool sortByStartTime, double maxCueDuration) {
    QList<SubtitleCue> cues;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const Segment& segment = segments[i];
        const QString text = collapseWhitespace(segment.text);
        if (text.isEmpty())
            continue;
        const double start = segment.startTime;
        const double end = std::max(start, segment.endTime);
        const QString prefix = segment.prefix.value_or(QString());
        const QStringList pieces =
            splitSegmentText(text, prefix, maxCharsPerLine, maxLinesPerCue, end - start, maxCueDuration);
        if (pieces.isEmpty())
            continue;
        std::vector<qsizetype> weights;
        qsizetype total = 0;
        for (const QString& piece : pieces) {
            weights.push_back(std::max<qsizetype>(1, countNonWhitespaceCharacters(piece)));
            total += weights.back();
        }
        QList<TimedPiece> timed;
        double cursor = start;
        qsizetype accumulated = 0;
        for (qsizetype k = 0; k < pieces.size(); ++k) {
            accumulated += weights[static_cast<std::size_t>(k)];
            const double pieceEnd =
                k + 1 == pieces.size()
                    ? end
                    : std::min(std::max(cursor, start + (end - start) * (static_cast<double>(accumulated)
                                                                         / static_cast<double>(total))),
                               end);
            timed.append({pieces[k], cursor, pieceEnd});
            cursor = pieceEnd;
        }
        for (const TimedPiece& piece : mergeShortTail(timed, prefix, maxCharsPerLine, maxLinesPerCue, maxCueDuration))
            cues.append({wrapBalanced(piece.text, prefix, maxCharsPerLine), piece.startTime, piece.endTime,
                         static_cast<int>(i)});
    }
    return sortByStartTime ? sortByStart(std::move(cues)) : cues;
}

QList<SubtitleCue> enforceMinimumDuration(const QList<SubtitleCue>& cues, double minimumDuration) {
    if (minimumDuration <= 0)
        return cues;
    // The start of the first later cue in the list that starts after each
    // cue, found in one pass from the back.
    std::vector<std::optional<double>> nextLaterStart(static_cast<std::size_t>(cues.size()));
    std::vector<double> candidates;
    for (qsizetype i = cues.size() - 1; i >= 0; --i) {
        const double start = cues[i].startTime;
        while (!candidates.empty() && candidates.back() <= start)
            candidates.pop_back();
        if (!candidates.empty())
            nextLaterStart[static_cast<std::size_t>(i)] = candidates.back();
        candidates.push_back(start);
    }
    QList<SubtitleCue> lengthened = cues;
    for (qsizetype i = 0; i < lengthened.size(); ++i) {
        SubtitleCue& cue = lengthened[i];
        if (cue.endTime - cue.startTime >= minimumDuration)
            continue;
        double wanted = cue.startTime + minimumDuration;
        const std::optional<double>& next = nextLaterStart[static_cast<std::size_t>(i)];
        if (next && *next < wanted)
            wanted = *next;
        cue.endTime = std::max(cue.endTime, wanted);
    }
    return lengthened;
}

} // namespace SubtitleCueBuilder
