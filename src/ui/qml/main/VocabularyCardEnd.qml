pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// A card's upper or lower part: only its outer corners are round, so
// that the rule rows between the two continue it.
Item {
    id: root
    property bool upper: true
    clip: true
    Rectangle {
        y: root.upper ? 0 : -12
        width: root.width
        height: root.height + 12
        radius: 12
        antialiasing: true
        color: Design.colors.cardBackground
    }
}
