pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// Lays out its first child at the smallest of the width it is offered, the
// cap and the child's own ideal width, and takes the child's height at that
// width, so text inside wraps at the cap. Further children are neither
// measured nor placed.
Item {
    id: root
    property real maxWidth
    // The width the parent offers; negative when it offers none.
    property real proposedWidth: -1
    readonly property Item content: root.children.length > 0 ? root.children[0] : null

    implicitWidth: root.content ? Tokens.cappedWidth(root.proposedWidth, root.maxWidth, root.content.implicitWidth) : 0
    implicitHeight: root.content ? root.content.implicitHeight : 0

    Binding {
        target: root.content
        property: "x"
        value: 0
        when: root.content !== null
    }
    Binding {
        target: root.content
        property: "y"
        value: 0
        when: root.content !== null
    }
    Binding {
        target: root.content
        property: "width"
        value: root.width
        when: root.content !== null
    }
    Binding {
        target: root.content
        property: "height"
        value: root.height
        when: root.content !== null
    }
}
