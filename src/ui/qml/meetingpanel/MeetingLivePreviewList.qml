pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// Stand-in: the live preview's rows and open tail.
Item {
    id: root
    property QtObject feed: null
    property QtObject tail: null
    property int phase: 0
    objectName: "meetingLivePreviewList"
    implicitHeight: 120
    Text {
        anchors.centerIn: parent
        text: "Live preview"
        textFormat: Text.PlainText
        font: LivePanelStyle.bodyFont
        color: LivePanelStyle.secondaryText(Design.colors)
    }
}
