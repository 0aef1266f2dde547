pragma ComponentBehavior: Bound
import QtQuick

// A filled shape with a one-point hairline centred on its outline (half of
// it outside), as the floating surfaces draw them. A radius of at least half
// the height makes it a capsule.
Item {
    id: root
    property color fill: "transparent"
    property color hairline: "transparent"
    // Negative: a capsule.
    property real radius: -1
    readonly property real cornerRadius: root.radius < 0 ? Math.min(root.width, root.height) / 2 : root.radius

    Rectangle {
        objectName: "surfaceFill"
        anchors.fill: parent
        radius: root.cornerRadius
        color: root.fill
        antialiasing: true
    }
    // Qt Quick strokes inside the rectangle: half a point out makes the stroke
    // straddle the outline.
    Rectangle {
        objectName: "surfaceHairline"
        anchors.fill: parent
        anchors.margins: -0.5
        radius: root.cornerRadius + 0.5
        color: "transparent"
        border.width: 1
        border.color: root.hairline
        antialiasing: true
    }
}
