/*
 * Supplies the design kit's colours as pairs of a light and a dark value. The table of tokens is
 * built on first use from a few base colours and opacities, then stays unchanged, and colorToken
 * and colorTokenName index it by the enumerator's value. The order of the table must therefore
 * follow that of ColorToken. primaryButtonColors is a second such lazily built set, which reads
 * two of its light values from the table.
 */
#include "ui/design/DesignColors.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Undoes the sRGB transfer curve, because primaries can only be mixed by a matrix in linear light.
// The curve is a straight line near black and a power above it; the two pieces meet at 0.04045,
// which decodes to about 0.0031.
double decodeSrgb(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double encodeSrgb(double linear) {
    // A P3 colour outside the sRGB gamut comes in below 0 or above 1. The clamp must precede the
    // curve so that the result is a valid channel.
    const double clamped = std::clamp(linear, 0.0, 1.0);
    return clamped <= 0.0031308 ? clamped * 12.92 : 1.055 * std::pow(clamped, 1.0 / 2.4) - 0.055;
}

// Display P3 and sRGB share the transfer curve and the D65 white; only the
// primaries differ. Linear P3 to linear sRGB.
constexpr double kP3ToSrgb[3][3] = {
    {1.2249401762805598, -0.22494017628055996, 0.0},
    {-0.04205695470968816, 1.0420569547096882, 0.0},
    {-0.019637554590334432, -0.07863604555063188, 1.0982736001409663},
};

// Name and colour share one entry, so both lookups use the same index and cannot get out of step.
struct NamedToken {
    QString name;
    AdaptiveColor color;
};

// Both strings must be colour names Qt can parse; a mistyped one gives an invalid QColor, not a
// compile error. The form "#rrggbb" carries no alpha and is opaque.
AdaptiveColor hex(const char* light, const char* dark) {
    return {QColor::fromString(QLatin1StringView(light)), QColor::fromString(QLatin1StringView(dark))};
}

// Each entry's position is its identity: a token inserted in the enum needs its entry at the same
// place here, or later tokens get their neighbour's colour. Too many entries fail to compile, but
// too few leave the last ones with an empty name and an invalid colour.
std::array<NamedToken, kColorTokenCount> buildTokens() {
    using namespace DesignBaseColors;
    // The asset colours of the application's look; their values are ours to
    // choose within the roles the tokens play (see docs/design/design-kit.md).
    const AdaptiveColor primaryText = hex("#141413", "#f4f3ef");
    // Tertiary and quaternary text, the subtle border, the hover fill and the divider are this
    // colour at lower opacity, so changing it moves them too.
    const AdaptiveColor secondaryText = hex("#6b6a65", "#a6a59f");
    const AdaptiveColor accent = hex("#1f8a5b", "#5fd49b");
    const AdaptiveColor appBackground = hex("#faf9f6", "#1a1a19");
    const AdaptiveColor sidebarBackground = hex("#f2f1ec", "#1f1f1e");
    // cardBackgroundSoft is derived from this at half opacity, as sidebarSelectedSoft is from
    // sidebarSelected.
    const AdaptiveColor cardBackground = hex("#ffffff", "#262624");
    const AdaptiveColor messageBackground = hex("#ffffff", "#222220");
    const AdaptiveColor sidebarSelected = hex("#e8e6e0", "#353430");
    const AdaptiveColor messageText = hex("#1e1e1c", "#e9e8e3");
    const AdaptiveColor errorRed = hex("#d0382f", "#ff6a5f");

    const QColor white(255, 255, 255);
    return {{
        {u"primaryText"_s, primaryText},
        {u"secondaryText"_s, secondaryText},
        {u"accent"_s, accent},
        {u"appBackground"_s, appBackground},
        {u"sidebarBackground"_s, sidebarBackground},
        {u"cardBackground"_s, cardBackground},
        {u"cardBackgroundSoft"_s, withOpacity(cardBackground, 0.5)},
        {u"messageBackground"_s, messageBackground},
        {u"sidebarSelected"_s, sidebarSelected},
        {u"sidebarSelectedSoft"_s, withOpacity(sidebarSelected, 0.5)},
        {u"messageText"_s, messageText},
        {u"errorRed"_s, errorRed},
        {u"tertiaryText"_s, withOpacity(secondaryText, 0.65)},
        {u"quaternaryText"_s, withOpacity(secondaryText, 0.4)},
        {u"subtleBorder"_s, withOpacity(secondaryText, 0.16)},
        {u"hoverFill"_s, withOpacity(secondaryText, 0.08)},
        {u"divider"_s, withOpacity(secondaryText, 0.08)},
        {u"warningOrange"_s, withOpacity(systemOrange(), 0.85)},
        {u"recordingRed"_s, fixedColor(displayP3(0.98, 0.24, 0.24))},
        {u"successGreen"_s, fixedColor(srgb255(117, 251, 157))},
        {u"hudText"_s, fixedColor(srgb255(244, 243, 239))},
        {u"hudSecondaryText"_s, fixedColor(srgb255(244, 243, 239, 0.6))},
        {u"hudBackground"_s, adaptiveColor(srgb255(26, 26, 25), ink())},
        {u"inverseText"_s, adaptiveColor(paper(), ink())},
        {u"chipFill"_s, adaptiveColor(withOpacity(ink(), 0.05), withOpacity(paper(), 0.07))},
        {u"controlFill"_s, adaptiveColor(withOpacity(ink(), 0.06), withOpacity(paper(), 0.08))},
        {u"controlFillHover"_s, adaptiveColor(withOpacity(ink(), 0.10), withOpacity(paper(), 0.12))},
        {u"waveformPlayed"_s, adaptiveColor(withOpacity(ink(), 0.85), withOpacity(paper(), 0.85))},
        {u"waveformUnplayed"_s,
         adaptiveColor(withOpacity(systemGray().light, 0.3), withOpacity(systemGray().dark, 0.4))},
        {u"glassBorder"_s,
         adaptiveColor(QColor::fromRgbF(0.2f, 0.17f, 0.13f, 0.07f), withOpacity(white, 0.06))},
        {u"playbackBandFill"_s, adaptiveColor(srgb255(150, 237, 131), QColor(Qt::transparent))},
    }};
}

const std::array<NamedToken, kColorTokenCount>& tokens() {
    // Initialised once, on the first call, and thread-safe by the language's rule for local
    // statics. It lives until the program ends, so the references colorToken gives out stay valid.
    static const std::array<NamedToken, kColorTokenCount> table = buildTokens();
    return table;
}

} // namespace

AdaptiveColor adaptiveColor(const QColor& light, const QColor& dark) {
    return {light, dark};
}

// For colours that must look the same in both appearances, such as the recording red.
AdaptiveColor fixedColor(const QColor& color) {
    return {color, color};
}

QColor withOpacity(QColor color, double opacity) {
    // Scales the alpha already there instead of replacing it: 0.6 at an opacity of 0.5 becomes
    // 0.3. Repeated calls therefore fade a colour further.
    color.setAlphaF(static_cast<float>(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return color;
}

AdaptiveColor withOpacity(const AdaptiveColor& color, double opacity) {
    // Each side is scaled from its own alpha, so a pair with differing opacities keeps their
    // ratio.
    return {withOpacity(color.light, opacity), withOpacity(color.dark, opacity)};
}

QColor srgb255(int red, int green, int blue, double opacity) {
    QColor color(red, green, blue);
    // Sets the alpha outright, unlike withOpacity, and does not clamp it, so the opacity must lie
    // in 0 to 1. The channels must be 0 to 255, or the QColor is invalid.
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QColor displayP3(double red, double green, double blue, double opacity) {
    // The order is decode, matrix, encode. For (0.98, 0.24, 0.24) the linear values are about
    // 0.955, 0.047 and 0.047; the matrix gives 1.159, 0.009 and 0.029; red is clamped, and the
    // encoded result is about (1, 0.09, 0.19). Each matrix row sums to 1, so greys stay grey.
    const double linear[3] = {decodeSrgb(red), decodeSrgb(green), decodeSrgb(blue)};
    double out[3];
    for (int row = 0; row < 3; ++row)
        out[row] = encodeSrgb(kP3ToSrgb[row][0] * linear[0] + kP3ToSrgb[row][1] * linear[1] +
                              kP3ToSrgb[row][2] * linear[2]);
    // Opacity is not light and goes through neither the curve nor the matrix.
    return QColor::fromRgbF(static_cast<float>(out[0]), static_cast<float>(out[1]), static_cast<float>(out[2]),
                            static_cast<float>(opacity));
}

const AdaptiveColor& colorToken(ColorToken token) {
    // operator[] does not check its index, so the token must be a real one, below
    // kColorTokenCount.
    return tokens()[static_cast<std::size_t>(token)].color;
}

QString colorTokenName(ColorToken token) {
    return tokens()[static_cast<std::size_t>(token)].name;
}

namespace DesignBaseColors {

// Equals the light primaryText, as paper() equals the light appBackground, but the values are
// written separately: changing one does not change the other.
QColor ink() {
    return srgb255(20, 20, 19);
}

QColor paper() {
    return srgb255(250, 249, 246);
}

// The desktop frameworks' orange and grey (the values of the system colours
// the look was drawn with), chosen once here.
AdaptiveColor systemOrange() {
    return adaptiveColor(srgb255(255, 149, 0), srgb255(255, 159, 10));
}

// The same grey on both sides; waveformUnplayed still fades the two differently, 0.3 for light and
// 0.4 for dark.
AdaptiveColor systemGray() {
    return fixedColor(srgb255(142, 142, 147));
}

} // namespace DesignBaseColors

const PrimaryButtonColors& primaryButtonColors() {
    // Calling colorToken here builds the token table first if need be; buildTokens must not call
    // back into this function or colorToken, or initialisation would re-enter itself. Only the two
    // light values follow their tokens, while the dark ones are fixed here.
    static const PrimaryButtonColors colors{
        adaptiveColor(srgb255(46, 46, 43), QColor(255, 255, 255)),
        adaptiveColor(colorToken(ColorToken::primaryText).light, srgb255(243, 244, 246)),
        adaptiveColor(colorToken(ColorToken::appBackground).light, srgb255(14, 14, 15)),
        adaptiveColor(withOpacity(QColor(255, 255, 255), 0.10), withOpacity(QColor(0, 0, 0), 0.08)),
    };
    return colors;
}
