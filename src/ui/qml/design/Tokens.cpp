/*
 * Gives QML one object from which to read the kit's animations, metrics, symbols and labels, which
 * are defined in plain C++ elsewhere. The animations are turned into child objects once, in the
 * constructor; the other values are fetched on each call. Integers that stand for an enumerator
 * pass through clampedEnum() before a lookup.
 */
#include "ui/qml/design/Tokens.h"

#include "ui/qml/design/DesignPalette.h"

#include "core/LocalizedText.h"
#include "ui/design/AccessibilityTexts.h"
#include "ui/design/DesignMetrics.h"
#include "ui/design/DesignMotion.h"
#include "ui/design/SymbolMap.h"

#include <algorithm>

namespace {

// Brings any int from QML into the enumeration: -1 becomes 0, and a number past the end becomes
// `last`. Enumerators must run from 0 without gaps, and callers must name the final one: one added
// after it would be cut back to `last` until they do.
template <typename Enum>
Enum clampedEnum(int raw, Enum last) {
    return static_cast<Enum>(std::clamp(raw, 0, static_cast<int>(last)));
}

} // namespace

// Duration and curve are copied out here, so the spec may be a temporary.
AnimationToken::AnimationToken(const AnimationSpec& spec, QObject* parent)
    : QObject(parent), m_duration(spec.durationMilliseconds()), m_easing(spec.easingCurve()) {}

// The leading :: is needed: the member getters of the same names hide the free functions. The
// tokens are children of this object and die with it.
Tokens::Tokens(QObject* parent)
    : QObject(parent), m_hover(new AnimationToken(::hoverAnimation(), this)),
      m_standard(new AnimationToken(::standardAnimation(), this)),
      m_spring(new AnimationToken(::springAnimation(), this)),
      m_gentleSpring(new AnimationToken(::gentleSpringAnimation(), this)),
      m_press(new AnimationToken(::pressAnimation(), this)),
      m_dropSpring(new AnimationToken(::dropSpringAnimation(), this)),
      m_buttonPress(new AnimationToken({AnimationSpec::Curve::easeOut, 0.12, 0, 1, nullptr}, this)),
      m_numericText(new AnimationToken(::numericTextAnimation(), this)) {
    SymbolMap::ensureFontLoaded();
}

double Tokens::largePrimaryButtonMinimumWidth() const {
    return kLargePrimaryButtonMinimumWidth;
}

QString Tokens::symbolFontFamily() const {
    return SymbolMap::fontFamily();
}

// The property is CONSTANT, so a binding that has read the label is not told if the text later
// changes.
QString Tokens::backToCurrentText() const {
    return kBackToCurrentText.text();
}

ButtonMetricsToken Tokens::buttonMetrics(int size) const {
    const ButtonMetrics metrics = ::buttonMetrics(clampedEnum(size, ButtonSize::compact));
    // Filled by position: the order must match the token's field declarations. All four are
    // doubles, so a swap would still compile.
    return {metrics.fontSize, metrics.horizontalPadding, metrics.height, metrics.cornerRadius};
}

ChipMetricsToken Tokens::chipMetrics(int size) const {
    const ChipMetrics metrics = ::chipMetrics(clampedEnum(size, ChipSize::micro));
    return {metrics.textSize, metrics.symbolSize, metrics.horizontalPadding, metrics.height};
}

QString Tokens::noticeSymbol(int kind) const {
    return noticeDefaultSymbol(clampedEnum(kind, NoticeKind::info));
}

DesignPalette* Tokens::palette(bool dark) const {
    return DesignPalette::forAppearance(dark);
}

QString Tokens::symbol(const QString& name) const {
    return SymbolMap::glyph(name);
}

double Tokens::cappedWidth(double proposedWidth, double maxWidth, double idealWidth) const {
    // Any negative width becomes "no proposal": -1 is passed on as nullopt, while 0 stays a real
    // width of zero.
    return cappedLayoutWidth(proposedWidth < 0 ? std::nullopt : std::optional<double>(proposedWidth), maxWidth,
                             idealWidth);
}
