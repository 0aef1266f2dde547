pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// Stand-in: the live transcript's rows.
Item {
    id: root
    property QtObject transcript: null
    property int phase: 0
    objectName: "meetingLiveTranscriptList"
    implicitHeight: 120
    Text {
        anchors.centerIn: parent
        text: "Live transcript"
        textFormat: Text.PlainText
        font: LivePanelStyle.bodyFont
        color: LivePanelStyle.secondaryText(Design.colors)
    }
}
