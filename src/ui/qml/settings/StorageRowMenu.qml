pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Murmurscribe.Design

// The context menu of a storage row, styled as the sidebar's menus: at the
// pointer, or from the keyboard below the row with its first entry taking
// the keys. Closed, the keyboard goes back to the control it came from.
Basic.Menu {
    id: root
    // The widest entry's own width; Qt 6.4's Menu does not widen to its
    // entries' labels.
    property real entryWidth: 0
    property Item returnFocus: null

    function openFor(row: Item, x: real, y: real, byKeyboard: bool, back: Item) {
        root.returnFocus = back
        root.popup(row, x, y)
        if (byKeyboard)
            root.currentIndex = 0
    }

    focus: true
    width: Math.max(200, root.entryWidth + root.leftPadding + root.rightPadding)
    topPadding: 4
    bottomPadding: 4
    leftPadding: 4
    rightPadding: 4
    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 20
        radius: 8
        antialiasing: true
        color: Design.colors.cardBackground
        border.width: 1
        border.color: Design.colors.subtleBorder
    }
    onClosed: {
        const back = root.returnFocus
        root.returnFocus = null
        if (!back || !back.visible || !back.Window.window)
            return
        const now = back.Window.activeFocusItem
        if (now === null || now === back.Window.window.contentItem)
            back.forceActiveFocus(Qt.PopupFocusReason)
    }
}
