pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The capsule beside the record button while an ordinary recording runs:
// pause or resume, and the elapsed active recording time. While a pause or
// resume waits for the recorder the button shows a spinner and is disabled.
Item {
    id: root
    required property RecordingControlsViewModel viewModel
    // Around the capsule on every edge.
    property real outerPadding: 8

    objectName: "recordingPauseControl"
    implicitWidth: capsule.width + 2 * root.outerPadding
    implicitHeight: capsule.height + 2 * root.outerPadding

    AdaptiveFloatingGlassSurface {
        id: capsule
        objectName: "recordingPauseCapsule"
        x: root.outerPadding
        y: root.outerPadding
        width: row.implicitWidth + 2 * 14
        height: 40
        legacyFill: Design.colors.cardBackground
        legacyBorder: Design.colors.withOpacity(Design.colors.secondaryText, 0.12)
    }

    Row {
        id: row
        anchors.centerIn: capsule
        spacing: 9

        PressButton {
            id: pauseButton
            objectName: "recordingPauseButton"
            anchors.verticalCenter: parent.verticalCenter
            padding: 0
            pressedScale: 1
            focusRingRadius: pauseButton.width / 2
            enabled: root.viewModel.pauseButtonEnabled
            Accessible.role: Accessible.Button
            Accessible.name: root.viewModel.pauseActionTitle
            onClicked: root.viewModel.togglePause()

            // On the button, which stays hoverable while it waits.
            ToolTip.visible: pauseButton.hovered && root.viewModel.pauseActionTitle.length > 0
            ToolTip.text: root.viewModel.pauseActionTitle
            ToolTip.delay: 500

            contentItem: Item {
                implicitWidth: 18
                implicitHeight: 18

                BusyIndicator {
                    objectName: "recordingPauseSpinner"
                    anchors.fill: parent
                    padding: 0
                    visible: root.viewModel.isPauseTransitionInProgress
                    running: visible
                    Accessible.ignored: true
                }
                MurmurSymbol {
                    objectName: "recordingPauseSymbol"
                    anchors.centerIn: parent
                    visible: !root.viewModel.isPauseTransitionInProgress
                    name: root.viewModel.pauseSymbolName
                    size: 13
                    color: Design.colors.primaryText
                }
            }
        }

        Text {
            objectName: "recordingElapsedText"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(40, implicitWidth)
            text: root.viewModel.elapsedText
            font.pixelSize: 13
            font.weight: Font.Medium
            font.family: "monospace"
            color: Design.colors.primaryText
            horizontalAlignment: Text.AlignLeft
            Accessible.role: Accessible.StaticText
            Accessible.name: root.viewModel.elapsedAccessibilityText
        }
    }
}
