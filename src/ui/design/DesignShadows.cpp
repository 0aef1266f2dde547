/*
 * Builds the drop shadows from the appearance and the control's state, listing colour, blur
 * radius, horizontal and vertical offset in that order.
 */
#include "ui/design/DesignShadows.h"

#include "ui/design/DesignColors.h"

namespace {
QColor black(double opacity) {
    return withOpacity(QColor(0, 0, 0), opacity);
}
} // namespace

ShadowSpec shadowRaised(bool dark) {
    return {black(dark ? 0.18 : 0.08), 12, 0, 5};
}

ShadowSpec shadowControl(bool dark, bool enabled) {
    // Disabled is tested first, so it wins in both appearances. The light shadow is tinted with
    // the ink tone instead of black.
    const QColor color = !enabled ? QColor(Qt::transparent)
                         : dark   ? black(0.35)
                                  : withOpacity(DesignBaseColors::ink(), 0.12);
    return {color, dark ? 4.0 : 3.0, 0, dark ? 3.0 : 2.0};
}

ShadowSpec shadowRecordButton(bool dark, bool hovered) {
    return {black(dark ? 0.35 : 0.10), hovered ? 10.0 : 7.0, 0, hovered ? 4.0 : 3.0};
}

std::array<ShadowSpec, 2> playerSurfaceShadows() {
    // The outermost braces are the std::array, the next its inner array.
    return {{{black(0.06), 3, 0, 2}, {black(0.18), 20, 0, 12}}};
}

std::array<ShadowSpec, 2> floatingShadows(bool dark) {
    return {{{black(dark ? 0.16 : 0.08), 4, 0, 2}, {black(dark ? 0.32 : 0.16), 18, 0, 10}}};
}
