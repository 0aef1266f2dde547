pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// The thin line between the rows of a card, inset 20 points on both sides.
Item {
    id: root
    implicitHeight: 1
    Accessible.ignored: true

    Rectangle {
        objectName: "dividerLine"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        color: Design.colors.withOpacity(Design.colors.secondaryText, 0.08)
    }
}
