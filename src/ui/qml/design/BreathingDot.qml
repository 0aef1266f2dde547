pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// The live panel's sign of a running recording: a filled circle in the
// accent that fades to 35 % and back, 0.9 s each way, for as long as it is
// shown. The fade runs as an animator, on the render thread where the scene
// graph has one, so a pulsing dot costs the view tree nothing. Under reduce
// motion, switched live, it rests at full opacity. It carries no meaning of
// its own (its callers label their rows) and takes no input: it has no
// pointer handler, so presses reach whatever lies beneath.
Item {
    id: root
    objectName: "breathingDot"

    // The dot's diameter; the item is a square of this side.
    property real size: 7

    readonly property real restingOpacity: 1
    readonly property real turningOpacity: 0.35
    readonly property int fadeMilliseconds: 900
    // Whether the pulse runs now: shown and motion allowed.
    readonly property bool pulsing: breathing.running

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    // The largest circle that fits, centred: in a frame that is not square
    // the shorter side sets the diameter.
    Rectangle {
        id: dot
        objectName: "breathingDotCircle"
        readonly property real side: Math.min(root.width, root.height)
        x: (root.width - side) * 0.5
        y: (root.height - side) * 0.5
        width: side
        height: side
        radius: side * 0.5
        // Follows the window's appearance at once; nothing animates it.
        color: Design.colors.accent
        opacity: root.restingOpacity
    }

    SequentialAnimation {
        id: breathing
        // Bound to the flags alone, so an unchanged setting neither restarts
        // the cycle nor starts a second one; a restart begins at full
        // opacity.
        running: root.visible && !root.Design.reduceMotion
        loops: Animation.Infinite
        OpacityAnimator {
            target: dot
            from: root.restingOpacity
            to: root.turningOpacity
            duration: root.fadeMilliseconds
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
        OpacityAnimator {
            target: dot
            from: root.turningOpacity
            to: root.restingOpacity
            duration: root.fadeMilliseconds
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
        // A stopped animator leaves its target where the fade was.
        onRunningChanged: {
            if (!breathing.running)
                dot.opacity = root.restingOpacity
        }
    }
}
