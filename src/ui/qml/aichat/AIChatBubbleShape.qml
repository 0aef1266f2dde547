pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes

// A chat bubble's fill: rounded 12 at the top, and at the bottom 12 on the
// side away from the speaker and 6 on the speaker's side (the assistant's
// leading corner, the user's trailing one). Qt 6.4's Rectangle has one
// radius for all corners, so the outline is drawn as a path.
Shape {
    id: root
    property bool assistant: true
    property color fillColor: "transparent"
    readonly property real bottomLeft: root.assistant ? 6 : 12
    readonly property real bottomRight: root.assistant ? 12 : 6
    Accessible.ignored: true

    ShapePath {
        strokeWidth: -1
        fillColor: root.fillColor
        startX: 12
        startY: 0
        PathLine { x: root.width - 12; y: 0 }
        PathArc { x: root.width; y: 12; radiusX: 12; radiusY: 12 }
        PathLine { x: root.width; y: root.height - root.bottomRight }
        PathArc { x: root.width - root.bottomRight; y: root.height; radiusX: root.bottomRight; radiusY: root.bottomRight }
        PathLine { x: root.bottomLeft; y: root.height }
        PathArc { x: 0; y: root.height - root.bottomLeft; radiusX: root.bottomLeft; radiusY: root.bottomLeft }
        PathLine { x: 0; y: 12 }
        PathArc { x: 12; y: 0; radiusX: 12; radiusY: 12 }
    }
}
