pragma ComponentBehavior: Bound
import QtQuick

// Brings the control that has keyboard focus into sight, with a margin,
// when Tab or a click reached it outside the visible part of a scrolling
// page. Put it anywhere in the page's window.
Item {
    id: root
    required property Flickable flickable
    // A focus taken for no reason of the user's (an item rebuilt as it
    // scrolls back into sight takes its focus back) leaves the view alone.
    property bool ignoresUnrequestedFocus: false
    property real margin: 12

    function reveal(): void {
        const view = root.flickable
        const focused = root.Window.activeFocusItem
        let within = false
        for (let item = focused; item; item = item.parent) {
            if (item === view.contentItem) {
                within = true
                break
            }
        }
        if (!within || !focused)
            return
        if (root.ignoresUnrequestedFocus && focused["focusReason"] === Qt.OtherFocusReason)
            return
        // The keyboard coming back to where it was, after a menu or another
        // window closed, is no move of the user's: the page stays where it is.
        const reason = focused["focusReason"]
        if (reason === Qt.PopupFocusReason || reason === Qt.ActiveWindowFocusReason)
            return
        const top = focused.mapToItem(view.contentItem, 0, 0).y
        const bottom = top + focused.height
        if (top - root.margin < view.contentY)
            view.contentY = Math.max(view.originY, top - root.margin)
        else if (bottom + root.margin > view.contentY + view.height)
            view.contentY = Math.min(view.originY + view.contentHeight - view.height, bottom + root.margin - view.height)
    }

    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            root.reveal()
        }
    }
}
