pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// The title above a card of a settings or vocabulary page; the screen
// reader reads it as a heading.
Text {
    id: root
    property string title
    text: root.title
    font.pixelSize: 13
    font.weight: Font.Medium
    color: Design.colors.secondaryText
    Accessible.role: Accessible.Heading
    Accessible.name: root.title
}
