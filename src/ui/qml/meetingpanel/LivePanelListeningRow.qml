pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// Under the last row of a live list until the meeting has stopped: a small
// breathing dot and what the meeting is doing (listening, or processing the
// remaining audio). Its text starts 70 points in, where the rows' texts do
// (56 + 6 + 8).
Row {
    id: root
    objectName: "livePanelListeningRow"

    property string text

    leftPadding: 56
    topPadding: 8
    bottomPadding: 12
    spacing: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: root.text

    BreathingDot {
        size: 6
        anchors.verticalCenter: parent.verticalCenter
    }
    Text {
        objectName: "livePanelListeningText"
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        textFormat: Text.PlainText
        font: LivePanelStyle.captionFont
        color: LivePanelStyle.secondaryText(Design.colors)
        Accessible.ignored: true
    }
}
