pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design

// The open list under a dropdown's field, on the floating surface: open
// while `expanded` holds; a click outside it (the field excepted, whose
// click toggles) or Escape closes it and reports `dismissed`. The keyboard
// goes into the list on the turn after it opened. A list that would run
// past the window's bottom edge opens above the field where more room is
// there; what still does not fit the popup's margins bring inside.
MurmurPopup {
    id: root
    required property Item field
    required property bool expanded
    property real minimumWidth: 160
    // The item that takes the keyboard once the list shows.
    property Item firstFocus: null
    // Decided as the list opens, from the room the window leaves below
    // and above the field: the side it opens to, and the height its
    // content may take there (a long list scrolls within it).
    property bool opensAbove: false
    property real contentRoom: Infinity
    signal dismissed()

    function placeInWindow() {
        const window = root.field.Window.window
        if (!window) {
            root.opensAbove = false
            root.contentRoom = Infinity
            return
        }
        const fieldTop = root.field.mapToItem(null, 0, 0).y
        const below = window.height - fieldTop - root.field.height - 4 - root.margins
        const above = fieldTop - 4 - root.margins
        root.opensAbove = root.implicitHeight > below && above > below
        root.contentRoom = (root.opensAbove ? above : below) - root.topPadding - root.bottomPadding
    }

    parent: root.field
    x: 0
    y: root.opensAbove ? -root.height - 4 : root.field.height + 4
    width: Math.max(root.minimumWidth, root.field.width)
    topPadding: 4
    bottomPadding: 4
    leftPadding: 0
    rightPadding: 0
    focus: true
    modal: false
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
    onExpandedChanged: root.expanded ? root.open() : root.close()
    onAboutToShow: root.placeInWindow()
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
