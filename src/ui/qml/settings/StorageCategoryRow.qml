pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// One storage category: its symbol, title, size and folder button. Its whole
// rectangle takes the context menu: the folder, and the move of all the
// category's notes to the Recycle Bin, which asks first. While it is shown
// in a window the size model counts it on screen.
Item {
    id: root
    required property StorageCategoryRowViewModel viewModel
    required property StorageCategoriesViewModel texts
    readonly property bool onScreen: root.visible && root.Window.window !== null

    objectName: "storageCategoryRow"
    implicitWidth: line.implicitWidth + 40
    implicitHeight: line.implicitHeight + 24
    onOnScreenChanged: root.viewModel.setOnScreen(root.onScreen)
    Component.onCompleted: root.viewModel.setOnScreen(root.onScreen)
    Component.onDestruction: {
        if (root.viewModel)
            root.viewModel.setOnScreen(false)
    }

    function openMenu(x: real, y: real, byKeyboard: bool) {
        // Whether Delete All is offered is decided now, not when the row was made.
        root.viewModel.menuOpening()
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
            name: root.viewModel.iconName
        }
        Text {
            objectName: "storageCategoryTitle"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: root.viewModel.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 14
            color: Design.colors.primaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        StorageSizeText {
            text: root.viewModel.sizeText
        }
        StorageFolderButton {
            id: folderButton
            Layout.alignment: Qt.AlignVCenter
            help: root.texts.openFolderText
            Accessible.description: root.viewModel.title
            onClicked: root.viewModel.openCategoryFolder()
            onMenuRequested: root.openMenu(0, root.height, true)
        }
    }

    StorageRowMenu {
        id: menu
        objectName: "storageCategoryMenu"
        entryWidth: Math.max(reveal.implicitWidth, deleteAll.implicitWidth)
        SidebarMenuEntry {
            id: reveal
            objectName: "storageRevealFolderItem"
            text: root.texts.showFolderText
            symbol: "folder"
            onTriggered: root.viewModel.openCategoryFolder()
        }
        Basic.MenuSeparator {
            topPadding: 4
            bottomPadding: 4
            contentItem: Rectangle {
                implicitWidth: 160
                implicitHeight: 1
                color: Design.colors.divider
            }
        }
        SidebarMenuEntry {
            id: deleteAll
            objectName: "storageDeleteAllItem"
            text: root.texts.deleteAllText
            symbol: "trash"
            destructive: true
            enabled: root.viewModel.canDeleteAll
            onTriggered: root.viewModel.confirmDeleteAll()
        }
    }
}
