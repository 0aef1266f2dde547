pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The settings pages as they stand until the full settings exist: one item,
// "Recycle Bin", whose page shows in place of every settings page until its
// back button is pressed. The settings window and the main window's
// settings page both show it.
Item {
    id: root
    required property RecycleBinViewModel recycleBin
    property bool showRecycleBin: false

    Item {
        objectName: "settingsContent"
        anchors.fill: parent
        visible: !root.showRecycleBin

        PressButton {
            id: recycleBinItem
            objectName: "recycleBinSettingsItem"
            x: 24
            y: 24
            width: Math.min(320, parent.width - 48)
            height: 36
            text: root.recycleBin.navigationItemTitle
            Accessible.name: root.recycleBin.navigationItemTitle
            onClicked: root.showRecycleBin = true

            background: Rectangle {
                radius: 8
                antialiasing: true
                color: recycleBinItem.hovered ? Design.colors.hoverFill : "transparent"
            }
            contentItem: Row {
                leftPadding: 10
                spacing: 8
                MurmurSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "trash"
                    size: 14
                    color: Design.colors.primaryText
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.recycleBin.navigationItemTitle
                    font.pixelSize: 13
                    color: Design.colors.primaryText
                    Accessible.ignored: true
                }
            }
        }
    }

    RecycleBinPage {
        anchors.fill: parent
        visible: root.showRecycleBin
        viewModel: root.recycleBin
        onBack: root.showRecycleBin = false
    }
}
