pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The line between the transcript and the chat panel: an 8-point strip with
// the resize cursor over it; dragging it towards the leading edge widens the
// panel. The drag is measured in the window, so the handle moving with the
// panel does not feed back into the width.
Item {
    id: root
    required property AIChatPanelHost host
    objectName: "aiChatResizeHandle"
    implicitWidth: 8
    readonly property bool dragging: drag.active

    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 1
        height: parent.height
        color: Design.colors.withOpacity(Design.colors.secondaryText, 0.16)
    }
    HoverHandler {
        objectName: "aiChatResizeHover"
        cursorShape: Qt.SizeHorCursor
    }
    DragHandler {
        id: drag
        objectName: "aiChatResizeDrag"
        target: null
        xAxis.enabled: true
        yAxis.enabled: false
        dragThreshold: 1
        // The travel since the press, in the window: Qt 6.4's translation
        // stays put while the handler has no target to move. The move that
        // starts the drag reports its point before the handler is active,
        // so the start counts it too.
        function follow() {
            root.host.dragChanged(drag.centroid.scenePosition.x - drag.centroid.scenePressPosition.x)
        }
        onCentroidChanged: {
            if (drag.active)
                drag.follow()
        }
        onActiveChanged: {
            if (drag.active)
                drag.follow()
            else
                root.host.dragEnded()
        }
    }
}
