pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// The keyboard-focus outline of the kit's controls: a 2-point ring just
// outside the control, in the primary text colour. Every control that Tab
// reaches shows one, bound to its visual focus.
Rectangle {
    id: root
    required property Item target
    objectName: "focusRing"
    property real cornerRadius: 6
    parent: root.target
    anchors.fill: parent
    anchors.margins: -3
    radius: root.cornerRadius + 3
    color: "transparent"
    border.width: 2
    border.color: Design.colors.primaryText
    z: 10
    Accessible.ignored: true
}
