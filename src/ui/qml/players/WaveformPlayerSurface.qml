pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// The player strip's rounded surface with its two soft shadows, placed
// behind the strip's content: a material, then the card colour at 55 % over
// it. There is no system material that blurs what lies beneath, and the
// transcript scrolls under the strip: text seen sharp through the strip
// would cross its controls, so the material is the page's own colour,
// opaque.
Item {
    id: root
    readonly property real cornerRadius: 31

    MurmurDropShadow {
        objectName: "waveformPlayerShadowOuter"
        shadowSource: surface
        sourceCornerRadius: root.cornerRadius
        token: Design.colors.playerShadowOuter
    }
    MurmurDropShadow {
        objectName: "waveformPlayerShadowInner"
        shadowSource: surface
        sourceCornerRadius: root.cornerRadius
        token: Design.colors.playerShadowInner
    }
    Rectangle {
        objectName: "waveformPlayerMaterial"
        anchors.fill: parent
        radius: root.cornerRadius
        color: Design.colors.appBackground
    }
    AdaptiveFloatingGlassSurface {
        id: surface
        objectName: "waveformPlayerSurface"
        anchors.fill: parent
        radius: root.cornerRadius
        legacyFill: Design.colors.withOpacity(Design.colors.cardBackground, 0.55)
        legacyBorder: "transparent"
    }
}
