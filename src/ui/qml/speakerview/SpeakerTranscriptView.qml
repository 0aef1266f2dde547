pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels

// A note read by speaker: one row per chunk of a speaker block, made as it
// comes into view; its time plays from there, the first row of a block
// carries the speaker's name, the text marks the playing pieces and the
// row's translation stands under it. All texts are plain text.
ListView {
    id: root
    required property SpeakerTranscriptViewModel viewModel
    // The page's "Not right?" link at the end of the chip bar, if it offers one.
    property SpeakerRerunMenu rerunMenu: null
    objectName: "speakerTranscriptView"
    model: root.viewModel
    clip: true
    activeFocusOnTab: false
    boundsBehavior: Flickable.StopAtBounds
    // A row scrolled out waits in the pool for the next one to come in:
    // making a row anew (its header's tags, popovers and menus) took a
    // scroll frame several times longer than laying out its text.
    reuseItems: true
    topMargin: 16
    bottomMargin: 16
    leftMargin: 24
    rightMargin: 24
    ScrollBar.vertical: ScrollBar {}

    // The row with the playing pieces, where it lies in the window, whenever
    // that changes: the page's back-to-current pill points at it.
    signal playingRowMoved(rect frame)

    // The host's follow: that chunk's row centred, without animation.
    function scrollToChunk(chunkId: string) {
        const row = root.viewModel.rowIndex(chunkId)
        if (row >= 0)
            root.positionViewAtIndex(row, ListView.Center)
    }

    // Qt 6.4's ListView cannot make a header from a component bound to this
    // file, so the bar comes from its own file and is fed here.
    header: Qt.createComponent("SpeakerChipBar.qml")
    Binding {
        target: root.headerItem
        when: root.headerItem !== null
        property: "width"
        value: root.width - root.leftMargin - root.rightMargin
    }
    Binding {
        target: root.headerItem
        when: root.headerItem !== null
        property: "edits"
        value: root.viewModel.chipEdits
    }
    Binding {
        target: root.headerItem
        when: root.headerItem !== null
        property: "speakerIds"
        value: root.viewModel.chipSpeakerIDs
    }
    Binding {
        target: root.headerItem
        when: root.headerItem !== null
        property: "rerunMenu"
        value: root.rerunMenu
    }

    delegate: Item {
        id: row
        required property int index
        required property string chunkId
        required property int blockId
        required property bool isEditingBlock
        required property string speakerId
        required property bool isUncertainRemote
        required property real startTime
        required property int topPadding
        required property bool showsHeader
        required property string speakerName
        required property int speakerColorIndex
        required property string timeText
        required property string timeAccessibleName
        required property string chunkText
        required property var links
        required property var playbackRange
        required property string translation
        objectName: "speakerRow." + row.chunkId
        width: ListView.view.width - root.leftMargin - root.rightMargin
        height: row.topPadding + Math.max(timeButton.implicitHeight, body.implicitHeight)
        // In the pool: out of sight, its properties those of the row it
        // showed last, so it never stands for the playing row.
        property bool pooled: false
        ListView.onPooled: row.pooled = true
        ListView.onReused: row.pooled = false
        readonly property bool isPlayingRow: !row.pooled && row.playbackRange.start !== undefined

        function reportFrame() {
            if (row.isPlayingRow)
                root.playingRowMoved(row.mapToItem(null, 0, 0, row.width, row.height))
        }
        onIsPlayingRowChanged: row.reportFrame()
        onYChanged: row.reportFrame()
        onHeightChanged: row.reportFrame()
        Connections {
            target: root
            enabled: row.isPlayingRow
            function onContentYChanged() { row.reportFrame() }
        }

        PressButton {
            id: timeButton
            objectName: "speakerRowTime"
            y: row.topPadding
            width: root.viewModel.timeColumnWidth
            focusPolicy: Qt.TabFocus
            enabled: root.viewModel.canPlay
            onClicked: root.viewModel.playRow(row.index)
            Accessible.role: Accessible.Button
            Accessible.name: row.timeAccessibleName
            ToolTip.visible: timeButton.hovered
            ToolTip.text: root.viewModel.playFromTimestampHelp
            ToolTip.delay: 500
            contentItem: Text {
                text: row.timeText
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                font.family: "monospace"
                font.pixelSize: 12
                color: Design.colors.secondaryText
                maximumLineCount: 1
                Accessible.ignored: true
            }
        }

        // The blocks of the speaker whose rename is open, tinted in the
        // speaker's colour.
        Rectangle {
            objectName: "rowHighlight"
            x: body.x - 8
            y: body.y - 7
            width: body.width + 16
            height: body.height + 14
            radius: 6
            visible: row.speakerId.length > 0 && root.viewModel.chipEdits.highlightedSpeakerID === row.speakerId
            color: Design.colors.withOpacity(Design.colors.speakerViewColor(row.speakerColorIndex), Design.colors.dark ? 0.1 : 0.06)
            Accessible.ignored: true
        }

        Column {
            id: body
            x: timeButton.width + 14
            y: row.topPadding
            width: row.width - body.x
            spacing: 5

            Row {
                visible: row.showsHeader
                spacing: 8
                SpeakerBlockHeader {
                    anchors.verticalCenter: parent.verticalCenter
                    edits: root.viewModel.chipEdits
                    blockId: row.blockId
                    speakerId: row.speakerId
                    speakerName: row.speakerName
                    speakerColorIndex: row.speakerColorIndex
                    isUncertainRemote: row.isUncertainRemote
                    startTime: row.startTime
                }
                SpeakerBlockActionsMenu {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.viewModel.isEditingEnabled
                    moves: root.viewModel.moves
                    blockId: row.blockId
                    blocked: root.viewModel.editsBlocked
                }
            }
            // Made only for the block in edit, so rows hold no editor.
            Repeater {
                model: row.isEditingBlock ? 1 : 0
                delegate: SpeakerSentenceEditLayout {
                    width: body.width
                    editor: root.viewModel.sentenceEditor
                    speakerName: row.speakerName
                    moves: root.viewModel.moves
                    fontSize: root.viewModel.fontSize
                    lineSpacing: root.viewModel.lineSpacing
                    onLinkClicked: address => root.viewModel.activateLink(row.index, address)
                }
            }
            TranscriptTextView {
                objectName: "speakerRowText"
                visible: !row.isEditingBlock
                width: body.width
                transcript: row.chunkText
                links: row.links
                playbackRange: row.playbackRange
                lineGap: root.viewModel.lineSpacing
                font.pixelSize: root.viewModel.fontSize
                color: Design.colors.primaryText
                onLinkClicked: address => root.viewModel.activateLink(row.index, address)
            }
            TextEdit {
                objectName: "speakerRowTranslation"
                visible: row.translation.length > 0
                width: body.width
                text: row.translation
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.pixelSize: root.viewModel.fontSize - 1
                color: Design.colors.secondaryText
            }
        }
    }
}
