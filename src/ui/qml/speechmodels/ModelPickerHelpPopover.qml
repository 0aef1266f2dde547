pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The picker help's surface: one paragraph on finding the right model for
// a language, 320 points wide and as tall as its text needs. The section
// places it in its Popup.
Item {
    id: root
    objectName: "modelPickerHelp"
    implicitWidth: 320
    implicitHeight: paragraph.implicitHeight + 28
    width: 320

    MurmurShadowRaised {
        shadowSource: surface
        sourceCornerRadius: 12
    }
    Rectangle {
        id: surface
        objectName: "modelPickerHelpSurface"
        anchors.fill: parent
        radius: 12
        antialiasing: true
        color: Design.colors.withOpacity(Design.colors.cardBackground, Design.reduceTransparency ? 1 : 0.92)
        border.width: 0.6
        border.color: Qt.rgba(1, 1, 1, Design.dark ? 0.12 : 0.42)
        Text {
            id: paragraph
            objectName: "modelPickerHelpText"
            x: 14
            y: 14
            width: root.width - 28
            text: ModelPickerHelpTexts.helpText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: Math.ceil(paragraph.font.pixelSize * 1.2) + 3
            font.pixelSize: 11
            color: Design.colors.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
