#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class DesignPalette;
class QJSEngine;
class QQmlEngine;
struct AnimationSpec;

// An animation token as a view reads it: how long, along which curve.
class AnimationToken final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("one of the design tokens")
    Q_PROPERTY(int duration READ duration CONSTANT)
    Q_PROPERTY(QEasingCurve easing READ easing CONSTANT)
public:
    AnimationToken(const AnimationSpec& spec, QObject* parent);
    int duration() const { return m_duration; }
    QEasingCurve easing() const { return m_easing; }

private:
    int m_duration;
    QEasingCurve m_easing;
};

class ButtonMetricsToken {
    Q_GADGET
    QML_VALUE_TYPE(buttonMetrics)
    Q_PROPERTY(double fontSize MEMBER fontSize CONSTANT)
    Q_PROPERTY(double horizontalPadding MEMBER horizontalPadding CONSTANT)
    Q_PROPERTY(double height MEMBER height CONSTANT)
    Q_PROPERTY(double cornerRadius MEMBER cornerRadius CONSTANT)
public:
    double fontSize = 0;
    double horizontalPadding = 0;
    double height = 0;
    double cornerRadius = 0;
};

class ChipMetricsToken {
    Q_GADGET
    QML_VALUE_TYPE(chipMetrics)
    Q_PROPERTY(double textSize MEMBER textSize CONSTANT)
    Q_PROPERTY(double symbolSize MEMBER symbolSize CONSTANT)
    Q_PROPERTY(double horizontalPadding MEMBER horizontalPadding CONSTANT)
    Q_PROPERTY(double height MEMBER height CONSTANT)
public:
    double textSize = 0;
    double symbolSize = 0;
    double horizontalPadding = 0;
    double height = 0;
};

// The appearance-independent design tokens: animations, metric tables and
// symbols. Colours depend on the window and come from `Design.colors`.
// Sizes and kinds are passed as the enumerations the kit's components
// declare (PrimaryButton.Size, MurmurChip.Size, MurmurNotice.Kind), whose
// order is that of the tables.
class Tokens : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_MOC_INCLUDE("ui/qml/design/DesignPalette.h")
    Q_PROPERTY(AnimationToken* hoverAnimation READ hoverAnimation CONSTANT)
    Q_PROPERTY(AnimationToken* standardAnimation READ standardAnimation CONSTANT)
    Q_PROPERTY(AnimationToken* springAnimation READ springAnimation CONSTANT)
    Q_PROPERTY(AnimationToken* gentleSpringAnimation READ gentleSpringAnimation CONSTANT)
    Q_PROPERTY(AnimationToken* pressAnimation READ pressAnimation CONSTANT)
    // A dragged item settling where it was dropped.
    Q_PROPERTY(AnimationToken* dropSpringAnimation READ dropSpringAnimation CONSTANT)
    // The buttons' own press and release: ease-out, 0.12 s.
    Q_PROPERTY(AnimationToken* buttonPressAnimation READ buttonPressAnimation CONSTANT)
    Q_PROPERTY(AnimationToken* numericTextAnimation READ numericTextAnimation CONSTANT)
    Q_PROPERTY(double largePrimaryButtonMinimumWidth READ largePrimaryButtonMinimumWidth CONSTANT)
    Q_PROPERTY(QString symbolFontFamily READ symbolFontFamily CONSTANT)
    // The back-to-current pill's label, localised.
    Q_PROPERTY(QString backToCurrentText READ backToCurrentText CONSTANT)
public:
    explicit Tokens(QObject* parent = nullptr);

    AnimationToken* hoverAnimation() const { return m_hover; }
    AnimationToken* standardAnimation() const { return m_standard; }
    AnimationToken* springAnimation() const { return m_spring; }
    AnimationToken* gentleSpringAnimation() const { return m_gentleSpring; }
    AnimationToken* pressAnimation() const { return m_press; }
    AnimationToken* dropSpringAnimation() const { return m_dropSpring; }
    AnimationToken* buttonPressAnimation() const { return m_buttonPress; }
    AnimationToken* numericTextAnimation() const { return m_numericText; }
    double largePrimaryButtonMinimumWidth() const;
    QString symbolFontFamily() const;
    QString backToCurrentText() const;

    Q_INVOKABLE ButtonMetricsToken buttonMetrics(int size) const;
    Q_INVOKABLE ChipMetricsToken chipMetrics(int size) const;
    Q_INVOKABLE QString noticeSymbol(int kind) const;
    // The glyph that draws a symbol; empty for a name the kit does not know.
    Q_INVOKABLE QString symbol(const QString& name) const;
    // One appearance's colours whatever the window's, for controls that
    // always draw in one look (the video player's bar is always dark).
    Q_INVOKABLE DesignPalette* palette(bool dark) const;
    // The width a capped view is laid out at; a negative proposal means the
    // view is offered no width.
    Q_INVOKABLE double cappedWidth(double proposedWidth, double maxWidth, double idealWidth) const;

private:
    AnimationToken* m_hover;
    AnimationToken* m_standard;
    AnimationToken* m_spring;
    AnimationToken* m_gentleSpring;
    AnimationToken* m_press;
    AnimationToken* m_dropSpring;
    AnimationToken* m_buttonPress;
    AnimationToken* m_numericText;
};
