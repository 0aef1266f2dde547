pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// The text field of a replacement rule: the kit's field at 13 points on the
// card colour, a little transparent so the card shows through.
MurmurField {
    id: root
    fill: Design.colors.withOpacity(Design.colors.cardBackground, 0.8)
    fieldHeight: 13 + 16
    font.pixelSize: 13
    topPadding: 8
    bottomPadding: 8
    implicitWidth: 120
    Accessible.name: root.placeholderText
}
