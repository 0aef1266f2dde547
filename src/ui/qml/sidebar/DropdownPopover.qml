pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design

// The open list under a dropdown's field, on the floating surface: open
// while `expanded` holds; a click outside it (the field excepted, whose
// click toggles) or Escape closes it and reports `dismissed`. The keyboard
// goes into the list on the turn after it opened.
Popup {
    id: root
    required property Item field
    required property bool expanded
    property real minimumWidth: 160
    // The item that takes the keyboard once the list shows.
    property Item firstFocus: null
    signal dismissed()

    parent: root.field
    x: 0
    y: root.field.height + 4
    width: Math.max(root.minimumWidth, root.field.width)
    topPadding: 4
    bottomPadding: 4
    leftPadding: 0
    rightPadding: 0
    focus: true
    modal: false
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
    onExpandedChanged: root.expanded ? root.open() : root.close()
    onOpened: focusTurn.restart()
    // The list's rows are placed on the turn the popup opens; the keyboard
    // goes in on the next one.
    Timer {
        id: focusTurn
        interval: 0
        onTriggered: {
            if (root.opened && root.firstFocus)
                root.firstFocus.forceActiveFocus(Qt.PopupFocusReason)
        }
    }
    onClosed: {
        if (root.expanded)
            root.dismissed()
        if (root.field.visible)
            root.field.forceActiveFocus(Qt.PopupFocusReason)
    }
    background: FloatingSurface {
        radius: 10
    }
}
