/*
 * Marks the playing words in a document and works out the rectangles to draw behind them. A range
 * in user-perceived characters is first turned into code units, which is the form the marking
 * takes. Marking writes a foreground and a custom property into the character formats; the
 * rectangles are later found from that property and the document's layout, so the document itself
 * carries the state between the two steps.
 */
#include "ui/design/PlaybackBand.h"

#include "ui/design/DesignColors.h"

#include <QColor>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <limits>

namespace {

// How far the band reaches past the marked words on either side, and how
// much it gives back at the top and bottom of its line box.
constexpr double kHorizontalOutset = 3;
constexpr double kVerticalInset = 1.5;
// A union this narrow (a zero-width mark, a lone combining character) is no
// band at all.
constexpr double kMinimumMarkedWidth = 0.5;

// The format of the first run that overlaps the range; none when the range
// holds only paragraph ends.
std::optional<QTextCharFormat> firstRunFormat(const QTextDocument& document, CodeUnitRange range) {
    // Starts at the block holding the range's start and stops at the first block that begins at or
    // past its end.
    for (QTextBlock block = document.findBlock(static_cast<int>(range.from));
         block.isValid() && block.position() < range.to; block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const qsizetype start = fragment.position();
            const qsizetype end = start + fragment.length();
            // Both spans are half-open, so a run that merely touches the range at either end does
            // not overlap it.
            if (end > range.from && start < range.to)
                return fragment.charFormat();
        }
    }
    return std::nullopt;
}

// The marked spans of one block, relative to the block, adjacent ones joined.
QList<CodeUnitRange> markedSpans(const QTextBlock& block) {
    QList<CodeUnitRange> spans;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid() || !PlaybackBandAttribute::isSet(fragment.charFormat()))
            continue;
        const qsizetype from = fragment.position() - block.position();
        const qsizetype to = from + fragment.length();
        // Words in different formats, such as one bold word in a sentence, are separate fragments;
        // joining them gives one span for the sentence.
        if (!spans.isEmpty() && spans.back().to == from)
            spans.back().to = to;
        else
            spans.append({from, to});
    }
    return spans;
}

} // namespace

bool PlaybackBandAttribute::isSet(const QTextFormat& format) {
    return format.boolProperty(kProperty);
}

// Boundaries 0, 1, 3, 4 describe three characters, the second two code units long; the range 1 to
// 2 then becomes code units 1 to 3.
std::optional<CodeUnitRange> playbackRangeInCodeUnits(const QList<qsizetype>& clusterBoundaries,
                                                      PlaybackRange range) {
    if (clusterBoundaries.isEmpty())
        return std::nullopt;
    // The list holds one boundary more than there are characters, so a clamped index can reach the
    // last entry but not pass it.
    const qsizetype clusters = clusterBoundaries.size() - 1;
    const qsizetype start = std::clamp<qsizetype>(range.start, 0, clusters);
    const qsizetype end = std::clamp<qsizetype>(range.end, 0, clusters);
    if (end <= start)
        return std::nullopt;
    return CodeUnitRange{clusterBoundaries[start], clusterBoundaries[end]};
}

// Earlier marks are not removed here, so a band that moves has to be marked on a document without
// the old one.
void markPlaybackBand(QTextDocument& document, std::optional<CodeUnitRange> range, const QColor& defaultColor,
                      bool dark) {
    if (!range || range->isEmpty())
        return;
    // The document's last position is its closing paragraph end.
    const qsizetype length = document.characterCount() - 1;
    // Keeps both ends at positions the cursor can take, even when the range was made for a longer
    // text.
    const CodeUnitRange clamped{std::clamp<qsizetype>(range->from, 0, length),
                                std::clamp<qsizetype>(range->to, 0, length)};
    if (clamped.isEmpty())
        return;

    // Read before the merge below, which overwrites the foreground of the whole range.
    const std::optional<QTextCharFormat> first = firstRunFormat(document, clamped);
    const QColor base = first && first->hasProperty(QTextFormat::ForegroundBrush) ? first->foreground().color()
                                                                                   : defaultColor;
    QTextCharFormat mark;
    // Pairs the base colour for light with the accent's dark variant, then picks by appearance.
    mark.setForeground(adaptiveColor(base, colorToken(ColorToken::accent).dark).resolved(dark));
    mark.setProperty(PlaybackBandAttribute::kProperty, true);

    QTextCursor cursor(&document);
    cursor.setPosition(static_cast<int>(clamped.from));
    cursor.setPosition(static_cast<int>(clamped.to), QTextCursor::KeepAnchor);
    // A merge adds the foreground and the property and leaves weight, size and the rest of each
    // run as they were.
    cursor.mergeCharFormat(mark);
}

QList<QRectF> playbackBandRects(const QTextDocument& document, double lineGap) {
    // A negative gap counts as none.
    const double halfGap = std::max(lineGap * 0.5, 0.0);
    QList<QRectF> rects;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QList<CodeUnitRange> spans = markedSpans(block);
        const QTextLayout* layout = block.layout();
        if (spans.isEmpty() || !layout)
            continue;
        const QPointF origin = layout->position();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const qsizetype lineStart = line.textStart();
            const qsizetype lineEnd = lineStart + line.textLength();
            // Starting from opposite infinities makes the width negative infinity when no span
            // touches the line, so the width test below skips it.
            double minX = std::numeric_limits<double>::infinity();
            double maxX = -std::numeric_limits<double>::infinity();
            for (const CodeUnitRange& span : spans) {
                // Spans and line starts both count from the start of the block, so they can be
                // intersected directly.
                const qsizetype from = std::max(span.from, lineStart);
                const qsizetype to = std::min(span.to, lineEnd);
                if (from >= to)
                    continue;
                const double startX = line.cursorToX(static_cast<int>(from));
                const double endX = line.cursorToX(static_cast<int>(to));
                // In right-to-left text the end of a span lies left of its start, so both edges go
                // into the minimum and the maximum.
                minX = std::min({minX, startX, endX});
                maxX = std::max({maxX, startX, endX});
            }
            if (!(maxX - minX > kMinimumMarkedWidth))
                continue;
            const double lineHeight = line.ascent() + line.descent();
            const double lineTop = origin.y() + line.y();
            rects.append(QRectF(origin.x() + minX - kHorizontalOutset, lineTop - halfGap + kVerticalInset,
                                maxX - minX + 2 * kHorizontalOutset,
                                std::max(2 * halfGap + lineHeight - 2 * kVerticalInset, 1.0)));
        }
    }
    return rects;
}
