pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The round record button in the middle of the row of recording controls:
// it starts and stops a recording and shows whether the speech model is
// ready. Its tooltip and hover live on the wrapper, so a disabled button
// still explains itself.
Item {
    id: root
    required property RecordingControlsViewModel viewModel
    readonly property real buttonSize: 60
    readonly property real dotSize: 52
    readonly property bool isHovered: hover.hovered

    objectName: "recordingButton"
    implicitWidth: root.buttonSize
    implicitHeight: root.buttonSize

    HoverHandler {
        id: hover
    }
    ToolTip.visible: hover.hovered && root.viewModel.recordButtonHelpText.length > 0
    ToolTip.text: root.viewModel.recordButtonHelpText
    ToolTip.delay: 500

    // 0 idle to 1 recording; only the change of recording animates, not a
    // change of the window's appearance.
    property real recordingAmount: root.viewModel.isRecording ? 1 : 0
    Behavior on recordingAmount {
        NumberAnimation {
            duration: Tokens.hoverAnimation.duration
            easing: Tokens.hoverAnimation.easing
        }
    }

    // The label's scale on hover, around its centre.
    readonly property real hoverScale: root.isHovered ? 1.04 : 1
    property real animatedHoverScale: root.hoverScale
    Behavior on animatedHoverScale {
        NumberAnimation {
            duration: Tokens.springAnimation.duration
            easing: Tokens.springAnimation.easing
        }
    }

    // The surface sits outside the button's label (ids inside a button's
    // label would end its deferred creation), scaled and dimmed with it.
    MurmurShadowRecordButton {
        shadowSource: surface
        sourceCornerRadius: surface.cornerRadius
        isHovered: root.isHovered
        scale: surface.scale
    }
    AdaptiveFloatingGlassSurface {
        id: surface
        objectName: "recordingButtonSurface"
        anchors.fill: parent
        scale: button.labelScale * root.animatedHoverScale
        opacity: button.labelOpacity
        legacyFill: root.viewModel.recordButtonSurfaceFill(Design.dark)
        legacyBorder: root.viewModel.recordButtonSurfaceBorder(Design.dark)
    }

    PressButton {
        id: button
        objectName: "recordingPressButton"
        anchors.fill: parent
        padding: 0
        pressedScale: 0.94
        focusRingRadius: root.buttonSize / 2
        enabled: root.viewModel.recordButtonEnabled
        Accessible.role: Accessible.Button
        Accessible.name: root.viewModel.recordButtonAccessibilityLabel
        Accessible.description: root.viewModel.recordButtonHelpText
        onClicked: root.viewModel.toggleRecord()

        contentItem: Item {
            implicitWidth: root.buttonSize
            implicitHeight: root.buttonSize

            Item {
                objectName: "recordingButtonLabel"
                anchors.fill: parent
                scale: root.animatedHoverScale

                Rectangle {
                    objectName: "recordingButtonDot"
                    anchors.centerIn: parent
                    width: root.dotSize
                    height: root.dotSize
                    radius: root.dotSize / 2
                    antialiasing: true
                    color: Design.colors.mix(root.viewModel.recordDotColor(Design.dark), Design.colors.recordingRed,
                                             root.recordingAmount)
                    opacity: root.viewModel.idleDotOpacity
                             + (root.viewModel.recordingDotOpacity - root.viewModel.idleDotOpacity)
                               * root.recordingAmount
                }
                Rectangle {
                    objectName: "recordingButtonStopMark"
                    anchors.centerIn: parent
                    width: 17
                    height: 17
                    radius: 4
                    antialiasing: true
                    color: "white"
                    visible: root.viewModel.showsStopMark
                    opacity: root.recordingAmount
                }
            }
        }
    }
}
