pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import Murmurscribe.Design

// The update's download in a 17-point ring: a faint track with an arc from
// twelve o'clock that grows clockwise, or, until the size is known, a
// quarter arc turning for as long as the ring shows. The badge around it
// speaks the progress.
Item {
    id: root
    // The share of the circle the arc draws (the badge's view model clamps it).
    property real fraction: 0.25
    // False until the download's size is known: the quarter arc turns.
    property bool determinate: false
    // Turns on when the ring first shows and stays on.
    property bool spinning: false
    readonly property real ringSize: 17
    readonly property real lineWidth: 2

    objectName: "updateDownloadRing"
    implicitWidth: root.ringSize
    implicitHeight: root.ringSize
    Accessible.ignored: true
    Component.onCompleted: root.spinning = root.visible
    onVisibleChanged: {
        if (root.visible)
            root.spinning = true
    }
    // Multisampled, so the thin arcs are smooth with the GL renderer too.
    layer.enabled: true
    layer.samples: 4

    Shape {
        objectName: "updateRingTrack"
        anchors.fill: parent
        ShapePath {
            strokeWidth: root.lineWidth
            strokeColor: Design.colors.withOpacity(Design.colors.secondaryText, 0.16)
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap
            PathAngleArc {
                centerX: root.ringSize / 2
                centerY: root.ringSize / 2
                radiusX: (root.ringSize - root.lineWidth) / 2
                radiusY: (root.ringSize - root.lineWidth) / 2
                startAngle: 0
                sweepAngle: 360
            }
        }
    }

    Shape {
        id: arc
        objectName: "updateRingArc"
        anchors.fill: parent
        ShapePath {
            strokeWidth: root.lineWidth
            strokeColor: Design.colors.primaryText
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            // Twelve o'clock, clockwise.
            PathAngleArc {
                objectName: "updateRingArcPath"
                centerX: root.ringSize / 2
                centerY: root.ringSize / 2
                radiusX: (root.ringSize - root.lineWidth) / 2
                radiusY: (root.ringSize - root.lineWidth) / 2
                startAngle: -90
                sweepAngle: 360 * root.fraction
            }
        }
    }

    RotationAnimator {
        objectName: "updateRingSpin"
        target: arc
        from: 0
        to: 360
        duration: 900
        loops: Animation.Infinite
        running: root.spinning && root.visible && !root.determinate
        onRunningChanged: {
            if (!running)
                arc.rotation = 0
        }
    }
}
