pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects
import Murmurscribe.Design

// One drop shadow of a token under a source item of rounded-rectangle shape
// (a circle or capsule when the corner radius is half its size); place it
// just before the source, as its sibling, so it draws behind it.
// RectangularGlow draws the blurred shape with one fixed, precompiled
// shader. A blur of the source itself (DropShadow) generates and compiles its
// shader when the window first draws, which held a cold start's first frame
// up by more than a second. Never put one on a list delegate. Not cached:
// a cached glow draws once into a texture of its own and then samples it,
// an offscreen pass per shadow and a texture shader more for the first
// frame; drawn directly, every shadow shares the glow's one shader.
RectangularGlow {
    id: root
    required property Item shadowSource
    required property shadowToken token
    // The source's own corner radius.
    property real sourceCornerRadius: 0
    x: root.shadowSource.x
    y: root.shadowSource.y
    width: root.shadowSource.width
    height: root.shadowSource.height
    // A translation, so the offset holds when a caller anchors the shadow.
    transform: Translate {
        x: root.token.offsetX
        y: root.token.offsetY
    }
    color: root.token.color
    // The token's radius is a blur's; the glow's own falls off over about
    // half of it for the same look.
    glowRadius: root.token.radius / 2
    cornerRadius: root.sourceCornerRadius + root.glowRadius
    cached: false
    visible: root.token.color.a > 0 && root.shadowSource.visible
}
