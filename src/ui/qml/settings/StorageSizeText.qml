pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design

// The byte count at the end of a storage row.
Text {
    objectName: "storageSizeText"
    Layout.alignment: Qt.AlignVCenter
    textFormat: Text.PlainText
    font.pixelSize: 13
    font.weight: Font.Medium
    font.family: "monospace"
    color: Design.colors.secondaryText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
