#pragma once

#include <QColor>

#include <array>

// One drop shadow: colour, blur radius and offset in points.
struct ShadowSpec {
    QColor color;
    double radius = 0;
    double offsetX = 0;
    double offsetY = 0;
    bool operator==(const ShadowSpec&) const = default;
};

// Raised cards and panels.
ShadowSpec shadowRaised(bool dark);
// Controls; a disabled control keeps the geometry with a clear colour, so it
// loses its shadow without a change of layout.
ShadowSpec shadowControl(bool dark, bool enabled);
ShadowSpec shadowRecordButton(bool dark, bool hovered);
// The two shadows of floating toasts and panels, inner one first.
std::array<ShadowSpec, 2> floatingShadows(bool dark);
// The two shadows of the audio player strip, inner one first; the same in
// both appearances.
std::array<ShadowSpec, 2> playerSurfaceShadows();
