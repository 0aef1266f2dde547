pragma ComponentBehavior: Bound
import QtQuick

// The model row's status dot while a model loads: a circle that pulses
// between a third and full opacity, easing in and out, for as long as it
// is shown.
Rectangle {
    id: root
    property real size: 7
    objectName: "sidebarPulseDot"
    width: root.size
    height: root.size
    radius: root.size / 2
    antialiasing: true
    Accessible.ignored: true

    SequentialAnimation on opacity {
        running: root.visible
        loops: Animation.Infinite
        NumberAnimation {
            from: 0.35
            to: 1
            duration: 850
            easing.type: Easing.InOutQuad
        }
        NumberAnimation {
            from: 1
            to: 0.35
            duration: 850
            easing.type: Easing.InOutQuad
        }
    }
}
