pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The one-time hint that meeting detection needs the Screen Recording
// permission: a screen-and-person symbol, the sentence, Open Settings and a
// close button on a paper capsule. The window is a floating panel the
// program places in the screen's top-right corner at the content's size;
// dragging its background moves it, clicking it gives it the keyboard.
Window {
    id: root
    required property ScreenRecordingPermissionHintViewModel viewModel

    objectName: "screenRecordingPermissionHintWindow"
    title: root.viewModel.message
    color: "transparent"
    visible: false

    Item {
        id: content
        objectName: "screenRecordingPermissionHintContent"
        width: root.width
        height: root.height
        implicitWidth: row.implicitWidth + 14 + 8
        implicitHeight: row.implicitHeight + 7 + 7

        FloatingSurface {
            anchors.fill: parent
            tone: FloatingSurface.Paper
            radius: -1
        }

        DragHandler {
            target: null
            onActiveChanged: if (active) root.startSystemMove()
        }
        TapHandler {
            onTapped: root.requestActivate()
        }

        Row {
            id: row
            x: 14
            y: 7
            spacing: 10

            MurmurSymbol {
                objectName: "permissionHintSymbol"
                anchors.verticalCenter: parent.verticalCenter
                name: "rectangle.inset.filled.and.person.filled"
                size: 13
                font.weight: Font.DemiBold
                color: Qt.rgba(1, 0.584, 0, 0.85)
                Accessible.ignored: true
            }
            Text {
                objectName: "permissionHintMessage"
                anchors.verticalCenter: parent.verticalCenter
                text: root.viewModel.message
                textFormat: Text.PlainText
                maximumLineCount: 1
                font.pixelSize: 12
                font.weight: Font.Medium
                color: Design.colors.primaryText
            }
            PrimaryButton {
                objectName: "permissionHintOpenSettings"
                anchors.verticalCenter: parent.verticalCenter
                size: PrimaryButton.Compact
                text: root.viewModel.openSettingsLabel
                Accessible.name: root.viewModel.openSettingsLabel
                onClicked: root.viewModel.openSettings()
            }
            FloatingCircleButton {
                objectName: "permissionHintClose"
                anchors.verticalCenter: parent.verticalCenter
                systemImage: "xmark"
                diameter: 18
                foreground: Design.colors.secondaryText
                accessibleLabel: root.viewModel.dismissLabel
                onTriggered: root.viewModel.dismiss()
            }
        }
    }
}
