pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design

// A block's head that acts as a button but reads to the screen reader as
// the block's heading (a control's own role would win over a heading):
// click, Space or Return activate it; Tab reaches it while it acts, with
// the focus ring shown. A head that stops acting while it holds the focus
// hands it on, to `focusHeir` when that stands and acts, else to the next
// control, rather than keep a keyboard user on a dead control.
Item {
    id: root
    property bool acts: true
    property SpeakerHeadingButton focusHeir: null
    property string accessibleName
    property string hint
    property string tooltip
    default property alias content: holder.data
    signal activated()
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    // Held while focused: Qt refuses to drop it from the active focus item;
    // the hand-on below ends the focus, and with it the hold.
    activeFocusOnTab: root.acts || root.activeFocus
    onActsChanged: {
        if (!root.acts && root.activeFocus)
            handOnLater.restart()
    }
    Accessible.role: Accessible.Heading
    Accessible.name: root.accessibleName
    Accessible.description: root.hint
    Accessible.onPressAction: root.activate()
    Keys.onSpacePressed: root.activate()
    Keys.onReturnPressed: root.activate()
    Keys.onEnterPressed: root.activate()
    // A turn later, once the change that stopped it has shown or hidden
    // its neighbours.
    Timer {
        id: handOnLater
        interval: 0
        onTriggered: root.handFocusOn()
    }
    function handFocusOn() {
        if (root.acts || !root.Window.window)
            return
        const holder = root.Window.activeFocusItem
        if (holder && holder !== root && holder !== root.Window.contentItem)
            return
        const heir = root.focusHeir && root.focusHeir.visible && root.focusHeir.acts
                     ? root.focusHeir : root.nextItemInFocusChain(true)
        if (heir && heir !== root)
            heir.forceActiveFocus(Qt.TabFocusReason)
    }
    function activate() {
        if (root.acts)
            root.activated()
    }

    Item {
        id: holder
        anchors.fill: parent
        scale: mouse.pressed && !Design.reduceMotion ? 0.96 : 1
        opacity: mouse.pressed ? 0.85 : 1
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: root.acts ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.activate()
    }
    ToolTip.visible: mouse.containsMouse && root.tooltip.length > 0
    ToolTip.text: root.tooltip
    ToolTip.delay: 600
    FocusRing {
        target: root
        cornerRadius: 6
        visible: root.activeFocus
    }
}
