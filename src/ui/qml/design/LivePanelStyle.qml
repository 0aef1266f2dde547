pragma Singleton
pragma ComponentBehavior: Bound
import QtQuick

// The live meeting panel's shared styles, which the main window's meeting
// start capsule draws with too. Constants only.
//
// A singleton cannot know which window it draws in, so the colours are
// functions of the palette of the caller's window:
// `color: LivePanelStyle.secondaryText(Design.colors)` follows that window's
// appearance as every kit colour does.
QtObject {
    id: style

    // The labels of the panel's capsule buttons: 12-point medium.
    readonly property font controlFont: Qt.font({ pixelSize: 12, weight: Font.Medium })
    // The capsule chrome of a labelled button: the label inset this far at
    // both sides, the capsule this high whatever the label's font.
    readonly property real capsuleHorizontalInset: 14
    readonly property real capsuleHeight: 28

    // The system font throughout. Qt 6.4 cannot ask a font for tabular
    // figures; the desktop's sans fonts (DejaVu Sans, Noto Sans) draw their
    // digits at one width already, so the digit fonts are the plain ones
    // under names of their own.
    readonly property font titleFont: Qt.font({ pixelSize: 13, weight: Font.DemiBold })
    readonly property font bodyFont: Qt.font({ pixelSize: 13, weight: Font.Normal })
    readonly property font durationFont: Qt.font({ pixelSize: 12, weight: Font.Medium })
    readonly property font captionFont: Qt.font({ pixelSize: 11, weight: Font.Normal })
    readonly property font captionStrongFont: Qt.font({ pixelSize: 11, weight: Font.DemiBold })
    readonly property font captionDigitsFont: Qt.font({ pixelSize: 11, weight: Font.Normal })

    // The section rule and the level meters' track: the secondary text at
    // 16 %, as two constants, so that one can change without the other.
    readonly property real hairlineOpacity: 0.16
    readonly property real trackOpacity: 0.16
    // The rule between the panel's sections is this high.
    readonly property real hairlineThickness: 1

    function background(colors: DesignPalette): color {
        return colors.appBackground
    }
    function primaryText(colors: DesignPalette): color {
        return colors.primaryText
    }
    function secondaryText(colors: DesignPalette): color {
        return colors.secondaryText
    }
    // "bgTF", the kit's accent.
    function accent(colors: DesignPalette): color {
        return colors.accent
    }
    // Display P3 0.98, 0.24, 0.24, the same in both appearances.
    function recordingRed(colors: DesignPalette): color {
        return colors.recordingRed
    }
    // The system orange at 85 %.
    function warning(colors: DesignPalette): color {
        return colors.warningOrange
    }
    function hairline(colors: DesignPalette): color {
        return colors.withOpacity(colors.secondaryText, style.hairlineOpacity)
    }
    function track(colors: DesignPalette): color {
        return colors.withOpacity(colors.secondaryText, style.trackOpacity)
    }
    // Ink at 5 % in light, paper at 7 % in dark.
    function chipFill(colors: DesignPalette): color {
        return colors.chipFill
    }
}
