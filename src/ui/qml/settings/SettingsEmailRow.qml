pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The support e-mail row: a click copies the address, the context menu also
// the device information or the diagnostics report. While a copy's
// confirmation shows it takes the address's place; it is visual only.
SettingsClickableRow {
    id: root
    required property SidebarFeedbackViewModel viewModel

    objectName: "settingsEmailRow"
    Accessible.name: root.viewModel.emailSupportText
    Accessible.description: root.viewModel.email
    onClicked: root.viewModel.copyEmail()

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (point) => menu.popup(root, point.position.x, point.position.y)
    }
    Keys.onMenuPressed: menu.popup(root, 0, root.height)

    Menu {
        id: menu
        objectName: "settingsEmailMenu"
        MenuItem {
            objectName: "copyEmailItem"
            text: root.viewModel.copyEmailText
            onTriggered: root.viewModel.copyEmail()
        }
        MenuItem {
            objectName: "copyDeviceInfoItem"
            text: root.viewModel.copyDeviceInfoText
            enabled: root.viewModel.diagnosticsAvailable
            onTriggered: root.viewModel.copyDeviceInfo()
        }
        MenuItem {
            objectName: "copyDiagnosticsItem"
            text: root.viewModel.copyDiagnosticsText
            enabled: root.viewModel.diagnosticsAvailable
            onTriggered: root.viewModel.copyDiagnostics()
        }
    }

    contentItem: RowLayout {
        spacing: 8
        SettingsRowIcon {
            name: "envelope"
        }
        Text {
            objectName: "settingsRowTitle"
            Layout.alignment: Qt.AlignVCenter
            text: root.viewModel.emailSupportText
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: Design.colors.primaryText
        }
        Item {
            Layout.fillWidth: true
        }
        SettingsEmailTrailing {
            Layout.alignment: Qt.AlignVCenter
            email: root.viewModel.email
            showCopied: root.viewModel.showCopied
            copiedLabel: root.viewModel.copiedLabel
        }
    }
}
