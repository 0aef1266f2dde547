pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design

// A card of the shortcuts page: its rows in one column, 16 points apart and
// inset 20 points, on the card colour at half strength.
Rectangle {
    id: root
    default property alias rows: column.data
    property real inset: 20
    property real rowSpacing: 16

    implicitHeight: column.implicitHeight + 2 * root.inset
    radius: 12
    antialiasing: true
    color: Design.colors.withOpacity(Design.colors.cardBackground, 0.5)

    ColumnLayout {
        id: column
        x: root.inset
        y: root.inset
        width: root.width - 2 * root.inset
        spacing: root.rowSpacing
    }
}
