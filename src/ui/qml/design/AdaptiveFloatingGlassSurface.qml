pragma ComponentBehavior: Bound
import QtQuick

// The surface of floating controls, placed behind their content. There is no
// system glass on this desktop, so it always draws the caller's fill and
// hairline; glassTint is accepted for callers written for glass and unused.
SurfaceShape {
    id: root
    property color legacyFill
    property color legacyBorder
    property color glassTint: "transparent"
    fill: root.legacyFill
    hairline: root.legacyBorder
}
