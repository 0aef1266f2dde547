import QtQuick
import Murmurscribe.Design
import Murmurscribe.Ui

// The capture status section over the test's capture, under a first Tab
// stop, and the two stop buttons below it, counting their presses; a
// labelled button too narrow for its text last.
Rectangle {
    id: root
    property QtObject captureManager: null
    property QtObject grantRequester: null
    property bool isSilent: false
    property real transcriptLag: 0
    property int phase: 0
    property int headerStops: 0
    property int labelledStops: 0
    width: 400
    height: 380
    color: LivePanelStyle.background(Design.colors)

    Column {
        width: root.width
        spacing: 10

        Rectangle {
            objectName: "before"
            width: 20
            height: 10
            activeFocusOnTab: true
        }
        MeetingCaptureStatusSection {
            objectName: "section"
            width: root.width
            captureManager: root.captureManager
            grantRequester: root.grantRequester
            isSilent: root.isSilent
            transcriptLag: root.transcriptLag
            phase: root.phase
        }
        Row {
            x: 14
            spacing: 12
            LivePanelHeaderStopButton {
                objectName: "headerStop"
                anchors.verticalCenter: parent.verticalCenter
                onTriggered: root.headerStops += 1
            }
            StopRecordingButton {
                objectName: "labelledStop"
                onTriggered: root.labelledStops += 1
            }
        }
        StopRecordingButton {
            objectName: "narrowStop"
            x: 14
            width: 80
            text: "Stop the recording of this meeting now"
        }
    }
}
