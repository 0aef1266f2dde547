pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design

// The card toolbar's ellipsis button: opens the card's shared entries in a
// menu below itself, on a click, Space or Return. The help text is its
// tooltip and what the screen reader says; a chosen entry reports its id.
Item {
    id: root
    property string help
    property var entries: []
    // Whether Tab stops here: the list lets Tab reach only its current card.
    property bool takesTab: true
    readonly property bool menuOpen: menu.visible
    signal entryTriggered(string id)
    // Just before the menu opens: the place to hand it its entries.
    signal aboutToOpen()

    implicitWidth: 28
    implicitHeight: 28

    HoverHandler {
        id: hover
    }
    ToolTip.visible: hover.hovered && !menu.visible && root.help.length > 0
    ToolTip.text: root.help
    ToolTip.delay: 500

    PressButton {
        id: button
        objectName: "moreActionsPressButton"
        anchors.fill: parent
        pressedScale: 0.9
        // Tab reaches it; a click leaves the keyboard where it was (on the
        // list), as the card's other buttons do.
        focusPolicy: root.takesTab ? Qt.TabFocus : Qt.NoFocus
        Accessible.role: Accessible.ButtonMenu
        Accessible.name: root.help
        onClicked: {
            root.aboutToOpen()
            menu.openBelow(button)
        }
        contentItem: Item {
            MurmurSymbol {
                objectName: "moreActionsSymbol"
                anchors.centerIn: parent
                name: "ellipsis"
                size: 13
                font.weight: Font.Medium
                color: Design.colors.secondaryText
            }
        }
    }

    NoteCardMenu {
        id: menu
        objectName: "moreActionsMenu"
        entries: root.entries
        onEntryTriggered: id => root.entryTriggered(id)
    }
}
