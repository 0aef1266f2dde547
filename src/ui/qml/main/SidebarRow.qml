pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Murmurscribe.Design

// A row of the sidebar: symbol, title and a count, highlighted when chosen.
T.ItemDelegate {
    id: root
    property string label
    property string symbolName
    property string countText
    property bool selected: false
    property string tooltipText

    implicitHeight: 30
    leftPadding: 10
    rightPadding: 10
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    opacity: root.enabled ? 1 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: root.label
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    HoverHandler {
        id: hover
    }
    ToolTip.visible: hover.hovered && root.tooltipText.length > 0
    ToolTip.text: root.tooltipText

    background: Rectangle {
        radius: 8
        color: root.selected ? Design.colors.sidebarSelected
               : (root.hovered ? Design.colors.hoverFill : "transparent")
    }
    // The content sits beside the deferred content item rather than in it,
    // so that its ids may be named.
    Row {
        x: root.leftPadding
        width: root.availableWidth
        height: root.height
        spacing: 8
        MurmurSymbol {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.symbolName.length > 0
            width: 18
            name: root.symbolName
            size: 14
            color: Design.colors.primaryText
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - (root.symbolName.length > 0 ? 26 : 0) - count.width - 8
            text: root.label
            color: Design.colors.primaryText
            font.pixelSize: 13
            font.weight: root.selected ? Font.DemiBold : Font.Normal
            elide: Text.ElideRight
        }
        Text {
            id: count
            anchors.verticalCenter: parent.verticalCenter
            text: root.countText
            color: Design.colors.tertiaryText
            font.pixelSize: 12
        }
    }

    FocusRing {
        target: root
        cornerRadius: 8
        visible: root.visualFocus
    }
}
