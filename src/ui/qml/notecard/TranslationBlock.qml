pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// The translated text under a card's transcript: a hairline divider, then
// its paragraphs.
Column {
    id: root
    property list<string> paragraphs

    Item {
        width: root.width
        height: 0.5 + 2 * 8
        Rectangle {
            objectName: "translationDivider"
            x: 12
            y: 8
            width: Math.max(0, parent.width - 24)
            height: 0.5
            color: Design.colors.withOpacity(Design.colors.primaryText, 0.2)
        }
    }

    Item {
        width: root.width
        height: paragraphColumn.implicitHeight + 4
        Column {
            id: paragraphColumn
            x: 12
            width: Math.max(0, parent.width - 24)
            spacing: 14
            Repeater {
                model: root.paragraphs
                delegate: Text {
                    required property string modelData
                    objectName: "translationParagraph"
                    width: paragraphColumn.width
                    text: modelData
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 16
                    // Six points between lines on top of the font's own
                    // line height.
                    lineHeightMode: Text.FixedHeight
                    lineHeight: metrics.height + 6
                    color: Design.colors.secondaryText
                }
            }
        }
    }

    FontMetrics {
        id: metrics
        font.pixelSize: 16
    }
}
