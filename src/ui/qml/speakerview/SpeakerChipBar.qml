pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.ViewModels

// Above the rows: a chip per speaker, wrapping as the width asks, then the
// page's "Not right?" re-run link when it gives one. Nothing at all while
// the blocks have no speaker to show.
Item {
    id: root
    // Set by the view once the bar is made.
    property SpeakerChipEdits edits: null
    property var speakerIds: []
    property SpeakerRerunMenu rerunMenu: null
    objectName: "speakerChipBar"
    visible: root.edits !== null && root.speakerIds.length > 0
    implicitHeight: root.visible ? Math.max(chips.implicitHeight, rerun.visible ? rerun.height + 3 : 0) + 14 : 0

    Flow {
        id: chips
        objectName: "speakerChipBarChips"
        width: root.width - (rerun.visible ? rerun.width + 12 : 0)
        spacing: 6
        Repeater {
            model: root.visible ? root.speakerIds : []
            delegate: SpeakerChip {
                required property string modelData
                edits: root.edits
                speakerId: modelData
            }
        }
    }
    Row {
        id: rerun
        anchors.right: parent.right
        y: 3
        visible: root.rerunMenu !== null && root.visible
        // A Repeater of at most one: Qt 6.4 cannot load a bound inline
        // component into a bar made from its own file.
        Repeater {
            model: rerun.visible ? [root.rerunMenu] : []
            delegate: SpeakerRerunLink {
                required property SpeakerRerunMenu modelData
                rerun: modelData
            }
        }
    }
}
