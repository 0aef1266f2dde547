pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The card of a model folder an earlier release left behind: the name
// struck through, a label saying so, its size and a trash button that
// removes it at once. Its menu reveals the folder. No hover, no click on
// the card itself.
Rectangle {
    id: root
    required property DeprecatedModelCardViewModel viewModel

    objectName: "deprecatedModelCard"
    implicitWidth: 480
    implicitHeight: Math.max(names.implicitHeight, remove.implicitHeight) + 20
    radius: 12
    color: Design.colors.withOpacity(Design.colors.cardBackground, 0.5)
    border.width: 1
    border.color: Design.colors.subtleBorder
    Accessible.role: Accessible.Grouping
    Accessible.name: root.viewModel.displayName

    function openMenu(x: real, y: real, byKeyboard: bool) {
        menu.openFor(root, x, y, byKeyboard, remove)
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => root.openMenu(eventPoint.position.x, eventPoint.position.y, false)
    }

    Column {
        id: names
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: size.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Text {
            objectName: "deprecatedModelName"
            width: names.width
            text: root.viewModel.displayName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 13
            font.weight: Font.Medium
            font.strikeout: true
            color: Design.colors.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "deprecatedModelLabel"
            width: names.width
            text: root.viewModel.deprecatedLabel
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: Design.colors.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Text {
        id: size
        objectName: "deprecatedModelSize"
        anchors.right: remove.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: root.viewModel.approximateSize
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: Design.colors.secondaryText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    ParagraphIconButton {
        id: remove
        objectName: "deprecatedModelDeleteButton"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        symbol: "trash"
        symbolSize: 13
        symbolColor: Design.colors.secondaryText
        help: root.viewModel.deleteHelp
        focusRingRadius: 6
        Accessible.name: ModelCardSlotTexts.accessibilityLabel(root.viewModel.deleteHelp, root.viewModel.displayName)
        onClicked: root.viewModel.deleteModel()
        Keys.onPressed: event => {
            if (event.key !== Qt.Key_Menu)
                return
            root.openMenu(0, root.height, true)
            event.accepted = true
        }
    }

    StorageRowMenu {
        id: menu
        objectName: "deprecatedModelMenu"
        entryWidth: reveal.implicitWidth
        SidebarMenuEntry {
            id: reveal
            objectName: "deprecatedModelShowInFinderItem"
            text: root.viewModel.showInFinderText
            symbol: "folder"
            onTriggered: root.viewModel.showInFinder()
        }
    }
}
