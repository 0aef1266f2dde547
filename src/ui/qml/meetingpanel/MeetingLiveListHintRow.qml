pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// A live list's placeholder before anything was transcribed: the breathing
// dot and a line saying the list is waiting for speech.
Item {
    id: root
    objectName: "meetingLiveListHintRow"

    property string text

    readonly property real horizontalInset: 16
    readonly property real verticalInset: 14
    readonly property real spacing: 8

    implicitHeight: Math.max(dot.height, label.height) + 2 * root.verticalInset
    Accessible.role: Accessible.StaticText
    Accessible.name: root.text

    BreathingDot {
        id: dot
        x: root.horizontalInset
        size: 7
        anchors.verticalCenter: parent.verticalCenter
    }
    Text {
        id: label
        objectName: "meetingLiveListHintText"
        x: dot.x + dot.width + root.spacing
        width: Math.max(0, root.width - x - root.horizontalInset)
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: LivePanelStyle.bodyFont
        color: LivePanelStyle.secondaryText(Design.colors)
        Accessible.ignored: true
    }
}
