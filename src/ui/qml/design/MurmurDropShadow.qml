pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects
import Murmurscribe.Design

// One drop shadow of a token under a source item; place it just before the
// source, as its sibling, so it covers it and draws behind it. Never put one on a list delegate: each is
// an offscreen pass.
DropShadow {
    id: root
    required property Item shadowSource
    required property shadowToken token
    x: root.shadowSource.x
    y: root.shadowSource.y
    width: root.shadowSource.width
    height: root.shadowSource.height
    source: root.shadowSource
    color: root.token.color
    radius: root.token.radius
    samples: 2 * Math.ceil(root.token.radius) + 1
    horizontalOffset: root.token.offsetX
    verticalOffset: root.token.offsetY
    transparentBorder: true
    cached: true
    visible: root.token.color.a > 0 && root.shadowSource.visible
}
