/*
 * Builds the light and dark palettes and computes the colours that need more than a token lookup.
 * The constructor resolves every token once into m_colors, while button and speaker colours are
 * resolved against m_dark at each call.
 */
#include "ui/qml/design/DesignPalette.h"

#include "ui/design/DesignMetrics.h"
#include "ui/design/SpeakerPalette.h"

#include <algorithm>

#include <QCoreApplication>

DesignPalette::DesignPalette(bool dark) : m_dark(dark) {
    // Token values must run from 0 without gaps, since color() uses the same cast as its index.
    for (int index = 0; index < kColorTokenCount; ++index)
        m_colors[static_cast<std::size_t>(index)] = colorToken(static_cast<ColorToken>(index)).resolved(dark);
}

DesignPalette* DesignPalette::forAppearance(bool dark) {
    // Parented to the application so QML never takes ownership of them.
    static DesignPalette* const light = [] {
        // The first call makes both palettes, so it needs a living application object and must run
        // on that object's thread for setParent to work.
        auto* palette = new DesignPalette(false);
        palette->setParent(QCoreApplication::instance());
        return palette;
    }();
    static DesignPalette* const darkPalette = [] {
        auto* palette = new DesignPalette(true);
        palette->setParent(QCoreApplication::instance());
        return palette;
    }();
    return dark ? darkPalette : light;
}

QColor DesignPalette::primaryButtonFillTop() const {
    return primaryButtonColors().fillTop.resolved(m_dark);
}

QColor DesignPalette::primaryButtonFillBottom() const {
    return primaryButtonColors().fillBottom.resolved(m_dark);
}

QColor DesignPalette::primaryButtonLabel() const {
    return primaryButtonColors().label.resolved(m_dark);
}

QColor DesignPalette::primaryButtonBorder() const {
    return primaryButtonColors().innerBorder.resolved(m_dark);
}

QColor DesignPalette::speakerPaletteColor(int index) const {
    // Without the leading :: this would call the member itself and recurse without end.
    return ::speakerPaletteColor(index).resolved(m_dark);
}

QColor DesignPalette::speakerViewColor(int index) const {
    if (index >= 0)
        return speakerPaletteColor(index);
    return index == -2 ? accent() : secondaryText();
}

QColor DesignPalette::speakerColorForKey(int key) const {
    return ::speakerColorForKey(key).resolved(m_dark);
}

QColor DesignPalette::withOpacity(const QColor& color, double opacity) const {
    return ::withOpacity(color, opacity);
}

QColor DesignPalette::noticeIconColor(int kind) const {
    // QML passes a plain int, so -1 becomes kind 0 and anything above info becomes info.
    const auto clamped = static_cast<NoticeKind>(std::clamp(kind, 0, static_cast<int>(NoticeKind::info)));
    return color(::noticeIconColor(clamped));
}

QColor DesignPalette::mix(const QColor& from, const QColor& to, double fraction) const {
    // Clamping keeps an overshooting animation between the two colours. With t = 0.25, a channel
    // going from 0.2 to 0.6 gives 0.3.
    const float t = static_cast<float>(std::clamp(fraction, 0.0, 1.0));
    const auto channel = [t](float a, float b) { return a + (b - a) * t; };
    return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                            channel(from.blueF(), to.blueF()), channel(from.alphaF(), to.alphaF()));
}
