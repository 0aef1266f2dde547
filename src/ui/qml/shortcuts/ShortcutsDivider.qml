pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design

// The line between the settings of a card, with 4 points above and below.
Item {
    id: root
    property real strength: 0.1
    Layout.fillWidth: true
    implicitHeight: 9
    Accessible.ignored: true

    Rectangle {
        objectName: "dividerLine"
        y: 4
        width: parent.width
        height: 1
        color: Design.colors.withOpacity(Design.colors.secondaryText, root.strength)
    }
}
