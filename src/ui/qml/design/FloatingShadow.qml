pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// The two soft shadows of floating toasts and panels, stronger in the dark
// appearance. Place it just before the surface it shades, as its sibling.
Item {
    id: root
    required property Item shadowSource
    property real sourceCornerRadius: 0
    x: root.shadowSource.x
    y: root.shadowSource.y
    width: root.shadowSource.width
    height: root.shadowSource.height

    MurmurDropShadow {
        objectName: "floatingShadowOuter"
        anchors.fill: parent
        shadowSource: root.shadowSource
        sourceCornerRadius: root.sourceCornerRadius
        token: Design.colors.floatingShadowOuter
    }
    MurmurDropShadow {
        objectName: "floatingShadowInner"
        anchors.fill: parent
        shadowSource: root.shadowSource
        sourceCornerRadius: root.sourceCornerRadius
        token: Design.colors.floatingShadowInner
    }
}
