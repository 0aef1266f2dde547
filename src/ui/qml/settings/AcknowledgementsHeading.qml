pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design

// A heading of the acknowledgements page.
Text {
    objectName: "acknowledgementsHeading"
    Layout.fillWidth: true
    textFormat: Text.PlainText
    font.pixelSize: 12
    font.weight: Font.DemiBold
    color: Design.colors.secondaryText
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
