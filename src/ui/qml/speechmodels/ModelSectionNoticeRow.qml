pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// One line of trouble under the speech model cards: the warning triangle
// and the text in the error red, wrapping (up to `maximumLineCount` lines).
Item {
    id: root
    property string text
    property int maximumLineCount: 1000

    implicitWidth: 480
    implicitHeight: Math.max(symbol.implicitHeight, label.implicitHeight) + 16
    Accessible.role: Accessible.StaticText
    Accessible.name: root.text

    MurmurSymbol {
        id: symbol
        x: 16
        y: 8 + Math.max(0, (Math.min(label.implicitHeight, label.font.pixelSize * 1.4) - implicitHeight) / 2)
        name: "exclamationmark.triangle.fill"
        size: 12
        color: Design.colors.errorRed
    }
    Text {
        id: label
        anchors.left: symbol.right
        anchors.leftMargin: 6
        anchors.right: parent.right
        anchors.rightMargin: 16
        y: 8
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: root.maximumLineCount
        elide: Text.ElideRight
        font.pixelSize: 12
        color: Design.colors.errorRed
        Accessible.ignored: true
    }
}
