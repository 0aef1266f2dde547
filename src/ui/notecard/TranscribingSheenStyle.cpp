/*
 * Supplies two ready-made looks for text with a moving band of light, and the arithmetic that
 * turns a look into geometry and colours. Both styles are shared constants, and the methods are
 * const and derive their results from the style's fields and their arguments. Measuring and
 * drawing meet in layOut: the width helper and sizeThatFits run the same layout, so sizes follow
 * the lines it produces. The sweep and band width depend on the view's width alone, not on the
 * laid-out text.
 */
#include "ui/notecard/TranscribingSheenStyle.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextLine>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A line width no text reaches, yet small enough for the text engine's
// fixed-point widths (26.6 bits).
constexpr double kUnboundedLineWidth = 1e6;

QFont systemFont(int pixelSize) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Normal);
    return font;
}

float mixed(float from, float to, double amount) {
    return static_cast<float>(from + amount * (to - from));
}

// Measures the first line only, laid out without a width so that nothing wraps; this is enough for
// its callers, which deal with single-line text.
double naturalLineWidth(const TranscribingSheenStyle& style, const QString& text) {
    QTextLayout layout;
    style.layOut(layout, text, std::nullopt);
    return layout.lineCount() > 0 ? layout.lineAt(0).naturalTextWidth() : 0;
}

} // namespace

// Built on the first call and shared from then on, so the returned reference stays valid. Equal
// sweep and cycle durations mean the sweeps follow one another without a wait.
const TranscribingSheenStyle& TranscribingSheenStyle::cardBody() {
    static const TranscribingSheenStyle style{
        .font = systemFont(16),
        .lineSpacing = cardBodyLineSpacing,
        .isSingleLine = false,
        .sweepDuration = 2.2,
        .cycleDuration = 2.2,
        .bandFraction = 0.5,
        .minBandWidth = 40,
        .maxBandWidth = 160,
        .bandAlphas = {0, 1, 0},
        .bandLocations = {0, 0.5, 1},
        .restingInkMixLight = 0,
        .restingOpacityDark = 1,
        .increasedContrastBandBoost = 1,
    };
    return style;
}

const TranscribingSheenStyle& TranscribingSheenStyle::toolbarLabel() {
    // Alphas and locations pair up by index, so both lists must keep the same length. The cycle
    // outlasts the sweep by 1.9 - 1.45 = 0.45 seconds, which is the pause.
    static const TranscribingSheenStyle style{
        .font = systemFont(12),
        .lineSpacing = 0,
        .isSingleLine = true,
        .sweepDuration = 1.45,
        .cycleDuration = 1.9,
        .bandFraction = 0.55,
        .minBandWidth = 44,
        .maxBandWidth = 120,
        .bandAlphas = {0, 0.45, 1, 1, 0.45, 0},
        .bandLocations = {0, 0.22, 0.42, 0.58, 0.78, 1},
        .restingInkMixLight = 0.2,
        .restingOpacityDark = 0.9,
        .increasedContrastBandBoost = 1.5,
    };
    return style;
}

double TranscribingSheenStyle::bandWidth(double viewWidth) const {
    // With the card's values, a view 200 wide gets a band of 100, one 60 wide is raised to 40, and
    // one 400 wide is held at 160.
    return std::min(maxBandWidth, std::max(minBandWidth, viewWidth * bandFraction));
}

QList<double> TranscribingSheenStyle::effectiveBandAlphas(bool increasedContrast) const {
    if (!increasedContrast || increasedContrastBandBoost == 1)
        return bandAlphas;
    QList<double> boosted;
    boosted.reserve(bandAlphas.size());
    // The cap keeps alphas valid: with a boost of 1.5, 0.45 becomes 0.675 while 1 stays 1. Zero
    // ends stay zero, so the band still fades out at its edges.
    for (const double alpha : bandAlphas)
        boosted.append(std::min(1.0, alpha * increasedContrastBandBoost));
    return boosted;
}

TranscribingSheenTextColors TranscribingSheenStyle::resolveTextColors(const QColor& primary, const QColor& secondary,
                                                                      bool dark, bool animatesSheen,
                                                                      bool increasedContrast) const {
    TranscribingSheenTextColors colors{secondary, primary};
    if (dark) {
        // Resting text is dimmed only while the sheen moves and contrast is normal; otherwise it
        // keeps the full secondary colour. The factor multiplies the existing alpha, so 0.6 at 0.9
        // gives 0.54.
        if (animatesSheen && !increasedContrast && restingOpacityDark < 1)
            colors.resting.setAlphaF(static_cast<float>(secondary.alphaF() * restingOpacityDark));
        return colors;
    }
    // Light mode ignores animation and contrast. A mix of 0.2 moves each channel a fifth of the
    // way to primary, so 0.5 towards 0 gives 0.4, and the alpha remains secondary's.
    if (restingInkMixLight > 0 && primary.isValid() && secondary.isValid()) {
        const QColor from = secondary.toRgb();
        const QColor to = primary.toRgb();
        colors.resting = QColor::fromRgbF(mixed(from.redF(), to.redF(), restingInkMixLight),
                                          mixed(from.greenF(), to.greenF(), restingInkMixLight),
                                          mixed(from.blueF(), to.blueF(), restingInkMixLight), from.alphaF());
    }
    return colors;
}

std::optional<TranscribingSheenSweep> TranscribingSheenStyle::sweep(double viewWidth, bool rightToLeft) const {
    // Written as a negation so that NaN is rejected along with zero and negative widths.
    if (!(viewWidth > 0))
        return std::nullopt;
    const double band = bandWidth(viewWidth);
    const double half = band / 2;
    // The band's trailing edge starts on the text's leading edge and its
    // leading edge ends on the text's trailing edge.
    const double leading = kTranscribingSheenTextInset - half;
    const double trailing = viewWidth + kTranscribingSheenTextInset + half;
    TranscribingSheenSweep sweep;
    // For a width of 200 and a band of 100, the centre runs from -42 to 258, or the reverse for
    // right-to-left text.
    sweep.fromX = rightToLeft ? trailing : leading;
    sweep.toX = rightToLeft ? leading : trailing;
    sweep.bandWidth = band;
    sweep.sweepSeconds = sweepDuration;
    sweep.cycleSeconds = cycleDuration;
    return sweep;
}

double TranscribingSheenStyle::lineHeight() const {
    const QFontMetricsF metrics(font);
    return std::round(metrics.ascent() + metrics.descent() + metrics.leading());
}

void TranscribingSheenStyle::layOut(QTextLayout& layout, const QString& text, std::optional<double> width) const {
    const bool wraps = !isSingleLine && width.has_value();
    QString laidOut = text;
    if (!isSingleLine)
        laidOut.replace(u'\n', QChar::LineSeparator);
    layout.setText(laidOut);
    layout.setFont(font);
    QTextOption option;
    option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    // Lines start at the text's own leading edge: the right one for a
    // right-to-left text.
    option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeading);
    layout.setTextOption(option);
    const double height = lineHeight();
    layout.beginLayout();
    for (int index = 0;; ++index) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width must be set before the position: it fills the line, which gives the ascent and
        // descent used below and tells createLine where the next line starts.
        line.setLineWidth(wraps ? std::max(*width, 0.0) : kUnboundedLineWidth);
        const double top = index * (height + lineSpacing);
        // With a height of 19 and spacing of 7, the third line's box starts at 52; glyphs 17 tall
        // are then placed at 53. A line taller than the box gets a negative offset and stays
        // centred.
        line.setPosition(QPointF(0, top + (height - line.ascent() - line.descent()) / 2));
        if (isSingleLine)
            break;
    }
    layout.endLayout();
}

QString TranscribingSheenStyle::fittedLine(const QString& text, double width) const {
    if (naturalLineWidth(*this, text) <= width + 0.5)
        return text;
    const QString cut = QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max(width, 0.0));
    // Too narrow for even the ellipsis: the whole line is drawn, clipped.
    return cut.isEmpty() ? text : cut;
}

QSizeF TranscribingSheenStyle::sizeThatFits(const QString& text, std::optional<double> proposedWidth,
                                            double maxWidth) const {
    constexpr double largestFinite = std::numeric_limits<double>::max();
    const bool finiteProposal = proposedWidth.has_value() && std::isfinite(*proposedWidth);
    if (isSingleLine) {
        double width = std::min(std::ceil(naturalLineWidth(*this, text)), maxWidth);
        width = std::min(width, finiteProposal ? *proposedWidth : largestFinite);
        return QSizeF(std::max(width, 0.0), lineHeight());
    }
    QTextLayout layout;
    // A proposal of zero or less means no wrapping here, whereas the single-line branch takes it
    // as a width of 0.
    layOut(layout, text, finiteProposal && *proposedWidth > 0 ? proposedWidth : std::nullopt);
    double width = 0;
    for (int index = 0; index < layout.lineCount(); ++index)
        width = std::max(width, layout.lineAt(index).naturalTextWidth());
    const int lines = layout.lineCount();
    // Spacing lies only between lines: three lines of 19 with spacing 7 make 57 + 14 = 71.
    const double height = lines > 0 ? lines * lineHeight() + (lines - 1) * lineSpacing : 0;
    return QSizeF(std::ceil(width), std::ceil(height));
}
