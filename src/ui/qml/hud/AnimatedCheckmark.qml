pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// The done state's tick, stroked in the accent colour from its short left
// arm to the end of its long right arm once it comes on screen.
Canvas {
    id: root
    property real size: 22
    // How much of the tick is drawn, 0 to 1.
    property real trimEnd
    readonly property color strokeColor: Design.colors.accent

    objectName: "animatedCheckmark"
    implicitWidth: root.size
    implicitHeight: root.size
    Accessible.ignored: true

    onTrimEndChanged: root.requestPaint()
    onStrokeColorChanged: root.requestPaint()
    onPaint: {
        const ctx = root.getContext("2d");
        ctx.reset();
        const s = root.size;
        const points = [[0.2 * s, 0.5 * s], [0.42 * s, 0.72 * s], [0.8 * s, 0.28 * s]];
        const first = Math.hypot(points[1][0] - points[0][0], points[1][1] - points[0][1]);
        const second = Math.hypot(points[2][0] - points[1][0], points[2][1] - points[1][1]);
        let remaining = (first + second) * Math.max(0, Math.min(root.trimEnd, 1));
        if (remaining <= 0)
            return;
        ctx.strokeStyle = root.strokeColor;
        ctx.lineWidth = 2.5;
        ctx.lineCap = "round";
        ctx.lineJoin = "round";
        ctx.miterLimit = 10;
        ctx.beginPath();
        ctx.moveTo(points[0][0], points[0][1]);
        const part = Math.min(remaining, first) / first;
        ctx.lineTo(points[0][0] + (points[1][0] - points[0][0]) * part,
                   points[0][1] + (points[1][1] - points[0][1]) * part);
        remaining -= first;
        if (remaining > 0) {
            const rest = Math.min(remaining, second) / second;
            ctx.lineTo(points[1][0] + (points[2][0] - points[1][0]) * rest,
                       points[1][1] + (points[2][1] - points[1][1]) * rest);
        }
        ctx.stroke();
    }

    // Drawn once it shows: the content holds every state's capsule, hidden
    // but the current one.
    NumberAnimation on trimEnd {
        running: root.visible
        from: 0
        to: 1
        duration: 350
        easing.type: Easing.OutCubic
    }
}
