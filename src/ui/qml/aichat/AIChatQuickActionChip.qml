pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// A quick action: a capsule with a symbol and a title that sends its
// ready-made question. Grey while no model is active; drawn as disabled
// while a reply streams.
PressButton {
    id: root
    property string title
    property string symbol
    property bool hasModel: true
    leftPadding: 10
    rightPadding: 10
    topPadding: 6
    bottomPadding: 6
    focusPolicy: Qt.TabFocus
    focusRingRadius: height / 2
    opacity: root.enabled ? 1 : 0.5
    Accessible.role: Accessible.Button
    Accessible.name: root.title
    readonly property color foreground: root.hasModel ? Design.colors.primaryText : Design.colors.secondaryText
    background: Rectangle {
        radius: height / 2
        antialiasing: true
        color: root.hasModel ? Design.colors.withOpacity(Design.colors.primaryText, 0.12)
                             : Design.colors.withOpacity(Design.colors.secondaryText, 0.1)
    }
    contentItem: Row {
        spacing: 4
        MurmurSymbol {
            anchors.verticalCenter: parent.verticalCenter
            name: root.symbol
            size: 10
            font.weight: Font.Medium
            color: root.foreground
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            font.pixelSize: 11
            font.weight: Font.Medium
            color: root.foreground
            Accessible.ignored: true
        }
    }
}
