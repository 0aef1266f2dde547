pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design

// The second line of a toggle or picker row; absent, not empty, without a
// description, so the row is its first line only.
Text {
    objectName: "settingsRowDescription"
    Layout.fillWidth: true
    visible: text.length > 0
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font.pixelSize: 12
    color: Design.colors.secondaryText
}
