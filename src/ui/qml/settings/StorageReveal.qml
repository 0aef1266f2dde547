pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design

// A row of the second card that comes and goes with the kit's spring: it
// fades while it slides down from the top edge, the rows below making room
// as it grows. Hidden, it takes no space and no Tab stop.
Item {
    id: root
    property bool shown
    default property Item content
    property real progress: root.shown ? 1 : 0

    Layout.fillWidth: true
    implicitHeight: root.content ? root.content.implicitHeight * root.progress : 0
    visible: root.progress > 0
    clip: true

    Behavior on progress {
        enabled: !Design.reduceMotion
        NumberAnimation {
            duration: Tokens.springAnimation.duration
            easing: Tokens.springAnimation.easing
        }
    }

    onContentChanged: {
        const row = root.content
        if (!row)
            return
        row.parent = root
        row.width = Qt.binding(() => root.width)
        row.height = Qt.binding(() => row.implicitHeight)
        row.y = Qt.binding(() => -(1 - root.progress) * row.implicitHeight)
        row.opacity = Qt.binding(() => root.progress)
    }
}
