pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// One paragraph of a note's page: its start time as a button that plays
// from there, its text (segment by segment, or a meeting paragraph's
// lines) and its edit buttons. Everything but the two hover flags comes
// from the page, and every action goes back to it as a signal; the view
// never changes the note.
FocusScope {
    id: root
    required property transcriptParagraph paragraph
    property bool isHighlighted: false
    // The playing text in the paragraph's characters; empty when none.
    property var highlightRange: null
    // The page's PlaybackRangeFeed of the same, in place of highlightRange
    // when set.
    property PlaybackRangeFeed highlightFeed: null
    property string searchText
    property real fontSize: 16
    property real lineSpacing: 7
    property bool canEdit: false
    property bool isEditing: false
    // The editor's text, owned by the page: every keystroke comes back as
    // editBufferEdited.
    property string editBuffer
    // The time column of the meeting layout.
    property real meetingGutterWidth: 44

    signal timestampTapped()
    signal segmentTapped(real seconds)
    signal beginEditRequested()
    signal saveEditRequested()
    signal cancelEditRequested()
    signal editBufferEdited(string text)

    // Follow the pointer a turn of the event loop later.
    property bool isTimestampHovered: false
    property bool isHovered: false
    // The pencil shows under the pointer, and while the paragraph has the
    // keyboard focus so that Tab reaches it.
    readonly property bool showsPencil: root.canEdit && !root.isEditing && (root.isHovered || root.activeFocus)
    readonly property bool isMeetingLayout: reader.isMeeting

    objectName: "transcriptParagraphView"
    implicitHeight: layouts.implicitHeight

    TranscriptParagraphReader {
        id: reader
        paragraph: root.paragraph
        searchText: root.searchText
    }

    // The whole rectangle, gaps included, is the paragraph's hover shape.
    HoverHandler {
        id: paragraphHover
        onHoveredChanged: paragraphHoverDispatch.restart()
    }
    Timer {
        id: paragraphHoverDispatch
        interval: 0
        onTriggered: {
            if (paragraphHover.hovered !== root.isHovered)
                root.isHovered = paragraphHover.hovered
        }
    }

    // Each layout, and the editor, is made only while it shows, so that a
    // long list of paragraphs holds neither an editor nor both layouts. A
    // Repeater of one makes it: Qt 6.4's Loader refuses the components of a
    // file with bound components ("Cannot instantiate bound component
    // outside its creation context").
    Column {
        id: layouts
        width: root.width
        Repeater {
            model: reader.isMeeting ? 0 : 1
            delegate: plainLayout
        }
        Repeater {
            model: reader.isMeeting ? 1 : 0
            delegate: meetingLayout
        }
    }

    Component {
        id: editorComponent
        AutoSizingTextEditor {
            objectName: "paragraphEditor"
            width: parent ? parent.width : 0
            fontSize: root.fontSize
            lineSpacing: root.lineSpacing
            autoFocus: false
            text: root.editBuffer
            onTextChanged: {
                if (text !== root.editBuffer)
                    root.editBufferEdited(text)
            }
        }
    }

    Component {
        id: plainLayout
        Column {
            width: root.width
            spacing: 10

            Item {
                width: parent.width
                height: Math.max(timeButton.implicitHeight, plainControls.implicitHeight)

                PressButton {
                    id: timeButton
                    objectName: "paragraphTimeButton"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    focusPolicy: Qt.TabFocus
                    enabled: !root.isEditing
                    onClicked: root.timestampTapped()
                    Accessible.role: Accessible.Button
                    Accessible.name: reader.timestampAccessibleName
                    ToolTip.visible: timeButton.hovered
                    ToolTip.text: reader.playFromTimestampText
                    ToolTip.delay: 500
                    HoverHandler {
                        id: timeHover
                        onHoveredChanged: timeHoverDispatch.restart()
                    }
                    Timer {
                        id: timeHoverDispatch
                        interval: 0
                        onTriggered: {
                            if (timeHover.hovered !== root.isTimestampHovered)
                                root.isTimestampHovered = timeHover.hovered
                        }
                    }
                    contentItem: Text {
                        objectName: "paragraphTimeLabel"
                        text: reader.timestampLabel
                        textFormat: Text.PlainText
                        font.family: "monospace"
                        font.pixelSize: 12
                        color: root.isTimestampHovered
                               ? Design.colors.withOpacity(Design.colors.secondaryText, 0.65)
                               : Design.colors.secondaryText
                        Accessible.ignored: true
                    }
                }
                ParagraphEditControls {
                    id: plainControls
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    isEditing: root.isEditing
                    showsPencil: root.showsPencil
                    saveText: reader.saveText
                    cancelText: reader.cancelText
                    editText: reader.editText
                    onSaveRequested: root.saveEditRequested()
                    onCancelRequested: root.cancelEditRequested()
                    onEditRequested: root.beginEditRequested()
                }
            }

            TranscriptSegmentTextView {
                visible: !root.isEditing
                width: parent.width
                paragraph: root.paragraph
                isHighlighted: root.isHighlighted
                highlightRange: root.highlightRange
                highlightFeed: root.highlightFeed
                searchText: root.searchText
                font.pixelSize: root.fontSize
                lineGap: root.lineSpacing
                onSegmentTapped: seconds => root.segmentTapped(seconds)

                TranscriptBodyAccessible {
                    objectName: "paragraphBodyAccessible"
                    anchors.fill: parent
                    label: root.paragraph.text
                    actions: root.canEdit
                             ? [{ id: "edit", name: reader.editText },
                                { id: "play", name: reader.playFromTimestampText }]
                             : [{ id: "play", name: reader.playFromTimestampText }]
                    onActionTriggered: id => {
                        if (id === "edit")
                            root.beginEditRequested()
                        else
                            root.timestampTapped()
                    }
                }
            }
            Repeater {
                model: root.isEditing ? 1 : 0
                delegate: editorComponent
            }
        }
    }

    Component {
        id: meetingLayout
        Row {
            width: root.width
            spacing: 14

            PressButton {
                id: clockButton
                objectName: "paragraphTimeButton"
                width: root.meetingGutterWidth
                topPadding: 2
                focusPolicy: Qt.TabFocus
                enabled: !root.isEditing
                onClicked: root.timestampTapped()
                Accessible.role: Accessible.Button
                Accessible.name: reader.clockAccessibleName
                ToolTip.visible: clockButton.hovered
                ToolTip.text: reader.playFromTimestampText
                ToolTip.delay: 500
                contentItem: Text {
                    objectName: "paragraphTimeLabel"
                    text: reader.clockLabel
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: 12
                    color: Design.colors.secondaryText
                    Accessible.ignored: true
                }
            }

            Column {
                width: Math.max(0, parent.width - root.meetingGutterWidth - 14)
                spacing: 10

                Item {
                    visible: !root.isEditing
                    width: parent.width
                    height: content.implicitHeight

                    MeetingParagraphContent {
                        id: content
                        width: parent.width
                        lines: reader.meetingLines
                        fontSize: root.fontSize
                        lineSpacing: root.lineSpacing
                    }
                    // A single tap anywhere on the lines plays from the
                    // paragraph's start. The lines' words cannot be
                    // selected, so the pointer keeps its arrow over them
                    // rather than the text's I-beam.
                    Item {
                        objectName: "meetingParagraphTapArea"
                        anchors.fill: parent
                        TapHandler {
                            onTapped: root.timestampTapped()
                        }
                        HoverHandler {
                            cursorShape: Qt.ArrowCursor
                        }
                    }
                    ParagraphEditControls {
                        anchors.top: parent.top
                        anchors.right: parent.right
                        isEditing: root.isEditing
                        showsPencil: root.showsPencil
                        saveText: reader.saveText
                        cancelText: reader.cancelText
                        editText: reader.editText
                        onSaveRequested: root.saveEditRequested()
                        onCancelRequested: root.cancelEditRequested()
                        onEditRequested: root.beginEditRequested()
                    }
                }
                Row {
                    visible: root.isEditing
                    anchors.right: parent.right
                    spacing: 12
                    ParagraphEditControls {
                        isEditing: root.isEditing
                        showsPencil: root.showsPencil
                        saveText: reader.saveText
                        cancelText: reader.cancelText
                        editText: reader.editText
                        onSaveRequested: root.saveEditRequested()
                        onCancelRequested: root.cancelEditRequested()
                        onEditRequested: root.beginEditRequested()
                    }
                }
                Repeater {
                    model: root.isEditing ? 1 : 0
                    delegate: editorComponent
                }
            }
        }
    }
}
