pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The speaker count choice as a menu: automatic detection, a divider, then
// the exact counts; choosing one hands it to the menu's owner. The items
// are made from the list row by row, and again when its wording changes.
Basic.Menu {
    id: root
    required property SpeakerCountMenuItems items
    objectName: "speakerCountMenu"
    topPadding: 4
    bottomPadding: 4
    leftPadding: 4
    rightPadding: 4
    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 20
        radius: 8
        color: Design.colors.cardBackground
        border.width: 1
        border.color: Design.colors.subtleBorder
    }

    function rebuild() {
        while (root.count > 0)
            root.takeItem(0).destroy()
        for (let row = 0; row < root.items.count; ++row) {
            if (root.items.isDividerAt(row))
                root.addItem(divider.createObject(root.contentItem))
            else
                root.addItem(entry.createObject(root.contentItem, {row: row, title: root.items.titleAt(row),
                                                       itemId: root.items.itemIdAt(row)}))
        }
    }
    Component.onCompleted: root.rebuild()
    readonly property bool isMeeting: root.items.isMeeting
    onIsMeetingChanged: root.rebuild()

    Component {
        id: divider
        Basic.MenuSeparator {
            topPadding: 4
            bottomPadding: 4
            contentItem: Rectangle {
                implicitHeight: 1
                color: Design.colors.divider
            }
        }
    }
    Component {
        id: entry
        Basic.MenuItem {
            id: item
            property int row: -1
            property string title
            property string itemId
            objectName: "speakerCountMenu." + item.itemId
            text: item.title
            implicitHeight: 26
            leftPadding: 8
            rightPadding: 8
            Accessible.name: item.title
            Keys.onReturnPressed: item.clicked()
            Keys.onEnterPressed: item.clicked()
            contentItem: Text {
                text: item.title
                textFormat: Text.PlainText
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 13
                color: Design.colors.primaryText
            }
            background: Rectangle {
                radius: 4
                color: item.highlighted ? Design.colors.sidebarSelected : "transparent"
            }
            onTriggered: root.items.choose(item.row)
        }
    }
}
