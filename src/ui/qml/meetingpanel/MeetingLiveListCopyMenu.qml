pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Murmurscribe.Design

// A live list's context menu: its one item copies the list's text as plain
// text. Opened by a right click on the list, or from the keyboard by the
// Menu key or Shift+F10 while the list has the focus.
Basic.Menu {
    id: root
    objectName: "meetingLiveListCopyMenu"

    property string itemText
    signal copyChosen()

    // Opens at a point of `over`; from the keyboard with its item current,
    // so that Return or Space chooses it.
    function openAt(over: Item, x: real, y: real, byKeyboard: bool) {
        root.popup(over, x, y)
        if (byKeyboard)
            root.currentIndex = 0
    }

    // Qt 6.4's Menu does not widen to its entries' labels.
    width: Math.max(160, copyItem.implicitWidth + root.leftPadding + root.rightPadding)
    topPadding: 4
    bottomPadding: 4
    leftPadding: 4
    rightPadding: 4
    background: Rectangle {
        implicitWidth: 160
        implicitHeight: 20
        radius: 8
        antialiasing: true
        color: Design.colors.cardBackground
        border.width: 1
        border.color: Design.colors.subtleBorder
    }

    Basic.MenuItem {
        id: copyItem
        objectName: "meetingLiveListCopyItem"
        text: root.itemText
        leftPadding: 8
        rightPadding: 8
        implicitHeight: 26
        indicator: null
        arrow: null
        Accessible.role: Accessible.MenuItem
        Accessible.name: copyItem.text
        Keys.onReturnPressed: copyItem.triggered()
        Keys.onEnterPressed: copyItem.triggered()
        onTriggered: root.copyChosen()
        contentItem: Text {
            text: copyItem.text
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Design.colors.primaryText
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true
        }
        background: Rectangle {
            radius: 4
            color: copyItem.highlighted ? Design.colors.sidebarSelected : "transparent"
        }
    }
}
