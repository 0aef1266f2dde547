pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// A capsule label: an optional dot and symbol, then the text, which is
// shown as given and never truncates (a long text widens the chip).
Rectangle {
    id: root
    enum Size { Regular, Micro }
    property string text
    property int size: MurmurChip.Regular
    property string systemImage
    // A colour for the leading dot; none when null.
    property var dot: null
    property color foreground: Design.colors.primaryText
    readonly property chipMetrics metrics: Tokens.chipMetrics(root.size)

    implicitWidth: row.implicitWidth + 2 * root.metrics.horizontalPadding
    implicitHeight: root.metrics.height
    radius: height / 2
    antialiasing: true
    color: Design.colors.chipFill
    border.width: Design.increasedContrast ? 1 : 0
    border.color: Design.colors.secondaryText
    Accessible.role: Accessible.StaticText
    Accessible.name: root.text

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Rectangle {
            objectName: "chipDot"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.dot !== null && root.dot !== undefined
            width: 6
            height: 6
            radius: 3
            color: visible ? root.dot : "transparent"
            Accessible.ignored: true
        }
        MurmurSymbol {
            objectName: "chipSymbol"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.systemImage.length > 0
            name: root.systemImage
            size: root.metrics.symbolSize
            color: root.foreground
        }
        Text {
            objectName: "chipText"
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            font.pixelSize: root.metrics.textSize
            font.weight: Font.Medium
            color: root.foreground
            maximumLineCount: 1
            Accessible.ignored: true
        }
    }
}
