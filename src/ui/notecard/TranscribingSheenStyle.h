#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

class QTextLayout;

// The working placeholder of a note card spaces its lines as the card body's
// sheen text does.
inline constexpr double cardBodyLineSpacing = 7;

// The text layers reach this far past the text on every side, so that glyphs
// overhanging the line box are not cut; the sweep's positions are in the
// layers' coordinates.
inline constexpr double kTranscribingSheenTextInset = 8;

// One sweep of the band across a text, repeated without end: the band's
// centre travels from fromX to toX in sweepSeconds, then, when the cycle is
// longer, waits beyond the far edge until cycleSeconds have passed.
struct TranscribingSheenSweep {
    double fromX = 0;
    double toX = 0;
    double bandWidth = 0;
    double sweepSeconds = 0;
    double cycleSeconds = 0;

    bool pausesAfterSweep() const { return sweepSeconds < cycleSeconds; }
    double pauseSeconds() const { return pausesAfterSweep() ? cycleSeconds - sweepSeconds : 0; }
    bool operator==(const TranscribingSheenSweep&) const = default;
};

struct TranscribingSheenTextColors {
    // The text at rest, under the band.
    QColor resting;
    // The text seen through the band.
    QColor sheen;

    bool operator==(const TranscribingSheenTextColors&) const = default;
};

// How a sheen text looks: font, line layout and every constant of its band.
struct TranscribingSheenStyle {
    QFont font;
    double lineSpacing = 0;
    bool isSingleLine = false;
    double sweepDuration = 0;
    double cycleDuration = 0;
    double bandFraction = 0;
    double minBandWidth = 0;
    double maxBandWidth = 0;
    QList<double> bandAlphas;
    QList<double> bandLocations;
    double restingInkMixLight = 0;
    double restingOpacityDark = 1;
    double increasedContrastBandBoost = 1;

    bool operator==(const TranscribingSheenStyle&) const = default;

    // A note card's text: wrapped, one soft peak, no pause between sweeps.
    static const TranscribingSheenStyle& cardBody();
    // A toolbar's progress label: one line, a flat-topped band and a short
    // pause after each sweep.
    static const TranscribingSheenStyle& toolbarLabel();

    // The maximum wins over the minimum when they cross.
    double bandWidth(double viewWidth) const;
    QList<double> effectiveBandAlphas(bool increasedContrast) const;
    // An invalid colour counts as one that cannot be mixed: the light resting
    // colour is then the secondary colour unchanged.
    TranscribingSheenTextColors resolveTextColors(const QColor& primary, const QColor& secondary, bool dark,
                                                  bool animatesSheen, bool increasedContrast) const;
    // None for a text of no width, which runs no sweep.
    std::optional<TranscribingSheenSweep> sweep(double viewWidth, bool rightToLeft) const;

    // The font's ascent, descent and leading, rounded to whole points with
    // halves away from zero; every line of the text is this tall.
    double lineHeight() const;
    // Lines the text into `layout` as it is drawn, from y = 0: wrapped at
    // `width` (none when absent), lineSpacing apart, each lineHeight tall
    // with its glyphs centred; a single-line style makes one unwrapped line.
    void layOut(QTextLayout& layout, const QString& text, std::optional<double> width) const;
    // The one line of a single-line style as drawn in `width`: cut at the end
    // with "…" when it is more than half a point too wide.
    QString fittedLine(const QString& text, double width) const;
    // The size the text asks for when offered `proposedWidth` (none when
    // absent). One line: its own width rounded up, capped by maxWidth and a
    // finite proposal. Several lines: the wrapped size at a finite proposal
    // above 0, else unwrapped; maxWidth plays no part.
    QSizeF sizeThatFits(const QString& text, std::optional<double> proposedWidth, double maxWidth) const;
};
