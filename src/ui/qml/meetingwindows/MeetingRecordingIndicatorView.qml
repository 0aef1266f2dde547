pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The floating recording indicator: a close button that stops, the
// application's icon and name, the elapsed time behind a breathing dot, the
// marker and Stop buttons, and the capture's warning wrapped below them. The
// outline is a capsule, or a rounded rectangle while a warning shows. The
// window is a floating panel the program places and sizes to `content`;
// dragging its background moves it, clicking it gives it the keyboard.
Window {
    id: root
    required property MeetingRecordingIndicatorPresentation viewModel
    readonly property bool showsNotice: root.viewModel.hasWarning

    objectName: "meetingRecordingIndicatorWindow"
    title: root.viewModel.productName
    color: "transparent"
    visible: false

    Item {
        id: content
        objectName: "meetingRecordingIndicatorContent"
        width: root.width
        height: root.height
        implicitWidth: stack.implicitWidth + 28
        implicitHeight: stack.implicitHeight + 24

        FloatingSurface {
            objectName: "meetingIndicatorSurface"
            anchors.fill: parent
            tone: FloatingSurface.Paper
            radius: root.showsNotice ? 16 : -1
        }

        // The background moves the window and, clicked, takes the keyboard
        // focus, which the window does not take when it appears.
        DragHandler {
            target: null
            onActiveChanged: if (active) root.startSystemMove()
        }
        TapHandler {
            onTapped: root.requestActivate()
        }

        FirstChildWidthStack {
            id: stack
            x: 14
            y: 12
            width: stack.implicitWidth
            height: stack.implicitHeight
            spacing: 10
            // A long warning widens the indicator up to this, then wraps.
            maxOtherWidth: 440

            Row {
                id: row
                objectName: "meetingIndicatorRow"
                spacing: 10

                FloatingCircleButton {
                    objectName: "meetingIndicatorClose"
                    anchors.verticalCenter: parent.verticalCenter
                    systemImage: "xmark"
                    diameter: 20
                    foreground: Design.colors.secondaryText
                    help: root.viewModel.closeLabel
                    accessibleLabel: root.viewModel.closeLabel
                    onTriggered: root.viewModel.stop()
                }
                AppIconView {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 28
                    height: 28
                }
                Text {
                    objectName: "meetingIndicatorProduct"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.viewModel.productName
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: Design.colors.primaryText
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 3
                    height: 3
                    radius: 1.5
                    antialiasing: true
                    color: Design.colors.withOpacity(Design.colors.secondaryText, 0.4)
                    Accessible.ignored: true
                }
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    BreathingDot {
                        objectName: "meetingIndicatorDot"
                        anchors.verticalCenter: parent.verticalCenter
                        size: 8
                    }
                    Text {
                        objectName: "meetingIndicatorDuration"
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.viewModel.durationText
                        textFormat: Text.PlainText
                        font.family: "monospace"
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        color: Design.colors.primaryText
                    }
                }
                FloatingCircleButton {
                    objectName: "meetingIndicatorMarker"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.viewModel.canAddMarker
                    systemImage: "bookmark.fill"
                    diameter: 24
                    foreground: Design.colors.primaryText
                    help: root.viewModel.addMarkerHelp
                    accessibleLabel: root.viewModel.addMarkerLabel
                    onTriggered: root.viewModel.addMarker()
                }
                CapsuleActionButton {
                    id: stopButton
                    objectName: "meetingIndicatorStop"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.viewModel.stopLabel
                    onTriggered: root.viewModel.stop()
                    // The capsule's label with the stop glyph before it.
                    contentItem: Row {
                        spacing: 4
                        MurmurSymbol {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "stop.fill"
                            size: 8
                            color: Design.colors.appBackground
                        }
                        Text {
                            objectName: "capsuleActionButtonLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            text: stopButton.text
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            font.weight: Font.Medium
                            // The paper colour on the ink capsule, and ink
                            // on the light capsule of the dark look, so the
                            // label reads in both.
                            color: Design.colors.appBackground
                            maximumLineCount: 1
                        }
                    }
                }
            }

            MurmurNotice {
                id: notice
                objectName: "meetingIndicatorWarning"
                visible: root.showsNotice
                kind: MurmurNotice.Warning
                title: root.viewModel.warningTitle
                detail: root.viewModel.warningDetail
                fill: Design.colors.withOpacity(Design.colors.cardBackground, 0.5)
                emphasis: MurmurNotice.Title
                hasDismissAction: root.viewModel.canDismiss
                dismissLabel: root.viewModel.dismissLabel
                onDismissed: root.viewModel.dismiss()
            }
        }

        Shortcut {
            objectName: "meetingIndicatorMarkerShortcut"
            sequence: "Ctrl+Shift+M"
            enabled: root.viewModel.canAddMarker
            onActivated: root.viewModel.addMarker()
        }
    }
}
