pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects
import Murmurscribe.Design

// The glow of a `MurmurDropShadow`, filling it.
// RectangularGlow draws the blurred shape with one fixed, precompiled
// shader. A blur of the source itself (DropShadow) generates and compiles its
// shader when the window first draws, which held a cold start's first frame
// up by more than a second. Never put one on a list delegate. Not cached:
// a cached glow draws once into a texture of its own and then samples it,
// an offscreen pass per shadow and a texture shader more for the first
// frame; drawn directly, every shadow shares the glow's one shader.
RectangularGlow {
    id: root
    property shadowToken token
    // The source's own corner radius.
    property real sourceCornerRadius: 0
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
}
