pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Murmurscribe.Design

// An entry of the video player's menus: a checkmark before a chosen one,
// an arrow after one that opens a submenu.
Basic.MenuItem {
    id: item
    implicitHeight: 26
    leftPadding: 8
    rightPadding: 8
    Accessible.name: item.text
    Keys.onReturnPressed: item.triggered()
    Keys.onEnterPressed: item.triggered()
    indicator: Item {}
    arrow: MurmurSymbol {
        x: item.width - width - 8
        anchors.verticalCenter: parent.verticalCenter
        visible: item.subMenu !== null
        name: "chevron.right"
        size: 11
        color: Design.colors.secondaryText
    }
    contentItem: Row {
        spacing: 6
        opacity: item.enabled ? 1 : 0.4
        MurmurSymbol {
            width: 14
            anchors.verticalCenter: parent.verticalCenter
            name: "checkmark"
            size: 12
            color: Design.colors.primaryText
            opacity: item.checked ? 1 : 0
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: item.text
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Design.colors.primaryText
            Accessible.ignored: true
        }
    }
    background: Rectangle {
        radius: 4
        color: item.highlighted ? Design.colors.sidebarSelected : "transparent"
    }
}
