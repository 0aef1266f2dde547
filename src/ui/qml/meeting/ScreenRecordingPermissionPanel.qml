pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The waiting panel: 400 × 260, the explanation on top and the waiting row
// with Cancel Recording at the bottom. Escape cancels as the button does.
Window {
    id: root
    required property ScreenRecordingPermissionPanelViewModel viewModel
    readonly property int inset: 24

    objectName: "screenRecordingPermissionPanel"
    title: root.viewModel.windowTitle
    flags: Qt.Tool | Qt.WindowStaysOnTopHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    color: Design.colors.appBackground
    width: 400
    height: 260
    minimumWidth: 400
    maximumWidth: 400
    minimumHeight: 260
    maximumHeight: 260

    Shortcut {
        sequence: "Escape"
        onActivated: root.viewModel.cancel()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: root.inset
        spacing: 0

        MurmurSymbol {
            objectName: "permissionSymbol"
            Layout.alignment: Qt.AlignHCenter
            name: "rectangle.inset.filled.and.person.filled"
            size: 32
            color: Design.colors.primaryText
        }
        Item {
            implicitHeight: 12
        }
        Text {
            objectName: "permissionTitle"
            Layout.fillWidth: true
            text: root.viewModel.title
            color: Design.colors.primaryText
            font.pixelSize: 17
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: root.viewModel.title
        }
        Item {
            implicitHeight: 6
        }
        Text {
            objectName: "permissionExplanation"
            Layout.fillWidth: true
            text: root.viewModel.explanation
            color: Design.colors.secondaryText
            font.pixelSize: 13
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: root.viewModel.explanation
        }
        Item {
            Layout.fillHeight: true
            Layout.minimumHeight: 16
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            BusyIndicator {
                objectName: "permissionProgress"
                implicitWidth: 16
                implicitHeight: 16
                running: root.visible
                Accessible.name: root.viewModel.waitingLine
            }
            Text {
                objectName: "permissionWaitingLine"
                text: root.viewModel.waitingLine
                color: Design.colors.secondaryText
                font.pixelSize: 12
                maximumLineCount: 1
                elide: Text.ElideRight
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Accessible.ignored: true
            }
            SecondaryButton {
                objectName: "permissionCancelButton"
                Layout.leftMargin: 4
                text: root.viewModel.cancelButtonTitle
                size: PrimaryButton.Regular
                surface: SecondaryButton.Ground
                focus: true
                Accessible.name: root.viewModel.cancelButtonTitle
                onClicked: root.viewModel.cancel()
            }
        }
    }
}
