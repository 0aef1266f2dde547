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
        Item {
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: Math.max(address.implicitWidth, confirmation.implicitWidth)
            implicitHeight: Math.max(address.implicitHeight, confirmation.implicitHeight)
            Text {
                id: address
                objectName: "settingsEmailAddress"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: !root.viewModel.showCopied
                text: root.viewModel.email
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Design.colors.secondaryText
            }
            Row {
                id: confirmation
                objectName: "settingsEmailConfirmation"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                visible: opacity > 0
                opacity: root.viewModel.showCopied ? 1 : 0
                scale: root.viewModel.showCopied ? 1 : 0.8
                Accessible.ignored: true
                Behavior on opacity {
                    enabled: !Design.reduceMotion
                    NumberAnimation {
                        duration: Tokens.springAnimation.duration
                        easing: Tokens.springAnimation.easing
                    }
                }
                Behavior on scale {
                    enabled: !Design.reduceMotion
                    NumberAnimation {
                        duration: Tokens.springAnimation.duration
                        easing: Tokens.springAnimation.easing
                    }
                }
                MurmurSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "checkmark.circle.fill"
                    size: 11
                    color: Design.colors.primaryText
                }
                Text {
                    objectName: "settingsEmailCopiedLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.viewModel.copiedLabel
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: Design.colors.primaryText
                }
            }
        }
    }
}
