pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// A plain button of the vocabulary page that shows one symbol.
PressButton {
    id: root
    property string symbol
    property real symbolSize: 20
    property color tint: Design.colors.primaryText
    focusRingRadius: root.width / 2
    Accessible.role: Accessible.Button
    contentItem: MurmurSymbol {
        name: root.symbol
        size: root.symbolSize
        color: root.tint
    }
}
