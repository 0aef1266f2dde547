// The sheen text's style: presets, band, colours, sweep and size.
#include "ui/notecard/TranscribingSheenStyle.h"

#include "support/PrintTo.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

const QString kLongLine = u"Identifying speakers in a long meeting recording, one voice at a time"_s;

// The size check returns from this helper alone, not from the calling test, and keeps the loop
// from indexing past a short list.
void expectAlphas(const QList<double>& actual, const QList<double>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << "stop " << i;
}

// Allows one 8-bit step per channel, because mixing in floating point and storing in a QColor can
// round differently.
void expectColor(const QColor& actual, const QColor& expected) {
    EXPECT_NEAR(actual.redF(), expected.redF(), 1.0 / 255) << actual.name(QColor::HexArgb).toStdString();
    EXPECT_NEAR(actual.greenF(), expected.greenF(), 1.0 / 255) << actual.name(QColor::HexArgb).toStdString();
    EXPECT_NEAR(actual.blueF(), expected.blueF(), 1.0 / 255) << actual.name(QColor::HexArgb).toStdString();
    EXPECT_NEAR(actual.alphaF(), expected.alphaF(), 1.0 / 255) << actual.name(QColor::HexArgb).toStdString();
}

} // namespace

// A field left out of the comparison would let two different styles pass as equal. Each entry
// below moves one field off the card body's value, such as the middle alpha from 1 to 0.9.
TEST(TranscribingSheenStyle, presetsDifferInEveryFieldThatDiffers) {
    EXPECT_EQ(TranscribingSheenStyle::cardBody().lineSpacing, cardBodyLineSpacing);
    EXPECT_NE(TranscribingSheenStyle::cardBody(), TranscribingSheenStyle::toolbarLabel());

    const std::function<void(TranscribingSheenStyle&)> changes[] = {
        [](TranscribingSheenStyle& s) { s.font.setPixelSize(17); },
        [](TranscribingSheenStyle& s) { s.lineSpacing = 6; },
        [](TranscribingSheenStyle& s) { s.isSingleLine = true; },
        [](TranscribingSheenStyle& s) { s.sweepDuration = 2.3; },
        [](TranscribingSheenStyle& s) { s.cycleDuration = 3; },
        [](TranscribingSheenStyle& s) { s.bandFraction = 0.4; },
        [](TranscribingSheenStyle& s) { s.minBandWidth = 41; },
        [](TranscribingSheenStyle& s) { s.maxBandWidth = 161; },
        [](TranscribingSheenStyle& s) { s.bandAlphas[1] = 0.9; },
        [](TranscribingSheenStyle& s) { s.bandLocations.append(1); },
        [](TranscribingSheenStyle& s) { s.restingInkMixLight = 0.1; },
        [](TranscribingSheenStyle& s) { s.restingOpacityDark = 0.8; },
        [](TranscribingSheenStyle& s) { s.increasedContrastBandBoost = 2; },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        // A fresh copy on each turn keeps the changes apart, so a failure points to one field by
        // its index.
        TranscribingSheenStyle changed = TranscribingSheenStyle::cardBody();
        EXPECT_EQ(changed, TranscribingSheenStyle::cardBody());
        changes[i](changed);
        EXPECT_NE(changed, TranscribingSheenStyle::cardBody()) << "change " << i;
    }
}

// The width times the style's fraction is raised to the minimum first and then lowered to the
// maximum. For the toolbar label, 224 gives 123.2, held to 120, while 100 gives 55. For the card
// body, 0 is raised to 40, and 1000 gives 500, held to 160.
TEST(TranscribingSheenStyle, bandWidthIsTheFractionHeldBetweenItsBoundsWithTheMaximumWinning) {
    // With the bounds crossed, a width of 10 gives 5.5, raised to 200 and then cut to 90. Applying
    // the minimum last would give 200, and std::clamp is undefined when its low bound exceeds its
    // high one.
    TranscribingSheenStyle crossed = TranscribingSheenStyle::toolbarLabel();
    crossed.minBandWidth = 200;
    crossed.maxBandWidth = 90;
    const struct {
        const TranscribingSheenStyle& style;
        double width;
        double band;
    } cases[] = {
        {TranscribingSheenStyle::toolbarLabel(), 224, 120},
        {TranscribingSheenStyle::toolbarLabel(), 80, 44},
        {TranscribingSheenStyle::toolbarLabel(), 100, 55},
        {TranscribingSheenStyle::cardBody(), 300, 150},
        {TranscribingSheenStyle::cardBody(), 0, 40},
        {TranscribingSheenStyle::cardBody(), 1000, 160},
        {crossed, 10, 90},
        {crossed, 1000, 90},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.style.bandWidth(c.width), c.band) << c.width;
}

// The boost multiplies each stop and the result is held at 1: 0.45 times 1.5 is 0.675, and the
// full stops stay at 1. The card body's 0, 1, 0 has no room to rise, as its peak is already at the
// limit.
TEST(TranscribingSheenStyle, increasedContrastRaisesTheToolbarBandAndLeavesTheCardBodyAsItIs) {
    const TranscribingSheenStyle& label = TranscribingSheenStyle::toolbarLabel();
    expectAlphas(label.effectiveBandAlphas(true), {0, 0.675, 1, 1, 0.675, 0});
    expectAlphas(label.effectiveBandAlphas(false), {0, 0.45, 1, 1, 0.45, 0});
    expectAlphas(TranscribingSheenStyle::cardBody().effectiveBandAlphas(true), {0, 1, 0});

    // A boost below 1 shows the factor acting on the peak stops too, which the limit hides above:
    // 1 becomes 0.5 and 0.45 becomes 0.225.
    TranscribingSheenStyle dimmed = label;
    dimmed.increasedContrastBandBoost = 0.5;
    expectAlphas(dimmed.effectiveBandAlphas(true), {0, 0.225, 0.5, 0.5, 0.225, 0});
}

// In the dark, the toolbar's resting text drops to 0.9 opacity only while it sweeps at normal
// contrast. In the light it lies a fifth of the way from the secondary colour to the ink, whatever
// the motion or contrast. The card body does neither and rests at the secondary colour.
TEST(TranscribingSheenStyle, restingColourDimsOnlyInTheDarkWhileSweepingAndMixesInkOnlyInTheLight) {
    const QColor primary = QColor::fromRgbF(0.08f, 0.08f, 0.07f);
    const QColor secondary = QColor::fromRgbF(0.42f, 0.42f, 0.40f, 0.8f);
    const QColor primaryDark = QColor::fromRgbF(0.96f, 0.95f, 0.94f);
    const QColor secondaryDark = QColor::fromRgbF(0.65f, 0.65f, 0.62f);
    // Red and green come to 0.42 - 0.068 = 0.352 and blue to 0.334. The alpha stays at the
    // secondary's 0.8, which catches a mix that also blends opacity towards the ink's 1.
    const QColor mixed = QColor::fromRgbF(0.42f + 0.2f * (0.08f - 0.42f), 0.42f + 0.2f * (0.08f - 0.42f),
                                          0.40f + 0.2f * (0.07f - 0.40f), 0.8f);
    QColor dimmed = secondaryDark;
    dimmed.setAlphaF(0.9f);
    const struct {
        const TranscribingSheenStyle& style;
        bool dark;
        bool animates;
        bool increasedContrast;
        QColor resting;
    } cases[] = {
        {TranscribingSheenStyle::toolbarLabel(), true, true, false, dimmed},
        {TranscribingSheenStyle::toolbarLabel(), true, false, false, secondaryDark},
        {TranscribingSheenStyle::toolbarLabel(), true, true, true, secondaryDark},
        {TranscribingSheenStyle::toolbarLabel(), false, true, false, mixed},
        {TranscribingSheenStyle::toolbarLabel(), false, false, false, mixed},
        {TranscribingSheenStyle::toolbarLabel(), false, true, true, mixed},
        {TranscribingSheenStyle::cardBody(), true, true, false, secondaryDark},
        {TranscribingSheenStyle::cardBody(), false, true, false, secondary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "dark " << c.dark << " animates " << c.animates << " contrast "
                                        << c.increasedContrast);
        const QColor ink = c.dark ? primaryDark : primary;
        const TranscribingSheenTextColors colors =
            c.style.resolveTextColors(ink, c.dark ? secondaryDark : secondary, c.dark, c.animates, c.increasedContrast);
        expectColor(colors.resting, c.resting);
        EXPECT_EQ(colors.sheen, ink);
    }
}

// An unset ink leaves the secondary untouched. An unset secondary is passed on as invalid, rather
// than replaced by a colour made from the ink alone.
TEST(TranscribingSheenStyle, lightRestingColourIsTheSecondaryWhenEitherColourCannotBeMixed) {
    const QColor secondary = QColor::fromRgbF(0.42f, 0.42f, 0.40f);
    const TranscribingSheenStyle& label = TranscribingSheenStyle::toolbarLabel();
    EXPECT_EQ(label.resolveTextColors(QColor(), secondary, false, true, false).resting, secondary);
    EXPECT_FALSE(label.resolveTextColors(Qt::black, QColor(), false, true, false).resting.isValid());
}

// The positions are those of the band's centre, so it starts and ends wholly outside the text: at
// -52 it covers -112 to 8, and at 292 it covers 232 to 352. Right to left swaps the two ends.
TEST(TranscribingSheenStyle, sweepCrossesFromTheLeadingEdgeToTheTrailingEdgeOfTheInsetText) {
    const std::optional<TranscribingSheenSweep> ltr = TranscribingSheenStyle::toolbarLabel().sweep(224, false);
    ASSERT_TRUE(ltr);
    // Band 120, half 60; the text lies from 8 to 232 in the layer.
    EXPECT_DOUBLE_EQ(ltr->fromX, 8 - 60);
    EXPECT_DOUBLE_EQ(ltr->toX, 224 + 8 + 60);
    EXPECT_DOUBLE_EQ(ltr->bandWidth, 120);
    EXPECT_TRUE(ltr->pausesAfterSweep());
    EXPECT_NEAR(ltr->pauseSeconds(), 0.45, 1e-9);

    const std::optional<TranscribingSheenSweep> rtl = TranscribingSheenStyle::toolbarLabel().sweep(224, true);
    ASSERT_TRUE(rtl);
    EXPECT_DOUBLE_EQ(rtl->fromX, ltr->toX);
    EXPECT_DOUBLE_EQ(rtl->toX, ltr->fromX);

    const std::optional<TranscribingSheenSweep> card = TranscribingSheenStyle::cardBody().sweep(300, false);
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->pausesAfterSweep());
    EXPECT_EQ(card->pauseSeconds(), 0);
    EXPECT_DOUBLE_EQ(card->sweepSeconds, 2.2);

    EXPECT_FALSE(TranscribingSheenStyle::cardBody().sweep(0, false));
    EXPECT_FALSE(TranscribingSheenStyle::cardBody().sweep(-3, true));
    // Not-a-number compares false with everything, so a plain test for a width at or below zero
    // would let it through.
    EXPECT_FALSE(TranscribingSheenStyle::cardBody().sweep(std::nan(""), false));
}

// The text width is rounded up, then held to the cap and to a finite proposal. With a cap of 224,
// the long line reports 150 for a proposal of 150 but 224 for one of 300. An infinite proposal
// counts as none, a negative one gives 0, and empty text still has the height of one line.
TEST(TranscribingSheenStyle, singleLineIsReportedAtTheSmallestOfItsWidthTheCapAndAFiniteProposal) {
    const TranscribingSheenStyle& label = TranscribingSheenStyle::toolbarLabel();
    const QFontMetricsF metrics(label.font);
    const double shortWidth = std::ceil(metrics.horizontalAdvance(u"Working"_s));
    const double longWidth = std::ceil(metrics.horizontalAdvance(kLongLine));
    // Guards the table: if the font let the long line fit in 224, the capped rows would prove
    // nothing.
    ASSERT_GT(longWidth, 224);
    const struct {
        QString text;
        std::optional<double> proposal;
        double maxWidth;
        double width;
    } cases[] = {
        {u"Working"_s, std::nullopt, 224, shortWidth},
        {u"Working"_s, 400, 224, shortWidth},
        {kLongLine, std::nullopt, 224, 224},
        {kLongLine, 150, 224, 150},
        {kLongLine, 300, 224, 224},
        {kLongLine, kInfinity, 224, 224},
        {kLongLine, std::nullopt, kInfinity, longWidth},
        {kLongLine, -5, 224, 0},
        {u""_s, std::nullopt, 224, 0},
    };
    for (const auto& c : cases) {
        const QSizeF size = label.sizeThatFits(c.text, c.proposal, c.maxWidth);
        EXPECT_NEAR(size.width(), c.width, 1) << c.text.toStdString() << " " << c.proposal.value_or(-1);
        EXPECT_EQ(size.width(), std::ceil(size.width()));
        EXPECT_EQ(size.height(), label.lineHeight());
    }
    EXPECT_EQ(label.lineHeight(), std::round(metrics.ascent() + metrics.descent() + metrics.leading()));
}

TEST(TranscribingSheenStyle, aSingleLineTooWideIsCutAtTheEndWithAnEllipsis) {
    const TranscribingSheenStyle& label = TranscribingSheenStyle::toolbarLabel();
    const QFontMetricsF metrics(label.font);
    const QString cut = label.fittedLine(kLongLine, 120);
    EXPECT_TRUE(cut.endsWith(u'…')) << cut.toStdString();
    // The ellipsis is one UTF-16 unit, so dropping one character leaves just the text that was
    // kept, which must be an unchanged start of the line.
    EXPECT_TRUE(kLongLine.startsWith(cut.chopped(1)));
    EXPECT_LE(metrics.horizontalAdvance(cut), 120);

    const double exact = metrics.horizontalAdvance(u"Working"_s);
    EXPECT_EQ(label.fittedLine(u"Working"_s, exact), u"Working"_s);
    // Within half a point of fitting it is left whole.
    EXPECT_EQ(label.fittedLine(u"Working"_s, exact - 0.4), u"Working"_s);
    EXPECT_NE(label.fittedLine(u"Working"_s, exact - 1), u"Working"_s);
}

TEST(TranscribingSheenStyle, severalLinesReportTheirWrappedHeightAtAProposalAboveZeroWhateverTheCap) {
    const TranscribingSheenStyle& body = TranscribingSheenStyle::cardBody();
    const double line = body.lineHeight();
    const QSizeF wrapped = body.sizeThatFits(kLongLine, 160, 10);
    // The height is n lines plus n - 1 gaps, so adding one gap and dividing by line plus gap gives
    // n. With lines of 20 and gaps of 5, a height of 70 gives 75 / 25 = 3.
    const double lines = (wrapped.height() + cardBodyLineSpacing) / (line + cardBodyLineSpacing);
    EXPECT_GE(lines, 2);
    EXPECT_DOUBLE_EQ(lines, std::round(lines)) << wrapped.height();
    EXPECT_LE(wrapped.width(), 160);
    // The cap of 10 used above makes no difference: it binds the single-line style but not the
    // wrapping one.
    EXPECT_EQ(body.sizeThatFits(kLongLine, 160, kInfinity), wrapped);

    const QSizeF unwrapped = body.sizeThatFits(kLongLine, std::nullopt, 10);
    EXPECT_EQ(unwrapped.height(), line);
    EXPECT_NEAR(unwrapped.width(), std::ceil(QFontMetricsF(body.font).horizontalAdvance(kLongLine)), 1);
    // A proposal of zero, below zero or infinity offers no width to wrap at and counts as none, so
    // the line stays whole. The single-line style differs here, as a negative proposal gives it a
    // width of 0.
    for (const std::optional<double> unusable : {std::optional<double>(0), std::optional<double>(-20),
                                                 std::optional<double>(kInfinity)})
        EXPECT_EQ(body.sizeThatFits(kLongLine, unusable, 10), unwrapped) << unusable.value_or(-1);

    // Each line break starts a line of its own, spaced like wrapped lines.
    EXPECT_EQ(body.sizeThatFits(u"one\ntwo\nthree"_s, std::nullopt, 10).height(), 3 * line + 2 * cardBodyLineSpacing);
}
