/*
 * Offers the design's colours and shadows to QML as constant properties of a palette object. Token
 * colours come from an array filled at construction, whereas shadows and primary button colours
 * are worked out when read. As no property has a change signal, a view follows a switch of
 * appearance by being handed the other palette object, which DesignAttached announces through its
 * own colors property. ShadowToken carries a shadow to QML by value, so a view holds its own copy.
 */
#pragma once

#include "ui/design/DesignColors.h"
#include "ui/design/DesignShadows.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <array>

// A shadow as the views read it.
class ShadowToken {
    // A gadget has no signals or identity, which suits a value that is replaced as a whole and
    // never edited in place.
    Q_GADGET
    QML_VALUE_TYPE(shadowToken)
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
    Q_PROPERTY(double radius MEMBER radius CONSTANT)
    Q_PROPERTY(double offsetX MEMBER offsetX CONSTANT)
    Q_PROPERTY(double offsetY MEMBER offsetY CONSTANT)
public:
    // The meta-type system needs a default constructor to create an empty value before one is
    // assigned.
    ShadowToken() = default;
    // All four fields are copied, so the token stays valid after the spec is gone, even when the
    // spec was a temporary. Being explicit, the conversion has to be written out, as the shadow
    // readers below do.
    explicit ShadowToken(const ShadowSpec& spec)
        : color(spec.color), radius(spec.radius), offsetX(spec.offsetX), offsetY(spec.offsetY) {}

    // A default-made token holds an invalid QColor until a real one is assigned.
    QColor color;
    double radius = 0;
    double offsetX = 0;
    double offsetY = 0;
};

// Every colour token resolved for one appearance. There are exactly two, one
// light and one dark, made once and never changed, so a view that reads a
// colour re-reads only when its window switches between them.
class DesignPalette final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the palette of a window's appearance")
    Q_PROPERTY(bool dark READ isDark CONSTANT)
    Q_PROPERTY(QColor primaryText READ primaryText CONSTANT)
    Q_PROPERTY(QColor secondaryText READ secondaryText CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor appBackground READ appBackground CONSTANT)
    Q_PROPERTY(QColor sidebarBackground READ sidebarBackground CONSTANT)
    Q_PROPERTY(QColor cardBackground READ cardBackground CONSTANT)
    Q_PROPERTY(QColor cardBackgroundSoft READ cardBackgroundSoft CONSTANT)
    Q_PROPERTY(QColor messageBackground READ messageBackground CONSTANT)
    Q_PROPERTY(QColor sidebarSelected READ sidebarSelected CONSTANT)
    Q_PROPERTY(QColor sidebarSelectedSoft READ sidebarSelectedSoft CONSTANT)
    Q_PROPERTY(QColor messageText READ messageText CONSTANT)
    Q_PROPERTY(QColor errorRed READ errorRed CONSTANT)
    Q_PROPERTY(QColor tertiaryText READ tertiaryText CONSTANT)
    Q_PROPERTY(QColor quaternaryText READ quaternaryText CONSTANT)
    Q_PROPERTY(QColor subtleBorder READ subtleBorder CONSTANT)
    Q_PROPERTY(QColor hoverFill READ hoverFill CONSTANT)
    Q_PROPERTY(QColor divider READ divider CONSTANT)
    Q_PROPERTY(QColor warningOrange READ warningOrange CONSTANT)
    Q_PROPERTY(QColor recordingRed READ recordingRed CONSTANT)
    Q_PROPERTY(QColor successGreen READ successGreen CONSTANT)
    Q_PROPERTY(QColor hudText READ hudText CONSTANT)
    Q_PROPERTY(QColor hudSecondaryText READ hudSecondaryText CONSTANT)
    Q_PROPERTY(QColor hudBackground READ hudBackground CONSTANT)
    Q_PROPERTY(QColor inverseText READ inverseText CONSTANT)
    Q_PROPERTY(QColor chipFill READ chipFill CONSTANT)
    Q_PROPERTY(QColor controlFill READ controlFill CONSTANT)
    Q_PROPERTY(QColor controlFillHover READ controlFillHover CONSTANT)
    Q_PROPERTY(QColor waveformPlayed READ waveformPlayed CONSTANT)
    Q_PROPERTY(QColor waveformUnplayed READ waveformUnplayed CONSTANT)
    Q_PROPERTY(QColor glassBorder READ glassBorder CONSTANT)
    Q_PROPERTY(QColor playbackBandFill READ playbackBandFill CONSTANT)
    Q_PROPERTY(QColor primaryButtonFillTop READ primaryButtonFillTop CONSTANT)
    Q_PROPERTY(QColor primaryButtonFillBottom READ primaryButtonFillBottom CONSTANT)
    Q_PROPERTY(QColor primaryButtonLabel READ primaryButtonLabel CONSTANT)
    Q_PROPERTY(QColor primaryButtonBorder READ primaryButtonBorder CONSTANT)
    Q_PROPERTY(ShadowToken shadowRaised READ shadowRaised CONSTANT)
    Q_PROPERTY(ShadowToken shadowControl READ shadowControl CONSTANT)
    Q_PROPERTY(ShadowToken shadowControlDisabled READ shadowControlDisabled CONSTANT)
    Q_PROPERTY(ShadowToken shadowRecordButton READ shadowRecordButton CONSTANT)
    Q_PROPERTY(ShadowToken shadowRecordButtonHovered READ shadowRecordButtonHovered CONSTANT)
    Q_PROPERTY(ShadowToken floatingShadowInner READ floatingShadowInner CONSTANT)
    Q_PROPERTY(ShadowToken floatingShadowOuter READ floatingShadowOuter CONSTANT)
    Q_PROPERTY(ShadowToken playerShadowInner READ playerShadowInner CONSTANT)
    Q_PROPERTY(ShadowToken playerShadowOuter READ playerShadowOuter CONSTANT)
public:
    // Each call with the same argument returns the same object, so comparing pointers is enough to
    // tell whether the palette changed. DesignAttached::setAppearance relies on this. The
    // application object owns the result, and callers must not delete it.
    static DesignPalette* forAppearance(bool dark);

    bool isDark() const { return m_dark; }
    // The index is not checked, so the token must lie below kColorTokenCount. In return a read is
    // a plain array access with no resolving.
    QColor color(ColorToken token) const { return m_colors[static_cast<std::size_t>(token)]; }
    // These readers give QML a named property for a token. A new colour needs its ColorToken, a
    // reader here and a Q_PROPERTY above; the constructor's loop then resolves it, provided
    // kColorTokenCount counts it.
    QColor primaryText() const { return color(ColorToken::primaryText); }
    // Also what speakerViewColor returns for negative indexes other than -2, so changing this
    // token recolours those speakers too.
    QColor secondaryText() const { return color(ColorToken::secondaryText); }
    // Also the colour of the local user in speakerViewColor.
    QColor accent() const { return color(ColorToken::accent); }
    QColor appBackground() const { return color(ColorToken::appBackground); }
    QColor sidebarBackground() const { return color(ColorToken::sidebarBackground); }
    QColor cardBackground() const { return color(ColorToken::cardBackground); }
    QColor cardBackgroundSoft() const { return color(ColorToken::cardBackgroundSoft); }
    QColor messageBackground() const { return color(ColorToken::messageBackground); }
    QColor sidebarSelected() const { return color(ColorToken::sidebarSelected); }
    QColor sidebarSelectedSoft() const { return color(ColorToken::sidebarSelectedSoft); }
    QColor messageText() const { return color(ColorToken::messageText); }
    QColor errorRed() const { return color(ColorToken::errorRed); }
    QColor tertiaryText() const { return color(ColorToken::tertiaryText); }
    QColor quaternaryText() const { return color(ColorToken::quaternaryText); }
    QColor subtleBorder() const { return color(ColorToken::subtleBorder); }
    QColor hoverFill() const { return color(ColorToken::hoverFill); }
    QColor divider() const { return color(ColorToken::divider); }
    QColor warningOrange() const { return color(ColorToken::warningOrange); }
    QColor recordingRed() const { return color(ColorToken::recordingRed); }
    QColor successGreen() const { return color(ColorToken::successGreen); }
    QColor hudText() const { return color(ColorToken::hudText); }
    QColor hudSecondaryText() const { return color(ColorToken::hudSecondaryText); }
    QColor hudBackground() const { return color(ColorToken::hudBackground); }
    QColor inverseText() const { return color(ColorToken::inverseText); }
    QColor chipFill() const { return color(ColorToken::chipFill); }
    QColor controlFill() const { return color(ColorToken::controlFill); }
    QColor controlFillHover() const { return color(ColorToken::controlFillHover); }
    QColor waveformPlayed() const { return color(ColorToken::waveformPlayed); }
    QColor waveformUnplayed() const { return color(ColorToken::waveformUnplayed); }
    QColor glassBorder() const { return color(ColorToken::glassBorder); }
    QColor playbackBandFill() const { return color(ColorToken::playbackBandFill); }
    // The four button colours come from primaryButtonColors() and not from ColorToken, so they are
    // missing from m_colors and cannot be reached through color().
    QColor primaryButtonFillTop() const;
    QColor primaryButtonFillBottom() const;
    QColor primaryButtonLabel() const;
    QColor primaryButtonBorder() const;
    // The :: is required: inside the class the plain name finds this member, which takes no
    // argument, and the call would not compile. The same holds for the control and record button
    // shadows.
    ShadowToken shadowRaised() const { return ShadowToken(::shadowRaised(m_dark)); }
    // The second argument is the enabled state: true here, false for the disabled variant below.
    ShadowToken shadowControl() const { return ShadowToken(::shadowControl(m_dark, true)); }
    ShadowToken shadowControlDisabled() const { return ShadowToken(::shadowControl(m_dark, false)); }
    // Here the second argument is the hover state, so false is the resting button and true the
    // hovered one.
    ShadowToken shadowRecordButton() const { return ShadowToken(::shadowRecordButton(m_dark, false)); }
    ShadowToken shadowRecordButtonHovered() const { return ShadowToken(::shadowRecordButton(m_dark, true)); }
    // Entry 0 is the inner shadow and entry 1 the outer one, here and for the player. Reordering
    // the source list would swap them without an error, and it must hold at least two entries.
    ShadowToken floatingShadowInner() const { return ShadowToken(floatingShadows(m_dark)[0]); }
    ShadowToken floatingShadowOuter() const { return ShadowToken(floatingShadows(m_dark)[1]); }
    // The player's shadows take no appearance, so both palettes return the same pair.
    ShadowToken playerShadowInner() const { return ShadowToken(playerSurfaceShadows()[0]); }
    ShadowToken playerShadowOuter() const { return ShadowToken(playerSurfaceShadows()[1]); }

    // Entry 0...9 of the speaker palette, and the colour a speaker key hashes to.
    Q_INVOKABLE QColor speakerPaletteColor(int index) const;
    // The colour is picked from the key alone and m_dark is applied afterwards, so a speaker's
    // choice of colour does not depend on the appearance.
    Q_INVOKABLE QColor speakerColorForKey(int key) const;
    // A speaker view's colour index: a palette entry, -2 for the accent (the
    // local user), any other negative for the secondary text colour.
    Q_INVOKABLE QColor speakerViewColor(int index) const;
    // The colour of a notice's icon, by MurmurNotice.Kind.
    Q_INVOKABLE QColor noticeIconColor(int kind) const;
    // The colour the given fraction of the way from one colour to another
    // (each channel and alpha), for hover fades that must not also animate a
    // change of appearance.
    Q_INVOKABLE QColor mix(const QColor& from, const QColor& to, double fraction) const;
    // A colour at an opacity (its own alpha multiplied).
    Q_INVOKABLE QColor withOpacity(const QColor& color, double opacity) const;

private:
    // Private so that forAppearance stays the way to get a palette. Further instances would break
    // the comparison by pointer.
    explicit DesignPalette(bool dark);

    // Must not change after construction: m_colors was resolved with it, and QML treats the
    // CONSTANT properties as fixed, so views would keep the old colours.
    bool m_dark;
    // Indexed by the numeric value of ColorToken and filled completely by the constructor, so no
    // entry is left unset.
    std::array<QColor, kColorTokenCount> m_colors;
};
