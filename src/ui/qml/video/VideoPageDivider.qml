pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The divider between the video and the cue list: 12 points across, a small
// grip showing while it is hovered or dragged. Dragging resizes (and far
// past a limit switches the layout), a double click switches the layout on
// a wide page. Its drag counts in the page's coordinates, so the divider
// moving under the pointer does not feed back into the drag. The screen
// reader finds it only on a wide page, where its one action switches.
Item {
    id: root
    required property VideoPageDividerModel model
    readonly property real gripThickness: 3
    readonly property real gripLength: 36

    x: root.model.dividerX
    y: root.model.dividerY
    width: root.model.dividerWidth
    height: root.model.dividerHeight

    Rectangle {
        objectName: "videoPageDividerGrip"
        anchors.centerIn: parent
        width: root.model.stacked ? root.gripLength : root.gripThickness
        height: root.model.stacked ? root.gripThickness : root.gripLength
        radius: Math.min(width, height) / 2
        color: root.model.showsGrip
               ? Design.colors.withOpacity(Design.colors.secondaryText, 0.65)
               : "transparent"
        Behavior on color {
            ColorAnimation {
                duration: Tokens.hoverAnimation.duration
                easing: Tokens.hoverAnimation.easing
            }
        }
    }

    HoverHandler {
        id: hover
        onHoveredChanged: root.model.hovered = hover.hovered
    }

    TapHandler {
        onDoubleTapped: root.model.toggleLayout()
    }

    DragHandler {
        id: drag
        target: null
        dragThreshold: 1
        onTranslationChanged: {
            if (drag.active)
                root.model.dragChanged(drag.translation.x, drag.translation.y)
        }
        onActiveChanged: {
            if (!drag.active)
                root.model.dragEnded(drag.translation.x, drag.translation.y)
        }
    }

    ToolTip.visible: hover.hovered && !drag.active
    ToolTip.text: root.model.toolTip
    ToolTip.delay: 500

    // Only a wide page has a layout to switch to; elsewhere the screen
    // reader skips the divider.
    NoteCardAccessible {
        objectName: "videoPageDividerAccessible"
        anchors.fill: parent
        visible: root.model.wide
        label: root.model.accessibleName
        actions: [{ id: "toggleLayout", name: root.model.layoutActionName }]
        onActionTriggered: root.model.toggleLayout()
    }
}
