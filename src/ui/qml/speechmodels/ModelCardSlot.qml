pragma ComponentBehavior: Bound
import QtQuick

// The fixed box at a model card's trailing edge: whatever it holds (a
// spinner, the in-use mark, or nothing) sits centred in the same 44 × 32
// points, so the card's text column never moves when the control changes.
Item {
    id: root
    default property alias content: centred.data

    implicitWidth: 44
    implicitHeight: 32
    width: 44
    height: 32

    // A positioner sizes itself to what it holds, and centring it centres
    // that; an empty one leaves the box empty.
    Row {
        id: centred
        anchors.centerIn: parent
    }
}
