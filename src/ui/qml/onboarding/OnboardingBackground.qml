pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// The welcome's backdrop: a quiet gradient in dark, the window colour in
// light, with a soft glow from above the top edge.
Item {
    id: root
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Design.dark ? Qt.rgba(14 / 255, 14 / 255, 15 / 255, 1) : Design.colors.appBackground }
            GradientStop { position: 1; color: Design.dark ? Qt.rgba(22 / 255, 22 / 255, 24 / 255, 1) : Design.colors.appBackground }
        }
    }
    // An elliptical glow whose centre sits above the top edge.
    Canvas {
        id: glowCanvas
        anchors.fill: parent
        readonly property color glow: Design.dark ? Qt.rgba(1, 1, 1, 0.045) : Qt.rgba(224 / 255, 122 / 255, 61 / 255, 0.06)
        onGlowChanged: requestPaint()
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const frameHeight = height * 0.625
            const cx = width / 2
            const cy = -0.16 * frameHeight
            const rx = width * 0.8
            const ry = frameHeight * 0.8
            ctx.save()
            ctx.translate(cx, cy)
            ctx.scale(1, ry / rx)
            const g = ctx.createRadialGradient(0, 0, 0, 0, 0, rx)
            g.addColorStop(0, glowCanvas.glow)
            g.addColorStop(1, Qt.rgba(glowCanvas.glow.r, glowCanvas.glow.g, glowCanvas.glow.b, 0))
            ctx.fillStyle = g
            ctx.fillRect(-rx, -rx, 2 * rx, 2 * rx)
            ctx.restore()
        }
    }
}
