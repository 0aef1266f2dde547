pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Murmurscribe.Design

// One entry of a sidebar menu (a history category's menu, the feedback
// menu): a symbol and its label, red when it destroys; a disabled entry is
// faded and tells why in its tooltip. Return and Enter choose it.
Basic.MenuItem {
    id: entry
    property string symbol
    property bool destructive: false
    property string tooltipText
    readonly property color labelColor: entry.destructive ? Design.colors.errorRed : Design.colors.primaryText
    implicitWidth: entry.leftPadding + entry.rightPadding + 16 + 8 + labelMetrics.advanceWidth + 8
    implicitHeight: 26
    leftPadding: 8
    rightPadding: 8
    topPadding: 0
    bottomPadding: 0
    indicator: null
    arrow: null
    opacity: entry.enabled ? 1 : 0.45
    Accessible.role: Accessible.MenuItem
    Accessible.name: entry.text
    Accessible.description: entry.tooltipText
    Keys.onReturnPressed: entry.clicked()
    Keys.onEnterPressed: entry.clicked()
    HoverHandler {
        id: entryHover
    }
    Basic.ToolTip.visible: entryHover.hovered && entry.tooltipText.length > 0
    Basic.ToolTip.text: entry.tooltipText
    TextMetrics {
        id: labelMetrics
        font.pixelSize: 13
        text: entry.text
    }
    contentItem: Row {
        spacing: 8
        MurmurSymbol {
            width: 16
            anchors.verticalCenter: parent.verticalCenter
            name: entry.symbol
            size: 13
            font.weight: Font.Medium
            color: entry.labelColor
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: entry.text
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: entry.labelColor
            maximumLineCount: 1
        }
    }
    background: Rectangle {
        implicitHeight: 26
        radius: 4
        color: entry.highlighted ? Design.colors.sidebarSelected : "transparent"
    }
}
