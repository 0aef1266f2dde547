pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// A row of the vocabulary tips: a symbol, then a title over a description
// that wraps onto as many lines as it needs.
Item {
    id: root
    property string icon
    property string title
    property string description

    implicitWidth: 20 + 24 + 12 + Math.max(titleLabel.implicitWidth, descriptionLabel.implicitWidth) + 20
    implicitHeight: 14 + Math.max(symbol.implicitHeight, texts.implicitHeight) + 14

    MurmurSymbol {
        id: symbol
        objectName: "tipSymbol"
        x: 20
        y: 14
        width: 24
        name: root.icon
        size: 14
        color: Design.colors.primaryText
    }

    Column {
        id: texts
        x: 20 + 24 + 12
        y: 14
        width: Math.max(0, root.width - texts.x - 20)
        spacing: 4
        Text {
            id: titleLabel
            objectName: "tipTitle"
            width: texts.width
            text: root.title
            font.pixelSize: 14
            font.weight: Font.Medium
            color: Design.colors.primaryText
            wrapMode: Text.Wrap
        }
        Text {
            id: descriptionLabel
            objectName: "tipDescription"
            width: texts.width
            text: root.description
            font.pixelSize: 12
            color: Design.colors.secondaryText
            wrapMode: Text.Wrap
        }
    }
}
