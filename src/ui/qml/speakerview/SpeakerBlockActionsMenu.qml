pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels

// A block header's "More Actions": move the block to a speaker, or merge it
// with the previous or next block's speaker where that is another one. The
// menu is made as it opens, from the blocks as they are then. A pick runs a
// turn later, once the menu's handler has returned: the move rebuilds the
// rows, this one among them.
PressButton {
    id: root
    required property SpeakerMoves moves
    required property int blockId
    property bool blocked: false
    objectName: "speakerBlockActions"
    focusPolicy: Qt.TabFocus
    enabled: !root.blocked
    opacity: root.enabled ? 1 : 0.4
    focusRingRadius: 9
    padding: 2
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: root.moves.moreActionsTitle
    Basic.ToolTip.visible: root.hovered
    Basic.ToolTip.text: root.moves.moreActionsTitle
    Basic.ToolTip.delay: 600
    contentItem: MurmurSymbol {
        name: "ellipsis.circle"
        size: 15
        color: Design.colors.secondaryText
    }
    onClicked: {
        actions.rebuild()
        actions.popup(root, 0, root.height)
    }

    Basic.Menu {
        id: actions
        objectName: "speakerBlockActionsMenu"
        topPadding: 4
        bottomPadding: 4
        leftPadding: 4
        rightPadding: 4
        background: Rectangle {
            implicitWidth: 240
            implicitHeight: 20
            radius: 8
            color: Design.colors.cardBackground
            border.width: 1
            border.color: Design.colors.subtleBorder
        }

        function rebuild() {
            // The move submenu stays first; the merges after it are made anew.
            while (actions.count > 1)
                actions.takeItem(1).destroy()
            const movable = root.moves.canMoveBlock(root.blockId)
            moveMenu.entries = root.moves.blockMoveItems(root.blockId)
            moveMenu.enabled = movable
            const moveItem = actions.itemAt(0)
            moveItem.enabled = movable
            moveItem.objectName = "speakerBlockActions.moveItem"
            const neighbours = [[-1, root.moves.mergePreviousTitle, "speakerBlockActions.mergePrevious"],
                                [1, root.moves.mergeNextTitle, "speakerBlockActions.mergeNext"]]
            for (const [offset, title, name] of neighbours) {
                if (root.moves.neighbourSpeaker(root.blockId, offset).length === 0)
                    continue
                actions.addItem(merge.createObject(actions.contentItem, {offset: offset, title: title,
                                                                         objectName: name, enabled: movable}))
            }
        }

        SpeakerMoveMenu {
            id: moveMenu
            objectName: "speakerBlockActions.move"
            title: root.moves.moveBlockTitle
            onChosen: speakerId => root.moves.pickBlockMove(root.blockId, speakerId)
        }
    }

    Component {
        id: merge
        Basic.MenuItem {
            id: item
            property int offset: 0
            property string title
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
                opacity: item.enabled ? 1 : 0.4
            }
            background: Rectangle {
                radius: 4
                color: item.highlighted ? Design.colors.sidebarSelected : "transparent"
            }
            onTriggered: root.moves.pickMerge(root.blockId, item.offset)
        }
    }
}
