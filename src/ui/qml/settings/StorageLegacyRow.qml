pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The recordings earlier versions left in the Documents folder: their
// total, measured anew each time the row is shown, and that folder in the
// file manager, from the button or the row's one-entry menu.
Item {
    id: root
    required property StorageLegacyRowViewModel viewModel
    required property StorageCategoriesViewModel texts
    readonly property bool onScreen: root.visible && root.Window.window !== null

    objectName: "storageLegacyRow"
    implicitWidth: line.implicitWidth + 40
    implicitHeight: line.implicitHeight + 24
    onOnScreenChanged: root.viewModel.setOnScreen(root.onScreen)
    Component.onCompleted: root.viewModel.setOnScreen(root.onScreen)

    function openMenu(x: real, y: real, byKeyboard: bool) {
        menu.openFor(root, x, y, byKeyboard, folderButton)
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => root.openMenu(eventPoint.position.x, eventPoint.position.y, false)
    }

    RowLayout {
        id: line
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: 8
        StorageRowIcon {
            name: "clock.arrow.circlepath"
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2
            Text {
                objectName: "storageLegacyTitle"
                Layout.fillWidth: true
                text: root.viewModel.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 14
                color: Design.colors.primaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "storageLegacyDescription"
                Layout.fillWidth: true
                text: root.viewModel.description
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: Design.colors.tertiaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        StorageSizeText {
            text: root.viewModel.sizeText
        }
        StorageFolderButton {
            id: folderButton
            Layout.alignment: Qt.AlignVCenter
            help: root.texts.openFolderText
            Accessible.description: root.viewModel.title
            onClicked: root.viewModel.openDocumentsFolder()
            onMenuRequested: root.openMenu(0, root.height, true)
        }
    }

    StorageRowMenu {
        id: menu
        objectName: "storageLegacyMenu"
        entryWidth: open.implicitWidth
        SidebarMenuEntry {
            id: open
            objectName: "storageOpenDocumentsItem"
            text: root.texts.openFolderText
            symbol: "folder"
            onTriggered: root.viewModel.openDocumentsFolder()
        }
    }
}
