pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// A symbol by the name the views use ("xmark"), drawn from the icon font.
// Decorative: hidden from the screen reader unless a caller says otherwise.
Text {
    id: root
    property string name
    property real size: 13
    text: Tokens.symbol(root.name)
    font.family: Tokens.symbolFontFamily
    font.pixelSize: root.size
    font.weight: Font.DemiBold
    verticalAlignment: Text.AlignVCenter
    horizontalAlignment: Text.AlignHCenter
    Accessible.ignored: true
}
