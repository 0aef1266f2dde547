pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// A key cap with the hold-to-record key's name ("Right Control"), as wide as
// the name needs; drawn disabled while no key monitor watches the key.
Item {
    id: root
    property string label
    objectName: "fnKeyHint"
    implicitWidth: Math.max(32, capLabel.implicitWidth + 16)
    implicitHeight: 24
    opacity: root.enabled ? 1 : 0.4

    MurmurShadowControl {
        shadowSource: cap
        sourceCornerRadius: cap.radius
    }
    Rectangle {
        id: cap
        anchors.fill: parent
        radius: 6
        antialiasing: true
        color: Design.colors.cardBackground
        border.width: 0.5
        border.color: Design.colors.subtleBorder
    }
    Text {
        id: capLabel
        anchors.centerIn: parent
        text: root.label
        color: Design.colors.primaryText
        font.pixelSize: 12
        font.weight: Font.DemiBold
        Accessible.ignored: true
    }
}
