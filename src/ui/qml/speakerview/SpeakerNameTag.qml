pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// A speaker's name beside a dot of the speaker's colour, on one line.
Row {
    id: root
    property string name
    property color color: Design.colors.secondaryText
    spacing: 5
    topPadding: 2
    bottomPadding: 2
    Accessible.role: Accessible.StaticText
    Accessible.name: root.name

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 7
        height: 7
        radius: 3.5
        color: root.color
        Accessible.ignored: true
    }
    Text {
        objectName: "speakerNameTagName"
        anchors.verticalCenter: parent.verticalCenter
        text: root.name
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: Design.colors.primaryText
        maximumLineCount: 1
        Accessible.ignored: true
    }
}
