import QtQuick
import Murmurscribe.Design
import Murmurscribe.Ui

// The capture status section three times, as a person would meet it in the
// panel, with rules between: system audio refused (the warning notice with
// its link), both sides heard with the transcript far behind, and the
// finishing line; the two stop buttons below.
Rectangle {
    id: root
    property QtObject refusedCapture: null
    property QtObject heardCapture: null
    width: 400
    height: content.height
    color: LivePanelStyle.background(Design.colors)

    Column {
        id: content
        width: root.width

        MeetingCaptureStatusSection {
            objectName: "refusedSection"
            width: root.width
            captureManager: root.refusedCapture
        }
        LivePanelHairline {
            width: root.width
        }
        MeetingCaptureStatusSection {
            objectName: "laggingSection"
            width: root.width
            captureManager: root.heardCapture
            transcriptLag: 95
        }
        LivePanelHairline {
            width: root.width
        }
        MeetingCaptureStatusSection {
            objectName: "finishingSection"
            width: root.width
            captureManager: root.heardCapture
            phase: 1
        }
        LivePanelHairline {
            width: root.width
        }
        Item {
            width: root.width
            height: 28 + 2 * 12
            Row {
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                spacing: 16
                LivePanelHeaderStopButton {
                    objectName: "headerStop"
                    anchors.verticalCenter: parent.verticalCenter
                }
                StopRecordingButton {
                    objectName: "labelledStop"
                }
            }
        }
    }
}
