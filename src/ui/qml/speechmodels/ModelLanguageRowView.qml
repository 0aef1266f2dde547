pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design

// One language of a languages popover: its names on the left, its figure
// on the right (green when lowest), a divider below.
Item {
    id: root
    required property string nativeName
    required property string englishName
    required property string valueText
    required property bool hasFigure
    required property bool isBest
    required property string help
    required property string accessibleValue

    objectName: "modelLanguageRow"
    implicitHeight: names.implicitHeight + 10 + 1

    Column {
        id: names
        y: 5
        anchors.left: parent.left
        anchors.right: value.left
        anchors.rightMargin: 8
        spacing: 1
        Text {
            id: nativeName
            objectName: "modelLanguageNativeName"
            width: parent.width
            text: root.nativeName
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Design.colors.primaryText
            elide: Text.ElideRight
        }
        Text {
            objectName: "modelLanguageEnglishName"
            width: parent.width
            visible: root.englishName.length > 0
            text: root.englishName
            textFormat: Text.PlainText
            font.pixelSize: 10
            color: Design.colors.secondaryText
            elide: Text.ElideRight
        }
    }
    Text {
        id: value
        objectName: "modelLanguageValue"
        anchors.right: parent.right
        // On the native name's baseline.
        y: names.y + nativeName.baselineOffset - value.baselineOffset
        text: root.valueText
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: root.hasFigure ? Font.Medium : Font.Normal
        color: !root.hasFigure ? Design.colors.secondaryText
                               : (root.isBest ? Design.colors.accent : Design.colors.primaryText)
        Accessible.role: Accessible.StaticText
        Accessible.name: root.valueText
        Accessible.description: root.accessibleValue
        HoverHandler {
            id: valueHover
        }
        ToolTip.visible: valueHover.hovered && root.help.length > 0
        ToolTip.text: root.help
        ToolTip.delay: 500
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Design.colors.divider
    }
}
