pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.Ui

// A meeting paragraph as a small conversation: the side is named where it
// changes, lines of one side follow closely, and a line that only says
// "(silence)" is set apart. No band and no links: a tap on the paragraph
// belongs to the paragraph view around it.
Column {
    id: root
    // Per line, as the paragraph reader gives them: speaker, text, isMe,
    // showsSpeaker, topPadding, isSilence, searchMarks.
    property var lines: []
    property real fontSize: 16
    property real lineSpacing: 7

    objectName: "meetingParagraphContent"
    spacing: 0

    Repeater {
        model: root.lines
        delegate: Column {
            id: line
            required property var modelData
            required property int index
            objectName: "meetingLine" + line.index
            width: root.width
            topPadding: line.modelData.topPadding
            spacing: 5

            SpeakerNameTag {
                objectName: "meetingLineSpeaker" + line.index
                visible: line.modelData.showsSpeaker
                name: line.modelData.speaker
                color: line.modelData.isMe ? Design.colors.accent : Design.colors.secondaryText
            }
            Text {
                objectName: "meetingLineSilence" + line.index
                visible: line.modelData.isSilence
                width: parent.width
                text: line.modelData.text
                textFormat: Text.PlainText
                font.pixelSize: root.fontSize - 2
                font.italic: true
                color: Design.colors.withOpacity(Design.colors.secondaryText, 0.65)
            }
            TranscriptTextView {
                objectName: "meetingLineText" + line.index
                visible: !line.modelData.isSilence
                width: parent.width
                activeFocusOnPress: false
                activeFocusOnTab: false
                selectByMouse: false
                color: Design.colors.primaryText
                font.pixelSize: root.fontSize
                lineGap: root.lineSpacing
                transcript: line.modelData.text
                searchMarks: line.modelData.searchMarks
                Accessible.ignored: true
            }
        }
    }
}
