pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels

// One speaker of the chip bar: its colour and label in a capsule, at most
// 220 points wide with the label cut at the end. A press opens the
// speaker's rename popover; without renaming the chip is disabled at half
// opacity.
PressButton {
    id: root
    required property SpeakerChipEdits edits
    required property string speakerId
    objectName: "speakerChip." + root.speakerId
    readonly property string label: root.edits.revision, root.edits.speakerLabel(root.speakerId)
    enabled: root.edits.canRename
    opacity: root.enabled ? 1 : 0.5
    pressedScale: 0.96
    focusRingRadius: 11
    focusPolicy: Qt.StrongFocus
    leftPadding: 9
    rightPadding: 9
    implicitHeight: 22
    width: Math.min(root.implicitWidth, 220)
    Accessible.role: Accessible.Button
    Accessible.name: root.label
    Accessible.description: root.edits.renameHelp
    Keys.onSpacePressed: root.clicked()
    ToolTip.visible: root.hovered
    ToolTip.text: root.edits.renameHelp
    ToolTip.delay: 600
    onClicked: root.edits.beginChipRename(root.speakerId)

    background: Rectangle {
        objectName: "speakerChipCapsule"
        radius: height / 2
        antialiasing: true
        color: Design.colors.chipFill
        border.width: Design.increasedContrast ? 1 : 0
        border.color: Design.colors.secondaryText
    }
    contentItem: Row {
        spacing: 5
        SpeakerDot {
            anchors.verticalCenter: parent.verticalCenter
            colorIndex: root.edits.revision, root.edits.speakerColorIndex(root.speakerId)
        }
        Text {
            objectName: "speakerChipName"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 220 - root.leftPadding - root.rightPadding - 12)
            text: root.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: Design.colors.primaryText
            Accessible.ignored: true
        }
    }

    SpeakerRenamePopover {
        edits: root.edits
        speakerId: root.speakerId
        anchorItem: root
        wanted: root.edits.renamingChipSpeakerID === root.speakerId
    }
}
