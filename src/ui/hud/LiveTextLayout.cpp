/*
 * Turns a measured text height into line counts and viewport geometry, and joins settled and
 * changing words into one drawn text. The height gives a line count, the count decides how many
 * lines are in view, and the text is shifted until its bottom edge meets the viewport's. Joining
 * looks at the characters on either side of the seam. The remembered height and the line height
 * measured on first use are shared across the process.
 */
#include "ui/hud/LiveTextLayout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QStringView>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

double& rememberedHeight() {
    static double height = 0;
    return height;
}

char32_t firstCodePoint(QStringView text) {
    if (text.isEmpty())
        return 0;
    if (text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text[0].unicode();
}

// The first code point of the text's last character; combining marks after a
// base belong to it.
char32_t lastCharacterCodePoint(QStringView text) {
    qsizetype start = text.size();
    while (start > 0) {
        qsizetype at = start - 1;
        if (at > 0 && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate())
            --at;
        start = at;
        const char32_t point = firstCodePoint(text.mid(at));
        // Marks, joiners and variation selectors are stepped over: "e" followed by U+0301 yields
        // "e". A text of nothing but marks ends at its first one.
        if (!QChar::isMark(point) && point != 0x200D && !(point >= 0xFE00 && point <= 0xFE0F))
            break;
    }
    return firstCodePoint(text.mid(start));
}

bool isOpeningMark(char32_t point) {
    switch (point) {
    case 0x0028: case 0x005B: case 0x007B: case 0x0022: case 0x201C: case 0x2018: case 0x00AB: return true;
    default: return false;
    }
}

} // namespace

double liveTextLineHeight() {
    static const double height = [] {
        QFont font;
        font.setPixelSize(13);
        font.setWeight(QFont::Normal);
        return std::ceil(QFontMetricsF(font).lineSpacing());
    }();
    return height;
}

double rememberedLiveTextHeight() { return rememberedHeight(); }

// A NaN or infinite height is stored as 0, which liveTextLineCount reads as one line.
void setRememberedLiveTextHeight(double height) { rememberedHeight() = std::isfinite(height) ? height : 0; }

int liveTextLineCount(double height, double lineHeight) {
    if (!(height > 0))
        return 1;
    // A text of n lines has n - 1 gaps, so one gap is added before dividing: at line height 16, a
    // height of 35.5 gives 39 / 19.5 = 2.
    const double lines = std::round((height + kLiveTextLineSpacing) / (lineHeight + kLiveTextLineSpacing));
    // The cap keeps the cast within int for huge heights.
    return std::max(1, static_cast<int>(std::min(lines, 1e6)));
}

LiveTextViewport liveTextViewport(double height, double lineHeight) {
    LiveTextViewport viewport;
    viewport.lineCount = liveTextLineCount(height, lineHeight);
    viewport.linesInView = std::clamp(viewport.lineCount, 1, kLiveTextMaxLinesInView);
    viewport.linesHeight =
        lineHeight * viewport.linesInView + kLiveTextLineSpacing * (viewport.linesInView - 1);
    viewport.viewportHeight = viewport.linesHeight + (viewport.lineCount >= 3 ? kLiveTextTopZone : 0);
    viewport.textHeight = height > 0 ? height : viewport.linesHeight;
    // At line height 16, four lines measure 74.5 and the viewport 68, so the text moves up 6.5 and
    // its last line ends at the bottom edge.
    viewport.textOffset = viewport.viewportHeight - viewport.textHeight;
    viewport.topPadding = viewport.lineCount <= 2 ? kLiveTextTopZone : 0;
    viewport.fades = viewport.lineCount >= 4;
    return viewport;
}

ComposedLiveText composedLiveText(const QString& confirmed, const QString& tentative) {
    QString tail = tentative;
    // White space on both sides of the seam would show twice, so "Hello " and " world" join as
    // "Hello world".
    if (!confirmed.isEmpty() && QChar::isSpace(lastCharacterCodePoint(confirmed))) {
        qsizetype cut = 0;
        while (cut < tail.size() && QChar::isSpace(firstCodePoint(QStringView(tail).mid(cut))))
            ++cut;
        tail.remove(0, cut);
    }
    const QString separator = needsLiveTextSeparator(confirmed, tail) ? QStringLiteral(" ") : QString();
    return ComposedLiveText{confirmed, separator, tail};
}

bool needsLiveTextSeparator(const QString& confirmed, const QString& tentative) {
    if (confirmed.isEmpty() || tentative.isEmpty())
        return false;
    const char32_t last = lastCharacterCodePoint(confirmed);
    const char32_t first = firstCodePoint(tentative);
    if (QChar::isSpace(last) || QChar::isSpace(first))
        return false;
    // A comma joins directly to the word before it, while "(" still gets a blank.
    if (QChar::isPunct(first) && !isOpeningMark(first))
        return false;
    return !isNoSpaceScriptCharacter(last) && !isNoSpaceScriptCharacter(first);
}

// Hangul syllables lie outside these ranges, so Korean words get a blank.
bool isNoSpaceScriptCharacter(char32_t point) {
    return (point >= 0x0E00 && point <= 0x0EFF) || (point >= 0x1000 && point <= 0x109F) ||
           (point >= 0x3000 && point <= 0x30FF) || (point >= 0x3400 && point <= 0x4DBF) ||
           (point >= 0x4E00 && point <= 0x9FFF) || (point >= 0xF900 && point <= 0xFAFF) ||
           (point >= 0xFF00 && point <= 0xFFEF);
}

QList<LiveTextFadeStop> liveTextFadeStops(double viewportHeight) {
    static constexpr std::array<LiveTextFadeStop, 6> kStops{{
        {0, 0}, {4, 0}, {9.5, 0.07}, {16, 0.35}, {25.5, 0.85}, {30, 1.0}}};
    QList<LiveTextFadeStop> stops;
    stops.reserve(kStops.size() + 1);
    for (const LiveTextFadeStop& stop : kStops) {
        // Stops are measured from the top: at height 68, the one at 30 lands at about 0.44. In a
        // short viewport the later ones pile up at 1.
        const double location = viewportHeight > 1 ? stop.location / viewportHeight : stop.location;
        stops.append({std::min(location, 1.0), stop.opacity});
    }
    stops.append({1.0, 1.0});
    return stops;
}
