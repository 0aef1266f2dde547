pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels as VM

// The add-marker button with its short confirmation, and the labelled stop
// button; only while the meeting records.
Item {
    id: root
    required property VM.MeetingTranscriptMiniView viewModel
    objectName: "meetingMarkerControls"
    implicitHeight: row.implicitHeight + 20

    // While the panel has the focus and the controls show.
    Shortcut {
        objectName: "meetingAddMarkerShortcut"
        sequence: "Ctrl+Shift+M"
        context: Qt.WindowShortcut
        enabled: root.visible && root.viewModel.isRecording
        onActivated: root.viewModel.addMarker()
    }

    RowLayout {
        id: row
        x: 14
        y: 10
        width: root.width - 28
        spacing: 10

        PressButton {
            id: addMarker
            objectName: "meetingAddMarkerButton"
            pressedScale: 0.96
            focusRingRadius: addMarker.height / 2
            leftPadding: LivePanelStyle.capsuleHorizontalInset
            rightPadding: LivePanelStyle.capsuleHorizontalInset
            topPadding: 0
            bottomPadding: 0
            implicitHeight: LivePanelStyle.capsuleHeight
            containmentMask: (addMarker.background as LivePanelCapsuleChrome)?.hitArea ?? null
            Accessible.role: Accessible.Button
            Accessible.name: root.viewModel.addMarkerText
            Accessible.description: root.viewModel.addMarkerHelp
            ToolTip.visible: addMarker.hovered
            ToolTip.delay: 500
            ToolTip.text: root.viewModel.addMarkerHelp
            onClicked: root.viewModel.addMarker()

            // In 0.15 s (ease out) as the confirmation comes, out in 0.2 s
            // (ease in).
            property real confirmation: root.viewModel.markerFeedbackVisible ? 1 : 0
            Behavior on confirmation {
                enabled: !Design.reduceMotion
                NumberAnimation {
                    duration: root.viewModel.markerFeedbackVisible ? 150 : 200
                    easing.type: root.viewModel.markerFeedbackVisible ? Easing.OutQuad : Easing.InQuad
                }
            }

            contentItem: Row {
                spacing: 6
                MurmurSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: root.viewModel.markerFeedbackVisible ? "checkmark" : "bookmark"
                    size: 11
                    font.weight: Font.DemiBold
                    // The accent over the text colour by the confirmation's
                    // amount, so an appearance change recolours at once.
                    color: Qt.tint(LivePanelStyle.primaryText(Design.colors),
                                   Qt.alpha(LivePanelStyle.accent(Design.colors), addMarker.confirmation))
                }
                Text {
                    objectName: "meetingAddMarkerLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.viewModel.addMarkerText
                    textFormat: Text.PlainText
                    font: LivePanelStyle.controlFont
                    color: LivePanelStyle.primaryText(Design.colors)
                    maximumLineCount: 1
                    Accessible.ignored: true
                }
            }
            background: LivePanelCapsuleChrome {}
        }

        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 4
        }

        StopRecordingButton {
            onTriggered: root.viewModel.stop()
        }
    }
}
