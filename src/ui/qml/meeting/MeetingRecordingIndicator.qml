pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The floating recording indicator: a close button that stops, the app and
// product names, the elapsed time behind a breathing dot, the marker and
// Stop buttons, and the capture's warning below them. The window is a
// floating panel the program places and sizes to `content`; dragging its
// background moves it.
Window {
    id: root
    required property MeetingRecordingIndicatorViewModel viewModel
    readonly property bool showsNotice: root.viewModel.hasWarning
    // A long warning widens the indicator up to this, then wraps.
    readonly property real noticeMaximumWidth: 440

    objectName: "meetingRecordingIndicatorWindow"
    title: root.viewModel.productName
    color: "transparent"
    visible: false

    Item {
        id: content
        objectName: "meetingRecordingIndicatorContent"
        width: root.width
        height: root.height
        implicitWidth: Math.max(row.implicitWidth,
                                root.showsNotice ? Math.min(notice.implicitWidth, root.noticeMaximumWidth) : 0) + 28
        implicitHeight: row.implicitHeight + (root.showsNotice ? 10 + notice.height : 0) + 24

        FloatingSurface {
            anchors.fill: parent
            tone: FloatingSurface.Paper
            radius: root.showsNotice ? 16 : -1
        }

        DragHandler {
            target: null
            onActiveChanged: if (active) root.startSystemMove()
        }

        Row {
            id: row
            x: 14
            y: 12
            spacing: 10

            SecondaryButton {
                objectName: "meetingIndicatorClose"
                anchors.verticalCenter: parent.verticalCenter
                size: PrimaryButton.Compact
                text: "\u2715"
                activeFocusOnTab: true
                Accessible.name: root.viewModel.closeLabel
                ToolTip.visible: hovered
                ToolTip.text: root.viewModel.closeLabel
                onClicked: root.viewModel.stop()
            }
            Text {
                objectName: "meetingIndicatorApp"
                anchors.verticalCenter: parent.verticalCenter
                text: root.viewModel.appName
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Design.colors.primaryText
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.viewModel.productName
                font.pixelSize: 12
                font.weight: Font.Medium
                color: Design.colors.primaryText
            }
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 3
                height: 3
                radius: 1.5
                color: Design.colors.withOpacity(Design.colors.secondaryText, 0.4)
            }
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Rectangle {
                    id: breathingDot
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    radius: 4
                    color: "#E5484D"
                    Accessible.ignored: true
                    SequentialAnimation on opacity {
                        running: !Design.reduceMotion
                        loops: Animation.Infinite
                        NumberAnimation { from: 1; to: 0.35; duration: 900; easing.type: Easing.InOutQuad }
                        NumberAnimation { from: 0.35; to: 1; duration: 900; easing.type: Easing.InOutQuad }
                    }
                }
                Text {
                    objectName: "meetingIndicatorDuration"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.viewModel.durationText
                    font.family: "monospace"
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: Design.colors.primaryText
                }
            }
            SecondaryButton {
                objectName: "meetingIndicatorMarker"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.viewModel.canAddMarker
                size: PrimaryButton.Compact
                text: root.viewModel.addMarkerLabel
                activeFocusOnTab: true
                Accessible.name: root.viewModel.addMarkerLabel
                Accessible.description: root.viewModel.addMarkerHelp
                ToolTip.visible: hovered
                ToolTip.text: root.viewModel.addMarkerHelp
                onClicked: root.viewModel.addMarker()
            }
            PrimaryButton {
                objectName: "meetingIndicatorStop"
                anchors.verticalCenter: parent.verticalCenter
                size: PrimaryButton.Compact
                text: "\u25A0 " + root.viewModel.stopLabel
                activeFocusOnTab: true
                Accessible.name: root.viewModel.stopLabel
                onClicked: root.viewModel.stop()
            }
        }

        Shortcut {
            sequence: "Ctrl+Shift+M"
            enabled: root.viewModel.canAddMarker
            onActivated: root.viewModel.addMarker()
        }

        MurmurNotice {
            id: notice
            objectName: "meetingIndicatorWarning"
            visible: root.showsNotice
            x: 14
            y: row.y + row.height + 10
            width: Math.max(row.implicitWidth, Math.min(notice.implicitWidth, root.noticeMaximumWidth))
            kind: MurmurNotice.Warning
            title: root.viewModel.warningText
            fill: Design.colors.withOpacity(Design.colors.cardBackground, 0.5)
            hasDismissAction: root.viewModel.canDismiss
            dismissLabel: root.viewModel.dismissLabel
            Accessible.name: root.viewModel.warningText
            onDismissed: root.viewModel.dismiss()
        }
    }
}
