pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// A block's first row's head: its speaker's name tag, which opens the
// rename popover; for uncertain remote speech that can be handed to a
// speaker, the dashed chip that opens the list of speakers instead. Both
// read to the screen reader as the block's heading.
Item {
    id: root
    required property SpeakerChipEdits edits
    required property int blockId
    required property string speakerId
    required property string speakerName
    required property int speakerColorIndex
    required property bool isUncertainRemote
    required property real startTime
    readonly property bool assigns: root.edits.revision, root.isUncertainRemote
                                    && root.edits.showsAssignButton(root.blockId)
    readonly property bool renames: !root.isUncertainRemote && root.speakerId.length > 0
    implicitWidth: root.assigns ? assign.implicitWidth : tag.implicitWidth
    implicitHeight: root.assigns ? assign.implicitHeight : tag.implicitHeight

    SpeakerHeadingButton {
        id: tag
        objectName: "speakerRowName"
        visible: !root.assigns
        // A tag for uncertain remote speech that cannot be assigned shows,
        // but does nothing.
        acts: root.renames && root.edits.canRename
        accessibleName: root.edits.revision, root.edits.blockHeaderAccessibleName(root.blockId)
        hint: root.renames ? root.edits.renameHelp : ""
        tooltip: root.renames ? root.edits.renameHelp : (root.isUncertainRemote ? root.edits.othersHelp : "")
        onActivated: root.edits.beginBlockRename(root.blockId)
        // Only the shown label takes room in the row.
        Row {
            id: tagLabel
            SpeakerNameTag {
                visible: !root.isUncertainRemote
                name: root.speakerName
                color: Design.colors.speakerViewColor(root.speakerColorIndex)
                Accessible.ignored: true
            }
            UncertainRemoteChipLabel {
                visible: root.isUncertainRemote
                name: root.speakerName
                Accessible.ignored: true
            }
        }
        SpeakerRenamePopover {
            edits: root.edits
            speakerId: root.speakerId
            anchorItem: tag
            wanted: root.renames && root.edits.renamingBlockID === root.blockId
        }
    }

    SpeakerHeadingButton {
        id: assign
        objectName: "speakerAssign." + root.blockId
        visible: root.assigns
        acts: root.edits.revision, root.edits.canAssignBlock(root.blockId)
        // Handed away, the block's head becomes the speaker's tag.
        focusHeir: tag
        opacity: assign.acts ? 1 : 0.5
        accessibleName: root.edits.revision, root.edits.blockHeaderAccessibleName(root.blockId)
        hint: root.edits.moveBlockText
        tooltip: root.edits.moveBlockText
        onActivated: root.edits.beginUncertainAssignment(root.blockId)
        UncertainRemoteChipLabel {
            name: root.speakerName
            Accessible.ignored: true
        }
        SpeakerAssignPopover {
            edits: root.edits
            blockId: root.blockId
            anchorItem: assign
            wanted: root.assigns && root.edits.assigningOthersBlockID === root.blockId
        }
    }
}
