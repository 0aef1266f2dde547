pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The rename popover of one speaker, under its chip or name tag: a name
// field (Return saves, Escape cancels) over the speaker's default label,
// Cancel and Save, and, where the speaker may be merged, the "Same person
// as" list, whose pick merges once the popover has closed. Opens while
// `wanted` holds; the system's dismissal cancels.
Popup {
    id: root
    required property SpeakerChipEdits edits
    required property string speakerId
    required property bool wanted
    // Where the keyboard goes back to when the popover closes.
    required property Item anchorItem
    objectName: "speakerRenamePopover"
    parent: root.anchorItem
    x: 0
    y: root.anchorItem.height + 4
    // Qt 6.4 keeps a popup inside its window only within these margins.
    margins: 8
    padding: 14
    focus: true
    modal: false
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onWantedChanged: root.wanted ? root.open() : root.close()
    Component.onCompleted: {
        if (root.wanted)
            root.open()
    }
    onOpened: field.forceActiveFocus(Qt.PopupFocusReason)
    onClosed: {
        if (root.wanted)
            root.edits.cancelRename()
        root.anchorItem.forceActiveFocus(Qt.OtherFocusReason)
    }
    readonly property var candidates: root.edits.revision, root.edits.mergeCandidates(root.speakerId)
    readonly property bool showsMerge: root.edits.revision, root.edits.canMergeSpeaker(root.speakerId)
                                       && root.candidates.length > 0

    background: Rectangle {
        radius: 10
        antialiasing: true
        color: Design.colors.appBackground
        border.width: 1
        border.color: Design.colors.subtleBorder
    }

    Column {
        spacing: 10
        Accessible.role: Accessible.Dialog
        Accessible.name: root.edits.renameTitle

        // Inside the column: a popup sizes itself by a single content child.
        PopoverDismissal {
            dismisser: root.edits.renameMerge
            popup: root
        }
        Text {
            objectName: "speakerRenameTitle"
            text: root.edits.renameTitle
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Design.colors.primaryText
            Accessible.role: Accessible.Heading
            Accessible.name: root.edits.renameTitle
        }
        MurmurField {
            id: field
            objectName: "speakerRenameField"
            width: 200
            fieldHeight: 26
            font.pixelSize: 13
            text: root.edits.renameBuffer
            placeholderText: root.edits.revision, root.edits.defaultLabel(root.speakerId)
            onTextEdited: root.edits.renameBuffer = field.text
            Accessible.name: root.edits.renameTitle
            Accessible.description: field.placeholderText
            Keys.onReturnPressed: root.edits.commitRename(root.speakerId)
            Keys.onEnterPressed: root.edits.commitRename(root.speakerId)
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            SecondaryButton {
                objectName: "speakerRenameCancel"
                size: PrimaryButton.Compact
                text: root.edits.cancelTitle
                Accessible.name: root.edits.cancelTitle
                onClicked: root.edits.cancelRename()
            }
            PrimaryButton {
                objectName: "speakerRenameSave"
                size: PrimaryButton.Compact
                text: root.edits.saveTitle
                Accessible.name: root.edits.saveTitle
                onClicked: root.edits.commitRename(root.speakerId)
            }
        }
        Rectangle {
            visible: root.showsMerge
            width: 200
            height: 1
            color: Design.colors.divider
        }
        Column {
            objectName: "speakerMergeList"
            visible: root.showsMerge
            width: 200
            spacing: 2
            Text {
                objectName: "speakerMergeHeading"
                bottomPadding: 2
                text: root.edits.mergeHeading
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Design.colors.secondaryText
                Accessible.role: Accessible.Heading
                Accessible.name: root.edits.mergeHeading
            }
            Repeater {
                model: root.showsMerge ? root.candidates : []
                delegate: PressButton {
                    id: target
                    required property string modelData
                    objectName: "speakerMerge." + target.modelData
                    width: 200
                    topPadding: 4
                    bottomPadding: 4
                    focusPolicy: Qt.StrongFocus
                    readonly property string label: root.edits.revision, root.edits.speakerLabel(target.modelData)
                    Accessible.role: Accessible.Button
                    Accessible.name: target.label
                    Keys.onSpacePressed: target.clicked()
                    onClicked: root.edits.chooseMergeTarget(root.speakerId, target.modelData)
                    background: Rectangle {
                        radius: 4
                        color: target.hovered ? Design.colors.hoverFill : "transparent"
                    }
                    contentItem: Row {
                        spacing: 6
                        SpeakerDot {
                            anchors.verticalCenter: parent.verticalCenter
                            colorIndex: root.edits.speakerColorIndex(target.modelData)
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 200 - 13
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
}
