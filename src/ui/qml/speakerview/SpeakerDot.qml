pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// A speaker's colour as a dot: a palette entry, -2 for the local user's
// accent, -1 for the secondary text colour.
Rectangle {
    id: root
    property int colorIndex: -1
    property real diameter: 7
    width: root.diameter
    height: root.diameter
    radius: root.diameter / 2
    color: Design.colors.speakerViewColor(root.colorIndex)
    Accessible.ignored: true
}
