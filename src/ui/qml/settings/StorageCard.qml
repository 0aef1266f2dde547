pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design

// One card of the storage section: its rows without spacing on the card
// colour at half strength, corners 12 points.
Rectangle {
    id: root
    default property alias rows: column.data

    implicitHeight: column.implicitHeight
    radius: 12
    antialiasing: true
    color: Design.colors.withOpacity(Design.colors.cardBackground, 0.5)

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0
    }
}
