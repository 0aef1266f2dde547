pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The speakers a block of uncertain remote speech can be handed to, the
// local user among them; a pick moves the block once the popover has
// closed. Opens while `wanted` holds; the system's dismissal picks nothing.
Popup {
    id: root
    required property SpeakerChipEdits edits
    required property int blockId
    required property bool wanted
    required property Item anchorItem
    objectName: "speakerAssignPopover"
    parent: root.anchorItem
    x: 0
    y: root.anchorItem.height + 4
    margins: 8
    padding: 10
    focus: true
    modal: false
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // A pick clears `wanted` from its press, and the close runs the picked
    // move, which rebuilds this block's row and so `wanted` again while it
    // is still being written: the close comes a turn later.
    onWantedChanged: root.wanted ? root.open() : closeLater.restart()
    // The targets are made from `wanted` too, and may come after the
    // opening that the same change set off: whichever is last focuses the
    // first target, so the keyboard lands on a speaker either way.
    onOpened: {
        if (targets.count > 0)
            targets.itemAt(0).forceActiveFocus(Qt.PopupFocusReason)
    }
    onClosed: {
        if (root.wanted)
            root.edits.dismissAssignment()
        root.anchorItem.forceActiveFocus(Qt.OtherFocusReason)
    }

    background: Rectangle {
        radius: 10
        antialiasing: true
        color: Design.colors.appBackground
        border.width: 1
        border.color: Design.colors.subtleBorder
    }

    Column {
        spacing: 2
        width: Math.max(200, implicitWidth)
        Accessible.role: Accessible.Dialog
        Accessible.name: root.edits.moveBlockText
        // Inside the column: a popup sizes itself by a single content child.
        PopoverDismissal {
            dismisser: root.edits.othersAssignment
            popup: root
        }
        Timer {
            id: closeLater
            interval: 0
            onTriggered: {
                if (!root.wanted)
                    root.close()
            }
        }
        Text {
            objectName: "speakerAssignHeading"
            leftPadding: 8
            rightPadding: 8
            bottomPadding: 4
            text: root.edits.moveBlockText
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: Design.colors.secondaryText
            Accessible.role: Accessible.Heading
            Accessible.name: root.edits.moveBlockText
        }
        Repeater {
            id: targets
            model: root.wanted ? root.edits.assignableSpeakerIDs() : []
            onItemAdded: (index, item) => {
                if (index === 0 && root.opened)
                    item.forceActiveFocus(Qt.PopupFocusReason)
            }
            delegate: PressButton {
                id: target
                required property string modelData
                objectName: "speakerAssignTarget." + target.modelData
                width: 200
                leftPadding: 8
                rightPadding: 8
                topPadding: 5
                bottomPadding: 5
                readonly property string label: root.edits.revision, root.edits.speakerLabel(target.modelData)
                Accessible.role: Accessible.Button
                Accessible.name: target.label
                Keys.onSpacePressed: target.clicked()
                onClicked: root.edits.assignUncertainBlock(root.blockId, target.modelData)
                background: Rectangle {
                    radius: 4
                    color: target.hovered ? Design.colors.hoverFill : "transparent"
                }
                contentItem: Row {
                    spacing: 6
                    SpeakerDot {
                        anchors.verticalCenter: parent.verticalCenter
                        diameter: 8
                        colorIndex: root.edits.speakerColorIndex(target.modelData)
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 200 - 16 - 14
                        text: target.label
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 13
                        color: Design.colors.primaryText
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
