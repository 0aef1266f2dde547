pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.Ui

// An open tail line of the live preview, laid out as a segment row: its
// time, the optional speaker chip, then its firm words in full colour and
// the provisional words after them dimmed, in one wrapping text. Plain text
// throughout.
Item {
    id: root
    objectName: "meetingLivePreviewTailRow"

    property string timeText
    property bool showSpeakerLabel
    property string speakerText
    property int dotTone: LivePanelSpeakerLabel.SecondaryText
    property int paletteIndex: -1
    property string ink
    property string gray
    property string accessibleText
    readonly property string shownText: tailText.plainText

    readonly property real leadingInset: 14
    readonly property real trailingInset: 14
    readonly property real timeColumnWidth: 46
    readonly property real columnSpacing: 10
    readonly property real labelSpacing: 4
    readonly property real lineGap: 2
    readonly property real topInset: root.showSpeakerLabel ? 10 : 4
    readonly property real bottomInset: 4
    readonly property real textX: root.leadingInset + root.timeColumnWidth + root.columnSpacing

    implicitHeight: root.topInset + column.height + root.bottomInset
    Accessible.role: Accessible.StaticText
    Accessible.name: root.accessibleText

    Text {
        id: time
        objectName: "meetingLivePreviewTailTime"
        x: root.leadingInset
        width: root.timeColumnWidth
        y: root.topInset + (chip.visible ? chip.y + chip.verticalInset + chipMetrics.ascent
                                           : body.y + body.baselineOffset) - time.baselineOffset
        horizontalAlignment: Text.AlignRight
        text: root.timeText
        textFormat: Text.PlainText
        font: LivePanelStyle.captionDigitsFont
        color: LivePanelStyle.secondaryText(Design.colors)
        Accessible.ignored: true
    }
    FontMetrics {
        id: chipMetrics
        font: LivePanelStyle.captionStrongFont
    }

    Column {
        id: column
        x: root.textX
        y: root.topInset
        width: Math.max(0, root.width - root.textX - root.trailingInset)
        spacing: root.labelSpacing

        LivePanelSpeakerLabel {
            id: chip
            objectName: "meetingLivePreviewTailSpeaker"
            visible: root.showSpeakerLabel
            width: Math.min(implicitWidth, column.width)
            text: root.speakerText
            dotTone: root.dotTone
            paletteIndex: root.paletteIndex
            Accessible.ignored: true
        }
        TextEdit {
            id: body
            objectName: "meetingLivePreviewTailText"
            width: column.width
            readOnly: true
            selectByMouse: false
            activeFocusOnPress: false
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            font: LivePanelStyle.bodyFont
            leftPadding: 0
            rightPadding: 0
            topPadding: 0
            bottomPadding: 0
            Accessible.ignored: true

            MeetingLivePreviewTailText {
                id: tailText
                textDocument: body.textDocument
                ink: root.ink
                gray: root.gray
                inkColor: LivePanelStyle.primaryText(Design.colors)
                grayColor: LivePanelStyle.secondaryText(Design.colors)
                lineGap: root.lineGap
            }
        }
    }
}
