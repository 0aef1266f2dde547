pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// A language model card button's label: its symbol and its text side by
// side, centred in the button.
Item {
    id: root
    property string symbol
    property real symbolSize: fontSize
    property string text
    property real fontSize: 12
    property color color: Design.colors.primaryText
    property int weight: Font.Medium

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        MurmurSymbol {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.symbol.length > 0
            name: root.symbol
            size: root.symbolSize
            color: root.color
        }
        Text {
            objectName: "llmButtonLabelText"
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            textFormat: Text.PlainText
            font.pixelSize: root.fontSize
            font.weight: root.weight
            color: root.color
            Accessible.ignored: true
        }
    }
}
