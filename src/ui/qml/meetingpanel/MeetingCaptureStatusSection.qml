pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// Stand-in: the level rows and the phase's status line.
Item {
    id: root
    property QtObject captureManager: null
    property bool isSilent: false
    property real transcriptLag: 0
    property int phase: 0
    objectName: "meetingCaptureStatusSection"
    implicitHeight: column.implicitHeight + 16
    Column {
        id: column
        x: 14
        y: 8
        width: root.width - 28
        spacing: 4
        Text {
            text: root.phase === 0 ? (root.isSilent ? "Microphone / System audio: silent" : "Microphone / System audio")
                                   : (root.phase === 1 ? "Processing audio..." : "Recording stopped")
            textFormat: Text.PlainText
            font: LivePanelStyle.captionFont
            color: LivePanelStyle.secondaryText(Design.colors)
        }
    }
}
