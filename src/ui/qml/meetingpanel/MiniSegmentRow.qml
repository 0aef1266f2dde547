pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// One transcript segment as a row of the live panel's lists: the start time
// in a narrow column, then the optional speaker chip above the text. The
// time sits on the first text baseline of the second column, so every row's
// time lines up with its first line; the texts start 70 points in. A silence
// placeholder is drawn small, dimmed and in italics. Plain text throughout,
// never markup. The screen reader reads the row as one element.
Item {
    id: root
    objectName: "miniSegmentRow"

    property string timeText
    property bool showSpeakerLabel
    property string speakerText
    property int dotTone: LivePanelSpeakerLabel.SecondaryText
    property int paletteIndex: -1
    property string text
    property bool isSilence
    property string accessibleText

    readonly property real leadingInset: 14
    readonly property real trailingInset: 14
    readonly property real timeColumnWidth: 46
    readonly property real columnSpacing: 10
    readonly property real labelSpacing: 4
    readonly property real lineGap: 2
    readonly property real topInset: root.showSpeakerLabel ? 10 : 4
    readonly property real bottomInset: 4
    readonly property real textX: root.leadingInset + root.timeColumnWidth + root.columnSpacing
    readonly property font silenceFont: Qt.font({
        pixelSize: LivePanelStyle.captionFont.pixelSize,
        weight: LivePanelStyle.captionFont.weight,
        italic: true
    })

    implicitHeight: root.topInset + column.height + root.bottomInset
    Accessible.role: Accessible.StaticText
    Accessible.name: root.accessibleText

    Text {
        id: time
        objectName: "miniSegmentTime"
        x: root.leadingInset
        width: root.timeColumnWidth
        // On the first baseline of the second column: the chip's name when
        // it shows, else the text's first line.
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
    FontMetrics {
        id: bodyMetrics
        font: body.font
    }

    Column {
        id: column
        x: root.textX
        y: root.topInset
        width: Math.max(0, root.width - root.textX - root.trailingInset)
        spacing: root.labelSpacing

        LivePanelSpeakerLabel {
            id: chip
            objectName: "miniSegmentSpeaker"
            visible: root.showSpeakerLabel
            width: Math.min(implicitWidth, column.width)
            text: root.speakerText
            dotTone: root.dotTone
            paletteIndex: root.paletteIndex
            Accessible.ignored: true
        }
        Text {
            id: body
            objectName: "miniSegmentText"
            width: column.width
            text: root.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: root.isSilence ? root.silenceFont : LivePanelStyle.bodyFont
            color: root.isSilence ? LivePanelStyle.secondaryText(Design.colors)
                                  : LivePanelStyle.primaryText(Design.colors)
            lineHeightMode: Text.FixedHeight
            lineHeight: bodyMetrics.height + root.lineGap
            Accessible.ignored: true
        }
    }
}
