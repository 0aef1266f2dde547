pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// The label of the Recycle Bin's quiet buttons: a small symbol before the
// title, in the font and colour the button gives.
Row {
    id: root
    property string title
    // The symbol's name as the views spell it ("trash").
    property string systemImage
    property real fontSize: 13
    property color color: Design.colors.primaryText
    spacing: 5

    MurmurSymbol {
        anchors.verticalCenter: parent.verticalCenter
        name: root.systemImage
        size: 11
        font.weight: Font.Medium
        color: root.color
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: root.title
        font.pixelSize: root.fontSize
        font.weight: Font.Medium
        color: root.color
        maximumLineCount: 1
        Accessible.ignored: true
    }
}
