pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// The welcome's own colours, light and dark.
QtObject {
    readonly property bool dark: Design.dark
    readonly property color ink: dark ? "#ffffff" : Qt.rgba(20 / 255, 20 / 255, 19 / 255, 1)
    readonly property color secondaryInk: dark ? Qt.rgba(166 / 255, 166 / 255, 166 / 255, 1)
                                               : Qt.rgba(109 / 255, 104 / 255, 95 / 255, 1)
    readonly property color tertiaryInk: dark ? Qt.rgba(122 / 255, 122 / 255, 122 / 255, 1)
                                              : Qt.rgba(140 / 255, 133 / 255, 119 / 255, 1)
    readonly property color accentGreen: Qt.rgba(56 / 255, 166 / 255, 102 / 255, 1)
    readonly property color accentGreenDeep: Qt.rgba(46 / 255, 122 / 255, 74 / 255, 1)
    readonly property color keycapFaceLower: dark ? Qt.rgba(22 / 255, 22 / 255, 24 / 255, 1)
                                                  : Qt.rgba(243 / 255, 241 / 255, 234 / 255, 1)
    readonly property color keycapSide: dark ? Qt.rgba(10 / 255, 10 / 255, 11 / 255, 1)
                                             : Qt.rgba(217 / 255, 214 / 255, 207 / 255, 1)

    function withOpacity(c: color, opacity: real): color {
        return Qt.rgba(c.r, c.g, c.b, c.a * opacity)
    }
}
