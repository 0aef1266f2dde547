/*
 * Pins the colour tokens, speaker palette and shadows to concrete values in the light and dark
 * appearances. Colours are mostly compared through expectRgba, which allows for 8-bit rounding,
 * while derived tokens are checked against their base token so the two can't drift apart. The
 * palette tests cover how a number or key becomes an index and how that index becomes a colour.
 * The shadow tests check that the enabled state changes colour but not geometry.
 */
#include "ui/design/DesignColors.h"
#include "ui/design/DesignShadows.h"
#include "ui/design/SpeakerPalette.h"

#include "library/record/SpeakerTurn.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Channels 0...255 of a colour and its alpha 0...1, compared with a
// tolerance of one step: the tokens are drawn in 8-bit sRGB.
void expectRgba(const QColor& color, double red, double green, double blue, double alpha) {
    // QColor reports channels as 0...1, so they are scaled to 255 first; fractional expectations
    // such as 43.35 then need no rounding by the caller.
    EXPECT_NEAR(color.redF() * 255, red, 1.0);
    EXPECT_NEAR(color.greenF() * 255, green, 1.0);
    EXPECT_NEAR(color.blueF() * 255, blue, 1.0);
    // One 8-bit alpha step is 1/255, about 0.0039, hence this tolerance.
    EXPECT_NEAR(color.alphaF(), alpha, 0.004);
}

} // namespace

// Each row states a token as its base at a fraction of the base's opacity. If a base had alpha
// 0.8, tertiaryText would have to come out at 0.8 * 0.65 = 0.52.
TEST(DesignColors, derivedTokensMultiplyTheirBasesOpacity) {
    struct Case {
        ColorToken token;
        ColorToken base;
        double opacity;
    };
    const Case cases[] = {
        {ColorToken::tertiaryText, ColorToken::secondaryText, 0.65},
        {ColorToken::quaternaryText, ColorToken::secondaryText, 0.4},
        {ColorToken::subtleBorder, ColorToken::secondaryText, 0.16},
        {ColorToken::hoverFill, ColorToken::secondaryText, 0.08},
        {ColorToken::divider, ColorToken::secondaryText, 0.08},
        {ColorToken::cardBackgroundSoft, ColorToken::cardBackground, 0.5},
        {ColorToken::sidebarSelectedSoft, ColorToken::sidebarSelected, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(colorTokenName(c.token).toStdString());
        // The relation must hold in both appearances, since base and derived token are resolved
        // separately for each.
        for (const bool dark : {false, true}) {
            const QColor base = colorToken(c.base).resolved(dark);
            const QColor derived = colorToken(c.token).resolved(dark);
            // rgb() leaves alpha out, so this compares the hue alone and the next line covers the
            // opacity.
            EXPECT_EQ(derived.rgb(), base.rgb());
            EXPECT_NEAR(derived.alphaF(), base.alphaF() * c.opacity, 0.004);
        }
    }
}

TEST(DesignColors, computedTokensHaveTheirLightAndDarkValues) {
    struct Case {
        ColorToken token;
        double light[4];
        double dark[4];
    };
    // Rows hold red, green and blue on the 0...255 scale, then alpha 0...1. Fractions come from
    // unit channels: glassBorder's 51, 43.35, 33.15 are 0.2, 0.17 and 0.13 times 255.
    const Case cases[] = {
        {ColorToken::hudText, {244, 243, 239, 1}, {244, 243, 239, 1}},
        {ColorToken::hudSecondaryText, {244, 243, 239, 0.6}, {244, 243, 239, 0.6}},
        {ColorToken::hudBackground, {26, 26, 25, 1}, {20, 20, 19, 1}},
        {ColorToken::inverseText, {250, 249, 246, 1}, {20, 20, 19, 1}},
        {ColorToken::chipFill, {20, 20, 19, 0.05}, {250, 249, 246, 0.07}},
        {ColorToken::controlFill, {20, 20, 19, 0.06}, {250, 249, 246, 0.08}},
        {ColorToken::controlFillHover, {20, 20, 19, 0.10}, {250, 249, 246, 0.12}},
        {ColorToken::waveformPlayed, {20, 20, 19, 0.85}, {250, 249, 246, 0.85}},
        {ColorToken::waveformUnplayed, {142, 142, 147, 0.3}, {142, 142, 147, 0.4}},
        {ColorToken::glassBorder, {51, 43.35, 33.15, 0.07}, {255, 255, 255, 0.06}},
        {ColorToken::successGreen, {117, 251, 157, 1}, {117, 251, 157, 1}},
        {ColorToken::warningOrange, {255, 149, 0, 0.85}, {255, 159, 10, 0.85}},
        // Display P3 (0.98, 0.24, 0.24) in sRGB: red clamps at the gamut's edge.
        {ColorToken::recordingRed, {255, 23.4, 47.6, 1}, {255, 23.4, 47.6, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(colorTokenName(c.token).toStdString());
        const AdaptiveColor& color = colorToken(c.token);
        expectRgba(color.light, c.light[0], c.light[1], c.light[2], c.light[3]);
        expectRgba(color.dark, c.dark[0], c.dark[1], c.dark[2], c.dark[3]);
    }
}

TEST(DesignColors, playbackBandIsClearInTheDarkAppearanceOnly) {
    const AdaptiveColor& band = colorToken(ColorToken::playbackBandFill);
    expectRgba(band.light, 150, 237, 131, 1);
    // Only the alpha matters here: a fully clear colour draws nothing whatever its channels hold.
    EXPECT_EQ(band.dark.alpha(), 0);
}

TEST(DesignColors, everyTokenHasADistinctName) {
    QStringList names;
    // Casting every index from 0 relies on the enum's values being contiguous and on
    // kColorTokenCount matching their number.
    for (int index = 0; index < kColorTokenCount; ++index)
        names.append(colorTokenName(static_cast<ColorToken>(index)));
    // The two ends anchor the enum's order, so a token added before the first or after the last
    // needs an update here.
    EXPECT_EQ(names.first(), u"primaryText"_s);
    EXPECT_EQ(names.last(), u"playbackBandFill"_s);
    names.removeDuplicates();
    EXPECT_EQ(names.size(), kColorTokenCount);
    // A single unnamed token would survive the duplicate check, so the empty name is ruled out
    // separately.
    EXPECT_FALSE(names.contains(QString()));
}

TEST(DesignColors, displayP3ConvertsIntoSrgbAndClampsOutOfGamutChannels) {
    // White and black are the same in both colour spaces, and alpha passes through the conversion
    // unchanged.
    expectRgba(displayP3(1, 1, 1), 255, 255, 255, 1);
    expectRgba(displayP3(0, 0, 0, 0.5), 0, 0, 0, 0.5);
    // Pure P3 red and green lie outside sRGB: the other channels clamp to 0.
    expectRgba(displayP3(1, 0, 0), 255, 0, 0, 1);
    expectRgba(displayP3(0, 1, 0), 0, 255, 0, 1);
    // Reference values of the conversion through XYZ.
    expectRgba(displayP3(0.0758, 0.5408, 0.565), 0, 140.5, 145.8, 1);
    // Red exceeds the sRGB range here and clamps to 255, while in the row before it falls below
    // zero and clamps to 0. The in-range channels keep their converted values.
    expectRgba(displayP3(0.9893, 0.4995, 0.6244), 255, 118.1, 158.9, 1);
}

TEST(DesignColors, opacityMultipliesTheColoursOwnAlpha) {
    // 0.5 of an alpha of 0.5 leaves 0.25; replacing the alpha instead of multiplying would give
    // 0.5.
    const QColor half = withOpacity(srgb255(10, 20, 30, 0.5), 0.5);
    expectRgba(half, 10, 20, 30, 0.25);
    // An opacity above 1 is held at full alpha rather than overflowing the channel.
    EXPECT_EQ(withOpacity(QColor(Qt::white), 2.0).alphaF(), 1.0f);
}

TEST(SpeakerPalette, indexWrapsAndShufflesThroughTheOrder) {
    struct Case {
        int number;
        bool shuffled;
        int expected;
    };
    // The number first wraps into ten entries, negatives included: 23 becomes 3 and -1 becomes 9.
    // When shuffled, the wrapped number is a position in the shuffled order: 10 wraps to position
    // 0, which holds 9, and -11 wraps to position 9, which holds 5.
    const Case cases[] = {
        {-1, false, 9}, {10, true, 9}, {3, true, 0}, {0, false, 0}, {23, false, 3}, {-11, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.number << (c.shuffled ? " shuffled" : ""));
        EXPECT_EQ(speakerPaletteIndex(c.number, c.shuffled), c.expected);
    }
}

// Keys cycle through eight entries instead of ten, because 0 and 4 are left out. Changing the
// order would recolour existing keys.
TEST(SpeakerPalette, keysNeverReachTheReservedEntries) {
    const int expected[] = {9, 6, 2, 3, 7, 8, 1, 5};
    for (int key = 0; key < 8; ++key) {
        EXPECT_EQ(speakerPaletteIndexForKey(key), expected[key]) << key;
        EXPECT_EQ(speakerColorForKey(key), speakerPaletteColor(expected[key]));
    }
    // The cycle has length eight in both directions: 8 and -8 land where 0 does, and -1 lands
    // where 7 does.
    EXPECT_EQ(speakerPaletteIndexForKey(8), 9);
    EXPECT_EQ(speakerPaletteIndexForKey(-1), 5);
    EXPECT_EQ(speakerPaletteIndexForKey(-8), 9);
    // Five full cycles on each side of zero show that wrapping never lets a reserved entry
    // through.
    for (int key = -40; key < 40; ++key) {
        const int index = speakerPaletteIndexForKey(key);
        EXPECT_NE(index, 0);
        EXPECT_NE(index, 4);
    }
}

TEST(SpeakerPalette, entriesAreTheirDisplayP3ColoursPerAppearance) {
    // These are the same reference values as in the displayP3 conversion test, now reached through
    // the palette.
    expectRgba(speakerPaletteColor(0).light, 0, 140.5, 145.8, 1);
    expectRgba(speakerPaletteColor(1).dark, 255, 118.1, 158.9, 1);
    // The colour lookup wraps as well, so 12 gives entry 2 instead of reading past the end.
    EXPECT_EQ(speakerPaletteColor(12), speakerPaletteColor(2));
}

TEST(SpeakerPalette, findsTheLocalSpeakerAmongTurns) {
    const std::vector<SpeakerTurn> none;
    EXPECT_FALSE(containsLocalSpeaker(none));
    // An ordinary id and one sharing the "__mq_" prefix must both be refused; only the full id
    // "__mq_me" counts. An empty list has no local speaker either.
    std::vector<SpeakerTurn> turns{{QUuid::createUuid(), u"S1"_s, 0, 1}, {QUuid::createUuid(), u"__mq_others"_s, 1, 2}};
    EXPECT_FALSE(containsLocalSpeaker(turns));
    turns.push_back({QUuid::createUuid(), u"__mq_me"_s, 2, 3});
    EXPECT_TRUE(containsLocalSpeaker(turns));
}

TEST(DesignShadows, disabledControlKeepsItsGeometryWithAClearColour) {
    for (const bool dark : {false, true}) {
        const ShadowSpec enabled = shadowControl(dark, true);
        const ShadowSpec disabled = shadowControl(dark, false);
        // Equal radius and offset mean that enabling or disabling a control changes nothing but
        // the shadow's colour.
        EXPECT_EQ(disabled.radius, enabled.radius);
        EXPECT_EQ(disabled.offsetY, enabled.offsetY);
        EXPECT_EQ(disabled.color.alpha(), 0);
        EXPECT_GT(enabled.color.alpha(), 0);
    }
    EXPECT_EQ(shadowControl(false, true), (ShadowSpec{withOpacity(srgb255(20, 20, 19), 0.12), 3, 0, 2}));
    EXPECT_EQ(shadowControl(true, true), (ShadowSpec{withOpacity(QColor(0, 0, 0), 0.35), 4, 0, 3}));
    EXPECT_EQ(shadowRecordButton(false, true).radius, 10);
    // The record button keeps its offset when disabled too.
    EXPECT_EQ(shadowRecordButton(false, false).offsetY, 3);
    EXPECT_NEAR(floatingShadows(true)[1].color.alphaF(), 0.32, 0.004);
    EXPECT_NEAR(floatingShadows(false)[0].color.alphaF(), 0.08, 0.004);
}
