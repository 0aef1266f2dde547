#pragma once

#include <QColor>
#include <QString>

// The colour tokens every window draws with. A token holds a light and a
// dark variant; which one draws is decided by the appearance of the window
// doing the drawing, never by a process-wide flag.

// A colour with a light and a dark variant.
struct AdaptiveColor {
    QColor light;
    QColor dark;

    const QColor& resolved(bool dark) const { return dark ? this->dark : this->light; }
    bool operator==(const AdaptiveColor&) const = default;
};

AdaptiveColor adaptiveColor(const QColor& light, const QColor& dark);
// The same colour in both appearances.
AdaptiveColor fixedColor(const QColor& color);

// The colour with its own alpha multiplied by the opacity (not blended with
// anything behind it).
QColor withOpacity(QColor color, double opacity);
AdaptiveColor withOpacity(const AdaptiveColor& color, double opacity);
// sRGB from 0...255 components.
QColor srgb255(int red, int green, int blue, double opacity = 1);
// A Display P3 colour converted to sRGB (the windows are drawn in sRGB);
// channels outside the sRGB gamut are clamped.
QColor displayP3(double red, double green, double blue, double opacity = 1);

// In table order; the names are the QML property names.
enum class ColorToken {
    primaryText,
    secondaryText,
    accent,
    appBackground,
    sidebarBackground,
    cardBackground,
    cardBackgroundSoft,
    messageBackground,
    sidebarSelected,
    sidebarSelectedSoft,
    messageText,
    errorRed,
    tertiaryText,
    quaternaryText,
    subtleBorder,
    hoverFill,
    divider,
    warningOrange,
    recordingRed,
    successGreen,
    hudText,
    hudSecondaryText,
    hudBackground,
    inverseText,
    chipFill,
    controlFill,
    controlFillHover,
    waveformPlayed,
    waveformUnplayed,
    glassBorder,
    playbackBandFill,
};
inline constexpr int kColorTokenCount = static_cast<int>(ColorToken::playbackBandFill) + 1;

// Built once on first use (thread-safe), immutable afterwards.
const AdaptiveColor& colorToken(ColorToken token);
QString colorTokenName(ColorToken token);

// The named colours of the application's look, which the other tokens build
// on; also the framework colours the tokens name.
namespace DesignBaseColors {
// 20, 20, 19 and 250, 249, 246: the two tones the computed tokens mix.
QColor ink();
QColor paper();
AdaptiveColor systemOrange();
AdaptiveColor systemGray();
} // namespace DesignBaseColors

// The primary button's own colours, which are not tokens: its gradient, label
// and inner border per appearance.
struct PrimaryButtonColors {
    AdaptiveColor fillTop;
    AdaptiveColor fillBottom;
    AdaptiveColor label;
    AdaptiveColor innerBorder;
};
const PrimaryButtonColors& primaryButtonColors();
