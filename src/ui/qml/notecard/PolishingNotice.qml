pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.Ui

// Shown while a language model cleans the transcript up: a pulsing header
// with sparkles over the current text, muted.
Item {
    id: root
    property string title
    property string text

    implicitWidth: column.implicitWidth + 20
    implicitHeight: column.implicitHeight + 20

    Column {
        id: column
        x: 10
        y: 10
        width: root.width - 20
        spacing: 8
        Row {
            id: header
            objectName: "polishingHeader"
            spacing: 8
            AITitleShimmer {
                target: header
            }
            MurmurSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "sparkles"
                size: 14
                font.weight: Font.Normal
                color: Design.colors.primaryText
            }
            Text {
                objectName: "polishingTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: root.title
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: Design.colors.primaryText
            }
        }
        Text {
            id: body
            objectName: "polishingText"
            width: column.width
            text: root.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 16
            lineHeightMode: Text.FixedHeight
            lineHeight: Math.ceil(body.font.pixelSize * 1.2) + 7
            color: Design.colors.withOpacity(Design.colors.messageText, 0.3)
        }
    }
}
