pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// Stand-in: the labelled stop button of the marker controls.
PressButton {
    id: root
    signal triggered()
    objectName: "stopRecordingButton"
    leftPadding: LivePanelStyle.capsuleHorizontalInset - 4
    rightPadding: LivePanelStyle.capsuleHorizontalInset
    topPadding: 0
    bottomPadding: 0
    implicitHeight: LivePanelStyle.capsuleHeight
    focusRingRadius: height / 2
    Accessible.role: Accessible.Button
    readonly property string label: "Stop Recording"
    Accessible.name: root.label
    onClicked: root.triggered()
    contentItem: Row {
        spacing: 7
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 13
            height: 13
            radius: 6.5
            color: LivePanelStyle.recordingRed(Design.colors)
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            textFormat: Text.PlainText
            font: LivePanelStyle.controlFont
            color: LivePanelStyle.primaryText(Design.colors)
            Accessible.ignored: true
        }
    }
    background: LivePanelCapsuleChrome {}
}
