pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Murmurscribe.Design

// The speakers a block or a sentence can go to, in the note's order; the
// one that already holds every piece carries a checkmark and can still be
// chosen. `entries` is a list of {speakerId, title, isChecked}; the items
// are made again whenever it is set.
Basic.Menu {
    id: root
    property var entries: []
    signal chosen(string speakerId)
    topPadding: 4
    bottomPadding: 4
    leftPadding: 4
    rightPadding: 4
    background: Rectangle {
        implicitWidth: 220
        implicitHeight: 20
        radius: 8
        color: Design.colors.cardBackground
        border.width: 1
        border.color: Design.colors.subtleBorder
    }

    onEntriesChanged: {
        while (root.count > 0)
            root.takeItem(0).destroy()
        for (const entry of root.entries)
            root.addItem(speaker.createObject(root.contentItem, {speakerId: entry.speakerId, title: entry.title,
                                                                 isChecked: entry.isChecked}))
    }

    Component {
        id: speaker
        Basic.MenuItem {
            id: item
            property string speakerId
            property string title
            property bool isChecked: false
            objectName: "speakerMoveMenu." + item.speakerId
            text: item.title
            implicitHeight: 26
            leftPadding: 8
            rightPadding: 8
            Accessible.name: item.title
            Accessible.checkable: true
            Accessible.checked: item.isChecked
            Keys.onReturnPressed: item.clicked()
            Keys.onEnterPressed: item.clicked()
            contentItem: Row {
                spacing: 6
                MurmurSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14
                    name: "checkmark"
                    size: 12
                    color: Design.colors.primaryText
                    opacity: item.isChecked ? 1 : 0
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: item.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    width: Math.min(implicitWidth, 220)
                    font.pixelSize: 13
                    color: Design.colors.primaryText
                }
            }
            background: Rectangle {
                radius: 4
                color: item.highlighted ? Design.colors.sidebarSelected : "transparent"
            }
            onTriggered: root.chosen(item.speakerId)
        }
    }
}
