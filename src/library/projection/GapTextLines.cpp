/*
 * Turns the text of a gap between stored lines into timed lines. writeGapText looks for typed
 * characters in the gap, flattens the gap's text with collapseLines, cuts it with
 * splitIntoCueChunks and times the chunks, from the removed lines if there are some and otherwise
 * beside a neighbouring line chosen as anchor. distributeChunkTimes shares out a span among the
 * chunks and linesOf puts the headers before them. Nothing is kept between calls; the result tells
 * the caller which neighbour served as anchor.
 */
#include "library/projection/GapTextLines.h"

#include "core/GraphemeClusters.h"
#include "core/Redaction.h"
#include "text/TextCharacters.h"
#include "text/TimestampedTranscriptLines.h"

#include <algorithm>
#include <array>

using namespace Qt::Literals::StringLiterals;

namespace TimelinePatch {
namespace {

// A chunk that must be cut looks for its end among its last 50 characters.
constexpr qsizetype kCutSearchDepth = 50;
// Semicolons can end a chunk here, although kSentenceTerminators in LineFates.cpp leaves them out.
constexpr std::array<QStringView, 9> kCutMarks {u".", u"!", u"?", u"\u2026", u";", u"\u3002", u"\uff01", u"\uff1f", u"\uff1b"};

// Typed text takes at most 0.06 s a character and at most this much when
// several chunks share the start of the line after them.
constexpr double kSecondsPerTypedCharacter = 0.06;
constexpr double kLongestTypedSpan = 2.99;
constexpr double kShortestTypedSpan = 0.5;

bool isCutMark(QStringView character) {
    return std::find(kCutMarks.cbegin(), kCutMarks.cend(), character) != kCutMarks.cend();
}

// Every line-break scalar lies in the BMP, so the first code unit tells.
bool beginsWithLineBreak(QStringView character) {
    // A CR LF pair is one user-perceived character, so looking at the first unit covers it too.
    return !character.isEmpty() && isLineBreak(character.front().unicode());
}

QStringList linesOf(const QList<TimedChunk>& timed) {
    QStringList lines;
    lines.reserve(timed.size());
    for (const TimedChunk& chunk : timed)
        lines.append(timedLineHeader(chunk.start, chunk.end) + chunk.text);
    return lines;
}

} // namespace

QString timedLineHeader(double start, double end) {
    return u'[' + formatLineTime(start) + u" --> "_s + formatLineTime(end) + u"] "_s;
}

QString joinedCharacters(const CharacterSequence& characters, qsizetype from, qsizetype to) {
    return characters.slice(from, to).toString();
}

QString collapseLines(QStringView text) {
    QString collapsed;
    qsizetype pieceStart = 0;
    const auto takePiece = [&](qsizetype pieceEnd) {
        const QStringView piece = trimmedWhitespace(text.sliced(pieceStart, pieceEnd - pieceStart));
        if (piece.isEmpty())
            return;
        if (!collapsed.isEmpty())
            collapsed.append(u' ');
        collapsed.append(piece);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text[i].unicode())) {
            takePiece(i);
            pieceStart = i + 1;
        }
    }
    // The text after the last break has no break to close it; without this call a text of one line
    // would come back empty.
    takePiece(text.size());
    return collapsed;
}

QStringList splitIntoCueChunks(QStringView text) {
    const QList<QStringView> characters = graphemeClusters(text);
    const qsizetype length = characters.size();
    if (length == 0)
        return {};
    if (length <= kCueCharacterLimit)
        return {text.toString()};
    QStringList chunks;
    qsizetype c = 0;
    while (c < length) {
        qsizetype d = std::min(length, c + kCueCharacterLimit);
        if (length > c + kCueCharacterLimit) {
            // With 450 characters the first chunk looks at positions 199 down to 150; a full stop
            // at 180 gives d = 181. Every cut lies beyond c, so the loop always moves on.
            const qsizetype lowest = c + kCueCharacterLimit - kCutSearchDepth;
            const auto endAfterLast = [&](auto test) -> std::optional<qsizetype> {
                for (qsizetype p = c + kCueCharacterLimit - 1; p >= lowest; --p) {
                    if (test(characters[p]))
                        return p + 1;
                }
                return std::nullopt;
            };
            // A sentence mark wins even over a blank nearer the limit. With neither, d stays at
            // the limit and the cut may fall inside a word.
            if (const auto mark = endAfterLast(isCutMark))
                d = *mark;
            else if (const auto blank = endAfterLast([](QStringView ch) { return ch == u" "; }))
                d = *blank;
        }
        QString chunk;
        for (qsizetype i = c; i < d; ++i)
            chunk.append(characters[i]);
        const QStringView trimmed = trimmedBlanks(chunk);
        if (!trimmed.isEmpty())
            chunks.append(trimmed.toString());
        c = d;
    }
    return chunks;
}

QList<TimedChunk> distributeChunkTimes(const QStringList& chunks, double from, double to) {
    std::vector<qsizetype> lengths;
    lengths.reserve(static_cast<std::size_t>(chunks.size()));
    qsizetype total = 0;
    for (const QString& chunk : chunks) {
        lengths.push_back(userPerceivedCharacterCount(chunk));
        total += lengths.back();
    }
    // Without a single character the shares below would divide by zero.
    if (total == 0)
        return {};
    const double lo = std::min(from, to);
    double hi = std::max(from, to);
    // Chunks of 20 and 3 characters add 1.2 s and 0.5 s here. The resulting 1.7 s are then shared
    // by length, 20 to 3, so the short chunk can end up with less than its 0.5 s.
    if (lo == hi) {
        for (const qsizetype length : lengths)
            hi += std::max(kSecondsPerTypedCharacter * static_cast<double>(length), kShortestTypedSpan);
    }
    QList<TimedChunk> timed;
    timed.reserve(chunks.size());
    qsizetype before = 0;
    for (qsizetype k = 0; k < chunks.size(); ++k) {
        const qsizetype through = before + lengths[static_cast<std::size_t>(k)];
        // Lengths 10 and 30 over the span 4 to 8 give 4 to 5 and 5 to 8. Counting characters from
        // the beginning makes each chunk start exactly where the one before it ends.
        timed.append({chunks[k], lo + (hi - lo) * static_cast<double>(before) / static_cast<double>(total),
                      lo + (hi - lo) * static_cast<double>(through) / static_cast<double>(total)});
        before = through;
    }
    return timed;
}

GapResult writeGapText(const CharacterSequence& newCharacters, const IndexMap& newToOld, qsizetype cursor, qsizetype u,
                       const QList<RemovedLine>& removedLines, const std::optional<LineTimes>& previousLine,
                       const std::optional<LineTimes>& nextLine, const std::optional<CharacterRange>& editWindow,
                       bool final) {
    const qsizetype from = std::max<qsizetype>(cursor, 0);
    // Keeps the indices below valid for both the text and the map. If `to` is not beyond `from`,
    // no typed character is found and nothing is written.
    const qsizetype to = std::min({u, newCharacters.size(), static_cast<qsizetype>(newToOld.size())});
    std::optional<qsizetype> firstTyped;
    std::optional<qsizetype> lastTyped;
    for (qsizetype k = from; k < to; ++k) {
        if (!newToOld[static_cast<std::size_t>(k)] && !isWhitespaceCharacter(newCharacters[k])) {
            if (!firstTyped)
                firstTyped = k;
            lastTyped = k;
        }
    }
    // Surviving text or typed whitespace alone writes no line; removed lines, if there are some,
    // then go without a replacement.
    if (!firstTyped)
        return {};
    const QStringList chunks = splitIntoCueChunks(collapseLines(joinedCharacters(newCharacters, from, to)));
    if (chunks.isEmpty())
        return {};

    GapResult result;
    result.chunkCount = chunks.size();
    if (!removedLines.isEmpty()) {
        result.kind = GapResult::Kind::replacedLines;
        // One line for one line keeps the stored header character for character instead of
        // formatting its times anew.
        if (removedLines.size() == 1 && chunks.size() == 1) {
            result.lines = {removedLines.front().prefix + chunks.front()};
        } else {
            // Removed lines of 4 to 6 and 6 to 9 lend the chunks the span 4 to 9. A last end
            // before the first start becomes a span of no length, which distributeChunkTimes
            // widens forward from the start.
            const double start = removedLines.front().start;
            result.lines = linesOf(distributeChunkTimes(chunks, start, std::max(removedLines.back().end, start)));
        }
        return result;
    }

    bool toNext = false;
    if (editWindow) {
        // The text goes to the next line only if the edit began at or after the cursor, behind
        // what is already written; an edit that began earlier stays with the previous line.
        toNext = *firstTyped >= editWindow->start && editWindow->start >= cursor;
    } else {
        const auto breakIn = [&](qsizetype begin, qsizetype end) {
            for (qsizetype k = begin; k < end; ++k) {
                if (beginsWithLineBreak(newCharacters[k]))
                    return true;
            }
            return false;
        };
        // Without a window the breaks decide: typed text with a break before it and none after it
        // runs into the next line.
        toNext = breakIn(from, *firstTyped) && !breakIn(*lastTyped + 1, to);
    }
    // From here on toNext names a line that exists, which the dereference below relies on.
    if (final || !nextLine) {
        if (!previousLine)
            return {};
        toNext = false;
    } else if (!previousLine) {
        toNext = true;
    }
    const LineTimes anchor = toNext ? *nextLine : *previousLine;

    const double span = anchor.end - anchor.start;
    double budget = 0;
    if (span < 0) {
        budget = 0;
    } else if (span < 1) {
        // Stays shorter than the anchor: a span of 0.5 s gives 0.49 s, and below 0.02 s the half
        // is larger and is taken.
        budget = std::max(span - 0.01, span * 0.5);
    } else {
        qsizetype longest = 0;
        qsizetype total = 0;
        for (const QString& chunk : chunks) {
            const qsizetype length = userPerceivedCharacterCount(chunk);
            longest = std::max(longest, length);
            total += length;
        }
        const double perCharacter =
            std::min(kLongestTypedSpan / static_cast<double>(longest), kSecondsPerTypedCharacter);
        // std::clamp needs its lower bound not above its upper one, which holds because the span
        // is at least 1 here. One chunk of 20 characters beside a line of 10 to 14 gets 1.2 s, and
        // placed at that line's end it runs from 12.8 to 14.
        budget = std::clamp(perCharacter * static_cast<double>(total), kShortestTypedSpan, span * 0.5);
    }
    const double t0 = toNext || budget <= 0 ? anchor.start : anchor.end - budget;

    QList<TimedChunk> timed;
    if (budget > 0 && chunks.size() > 1 && toNext) {
        timed = distributeChunkTimes(chunks, t0, t0 + std::min(budget, kLongestTypedSpan));
        // Only the ends stay staggered: two equal chunks with a budget of 4 s end 1.495 s and 2.99
        // s after the shared start.
        for (TimedChunk& chunk : timed)
            chunk.start = t0;
    } else if (budget > 0) {
        timed = distributeChunkTimes(chunks, t0, t0 + budget);
    } else {
        // distributeChunkTimes would widen a span of no length, so these chunks get their single
        // point in time directly.
        for (const QString& chunk : chunks)
            timed.append({chunk, t0, t0});
    }
    result.lines = linesOf(timed);
    result.kind = GapResult::Kind::typedText;
    result.anchor = toNext ? GapResult::Anchor::nextLine : GapResult::Anchor::previousLine;
    return result;
}

} // namespace TimelinePatch
