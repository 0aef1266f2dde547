pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The transcribing capsule's fill: it grows towards the estimated time and
// creeps on past it without reaching the end, measured from the moment the
// fill came on screen. Its right end fades out over 12 px; the capsule's
// shape clips it. Redrawn at most 30 times a second.
Canvas {
    id: root
    required property FloatingRecorderViewModel viewModel
    property real estimatedDuration: 1.4
    property real startTime: Date.now()
    property real fraction: root.viewModel.progressFraction(0, root.estimatedDuration)
    readonly property color fillColor: Design.colors.withOpacity(Design.colors.hudText, 0.14)

    objectName: "estimatedProgressFill"
    Accessible.ignored: true

    Component.onCompleted: root.startTime = Date.now()
    onFractionChanged: root.requestPaint()
    onWidthChanged: root.requestPaint()
    onFillColorChanged: root.requestPaint()
    onPaint: {
        const ctx = root.getContext("2d");
        ctx.reset();
        const w = root.width;
        const h = root.height;
        const x = w * root.fraction;
        const r = h / 2;
        ctx.beginPath();
        ctx.roundedRect(0, 0, w, h, r, r);
        ctx.clip();
        const band = Math.max(x - 12, 0);
        ctx.fillStyle = root.fillColor;
        ctx.fillRect(0, 0, band, h);
        const fade = Math.min(x, 12);
        if (fade > 0) {
            const gradient = ctx.createLinearGradient(band, 0, band + fade, 0);
            gradient.addColorStop(0, root.fillColor);
            gradient.addColorStop(1, Qt.rgba(root.fillColor.r, root.fillColor.g, root.fillColor.b, 0));
            ctx.fillStyle = gradient;
            ctx.fillRect(band, 0, fade, h);
        }
    }

    Timer {
        interval: 34
        repeat: true
        running: root.visible
        onTriggered: root.fraction = root.viewModel.progressFraction((Date.now() - root.startTime) / 1000,
                                                                    root.estimatedDuration)
    }
}
