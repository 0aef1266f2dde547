import QtQuick
import Murmurscribe.Design

// The live panel's styles as this window's appearance resolves them.
Item {
    width: 80
    height: 40

    readonly property var fonts: ({
        titleFont: LivePanelStyle.titleFont,
        bodyFont: LivePanelStyle.bodyFont,
        controlFont: LivePanelStyle.controlFont,
        durationFont: LivePanelStyle.durationFont,
        captionFont: LivePanelStyle.captionFont,
        captionStrongFont: LivePanelStyle.captionStrongFont,
        captionDigitsFont: LivePanelStyle.captionDigitsFont
    })
    readonly property var colors: ({
        background: LivePanelStyle.background(Design.colors),
        primaryText: LivePanelStyle.primaryText(Design.colors),
        secondaryText: LivePanelStyle.secondaryText(Design.colors),
        accent: LivePanelStyle.accent(Design.colors),
        recordingRed: LivePanelStyle.recordingRed(Design.colors),
        warning: LivePanelStyle.warning(Design.colors),
        hairline: LivePanelStyle.hairline(Design.colors),
        track: LivePanelStyle.track(Design.colors),
        chipFill: LivePanelStyle.chipFill(Design.colors)
    })
}
