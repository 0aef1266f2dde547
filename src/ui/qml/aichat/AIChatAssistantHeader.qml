pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// "AI" under a small sparkle, above each of the assistant's bubbles.
Row {
    id: root
    property string label
    spacing: 4
    MurmurSymbol {
        anchors.verticalCenter: parent.verticalCenter
        name: "sparkles"
        size: 10
        color: Design.colors.primaryText
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        font.pixelSize: 11
        font.weight: Font.Medium
        color: Design.colors.secondaryText
        Accessible.ignored: true
    }
}
