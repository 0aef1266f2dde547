pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design

// A block's head that acts as a button but reads to the screen reader as
// the block's heading (a control's own role would win over a heading):
// click, Space or Return activate it; Tab reaches it while it acts, with
// the focus ring shown.
Item {
    id: root
    property bool acts: true
    property string accessibleName
    property string hint
    property string tooltip
    default property alias content: holder.data
    signal activated()
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    activeFocusOnTab: root.acts
    Accessible.role: Accessible.Heading
    Accessible.name: root.accessibleName
    Accessible.description: root.hint
    Accessible.onPressAction: root.activate()
    Keys.onSpacePressed: root.activate()
    Keys.onReturnPressed: root.activate()
    Keys.onEnterPressed: root.activate()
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
