pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The row of a block whose sentence is open: the block's pieces before it,
// the sentence in its editor (or as plain text when it can only be moved),
// the edit toolbar (move the sentence, Cancel, Save or Done), and the
// pieces after it. Return saves and Escape cancels from the editor; a
// sentence is one line, so a line break has no place in it. Every action
// runs a turn later: it rebuilds the rows, and so this row, whose handler
// must have returned by then.
Column {
    id: root
    required property SpeakerSentenceEditor editor
    required property SpeakerMoves moves
    // The block's speaker, the editor's name for the screen reader.
    property string speakerName
    property real fontSize: 16
    property real lineSpacing: 7
    signal linkClicked(string address)
    objectName: "speakerSentenceEdit"
    spacing: 6

    TranscriptTextView {
        objectName: "speakerSentenceEdit.before"
        visible: root.editor.beforeText.length > 0
        width: root.width
        transcript: root.editor.beforeText
        links: root.editor.beforeLinks
        lineGap: root.lineSpacing
        font.pixelSize: root.fontSize
        color: Design.colors.primaryText
        onLinkClicked: address => root.linkClicked(address)
    }

    AutoSizingTextEditor {
        id: field
        objectName: "speakerSentenceEditor"
        visible: root.editor.isTextEditing
        width: root.width
        fontSize: root.fontSize
        lineSpacing: root.lineSpacing
        autoFocus: root.editor.isTextEditing
        text: root.editor.editBuffer
        onTextChanged: {
            if (field.text !== root.editor.editBuffer)
                root.editor.editBuffer = field.text
        }
        submitsOnReturn: true
        accessibleName: root.speakerName
        onSubmitted: root.editor.requestFinish()
        onCancelled: root.editor.requestCancel()
    }

    Text {
        objectName: "speakerSentenceSelected"
        visible: !root.editor.isTextEditing
        width: root.width
        text: root.editor.editBuffer
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        lineHeightMode: Text.FixedHeight
        lineHeight: root.fontSize * 1.2 + root.lineSpacing
        font.pixelSize: root.fontSize
        color: Design.colors.primaryText
    }

    Item {
        objectName: "speakerSentenceEdit.toolbar"
        width: root.width
        height: Math.max(moveButton.implicitHeight, finishButton.implicitHeight)

        PressButton {
            id: moveButton
            objectName: "speakerSentenceEdit.move"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            focusPolicy: Qt.TabFocus
            enabled: root.moves.revision >= 0 && root.editor.segmentId >= 0 && root.moves.canMoveSentence()
            opacity: moveButton.enabled ? 1 : 0.4
            padding: 2
            Accessible.role: Accessible.ButtonMenu
            Accessible.name: root.moves.moveSentenceTitle
            contentItem: Row {
                spacing: 5
                MurmurSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "person.crop.circle.badge.checkmark"
                    size: 14
                    color: Design.colors.secondaryText
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.moves.moveSentenceTitle
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Design.colors.secondaryText
                }
            }
            onClicked: {
                sentenceMenu.entries = root.moves.sentenceMoveItems()
                sentenceMenu.popup(moveButton, 0, moveButton.height)
            }
            SpeakerMoveMenu {
                id: sentenceMenu
                objectName: "speakerSentenceEdit.moveMenu"
                onChosen: speakerId => root.moves.pickSentenceMove(speakerId)
            }
        }

        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            SecondaryButton {
                objectName: "speakerSentenceEdit.cancel"
                size: PrimaryButton.Compact
                text: root.editor.cancelTitle
                Accessible.name: root.editor.cancelTitle
                onClicked: root.editor.requestCancel()
            }
            PrimaryButton {
                id: finishButton
                objectName: "speakerSentenceEdit.finish"
                size: PrimaryButton.Compact
                text: root.editor.finishTitle
                Accessible.name: root.editor.finishTitle
                onClicked: root.editor.requestFinish()
            }
        }
    }

    TranscriptTextView {
        objectName: "speakerSentenceEdit.after"
        visible: root.editor.afterText.length > 0
        width: root.width
        transcript: root.editor.afterText
        links: root.editor.afterLinks
        lineGap: root.lineSpacing
        font.pixelSize: root.fontSize
        color: Design.colors.primaryText
        onLinkClicked: address => root.linkClicked(address)
    }
}
