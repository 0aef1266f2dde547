pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.Ui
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
        onTapped: eventPoint => menu.openAt(eventPoint.position.x, eventPoint.position.y, false)
    }
    Keys.onPressed: event => {
        const opens = event.key === Qt.Key_Menu
                      || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))
        if (!opens)
            return
        menu.openAt(0, root.height, true)
        event.accepted = true
    }

    SupportCopyMenu {
        id: menu
        viewModel: root.viewModel
        owner: root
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
