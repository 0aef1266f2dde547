pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The context menu of a history category: for the meeting category first
// the manual meeting start, then the category's folder in the file manager,
// a divider and the delete of all its notes (which asks first). The
// keyboard moves over the entries, Return chooses, Escape closes; closed,
// the keyboard goes back to the row it was opened from.
Basic.Menu {
    id: root
    required property SidebarViewModel viewModel
    // The category the menu is open for (a MessageFilterOption).
    property int filter: -1
    property bool isMeeting: false
    property Item returnFocus: null
    objectName: "sidebarFilterMenu"

    // At a point of `row`; from the keyboard its first entry takes the keys.
    function openFor(row: Item, filter: int, isMeeting: bool, x: real, y: real, byKeyboard: bool) {
        root.filter = filter
        root.isMeeting = isMeeting
        root.returnFocus = row
        root.popup(row, x, y)
        if (byKeyboard)
            root.currentIndex = meetingStart.visible ? 0 : 1
    }

    focus: true
    // Qt 6.4's Menu does not widen to its entries' labels.
    width: Math.max(200, meetingStart.visible ? meetingStart.implicitWidth + root.leftPadding + root.rightPadding : 0,
                    reveal.implicitWidth + root.leftPadding + root.rightPadding,
                    deleteAll.implicitWidth + root.leftPadding + root.rightPadding)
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

    MeetingSidebarStartMenuItem {
        id: meetingStart
        // Only the meeting category's menu starts with it.
        model: root.isMeeting ? root.viewModel.meetingManualStart : null
    }
    SidebarMenuEntry {
        id: reveal
        objectName: "sidebarRevealFolderItem"
        text: root.viewModel.showInFolderText
        symbol: "folder"
        onTriggered: root.viewModel.revealFolder(root.filter)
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
        objectName: "sidebarDeleteAllItem"
        text: root.viewModel.deleteAllText
        symbol: "trash"
        destructive: true
        onTriggered: root.viewModel.confirmDeleteAll(root.filter)
    }
}
