pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.Ui

// The in-window popover of a languages link: under the link, closed by
// Escape or a press outside, the keyboard back on the link once closed.
// Its content is made anew at each opening, so the search starts empty.
Popup {
    id: root
    // Where the popover hangs and where the keyboard goes back to.
    required property Item anchorItem
    // The popover's content; it takes the keyboard into its search field.
    property Component content: null

    objectName: "modelLanguagesPopover"
    parent: root.anchorItem
    x: 0
    y: root.anchorItem.height + 4
    // Qt 6.4 keeps a popup inside its window only within these margins.
    margins: 8
    padding: 0
    focus: true
    modal: false
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onOpened: {
        if (host.item)
            host.item.forceActiveFocus(Qt.PopupFocusReason)
    }
    onClosed: root.anchorItem.forceActiveFocus(Qt.PopupFocusReason)

    background: Rectangle {
        radius: 10
        antialiasing: true
        color: Design.colors.appBackground
        border.width: 1
        border.color: Design.colors.subtleBorder
    }

    ComponentHost {
        id: host
        fillsHost: false
        component: root.content
        active: root.visible
    }
}
