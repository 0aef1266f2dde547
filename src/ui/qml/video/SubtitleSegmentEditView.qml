pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// One cue of the video page's list: its time above its text, the playing
// cue banded, the search's matches marked (the selected one stronger). A
// click seeks, a double click seeks and edits; while editing it is an
// editor of the page's draft with Cancel and Save. It owns no cue data:
// every intent goes to the page as a signal. The keyboard reaches it by
// Tab (Space or Return seeks) and its pencil next.
Item {
    id: root
    required property string segmentText
    required property real startTime
    required property real endTime
    // The page's draft of this cue; the editor reports each change of it.
    required property string editedText
    required property bool isActive
    required property bool isEditing
    // The search's matches in the text, {start, end, isCurrent} in UTF-16
    // code units, as VideoTranscriptSearch.marksFor gives them (a current
    // one only on the cue of the selected match).
    required property var marks
    signal seek()
    signal beginEditing()
    signal cancelEditing()
    signal save()
    signal editedTextEdited(string text)

    objectName: "subtitleSegmentEditView"
    // The parts' heights summed by binding, not read from the Column that
    // places them: a Column finds its height only when it is next polished,
    // so each row the list makes as it scrolls would grow after the list
    // had placed it and lay the list out again.
    implicitHeight: 2 * content.y + timeLine.height + content.spacing
                    + (root.isEditing ? content.editorHeight : rowText.height)
    activeFocusOnTab: !root.isEditing

    SubtitleSegmentEditRowModel {
        id: rowModel
        text: root.segmentText
        startTime: root.startTime
        endTime: root.endTime
        isActive: root.isActive
        isEditing: root.isEditing
        isHovered: hover.hovered
        hasKeyboardFocus: root.activeFocus || pencil.activeFocus
        marks: root.marks
        dark: Design.dark
        editedText: root.editedText
    }

    // The editor comes in with the editing state; the keyboard goes into it
    // on the next turn, once it is there.
    Connections {
        target: rowModel
        function onFocusEditorRequested() {
            const editor = editorRepeater.itemAt(0)
            if (root.isEditing && editor)
                editor.forceActiveFocus(Qt.OtherFocusReason)
        }
    }

    Keys.onSpacePressed: event => root.activate(event)
    Keys.onReturnPressed: event => root.activate(event)
    Keys.onEnterPressed: event => root.activate(event)
    function activate(event: KeyEvent) {
        if (root.isEditing) {
            event.accepted = false
            return
        }
        root.seek()
    }

    Rectangle {
        objectName: "subtitleRowFill"
        anchors.fill: parent
        radius: 6
        antialiasing: true
        color: rowModel.showsHoverFill ? Design.colors.withOpacity(Design.colors.secondaryText, 0.08) : "transparent"
        Behavior on color {
            enabled: !Design.reduceMotion
            ColorAnimation {
                duration: Tokens.hoverAnimation.duration
                easing: Tokens.hoverAnimation.easing
            }
        }
    }

    HoverHandler {
        id: hover
    }

    // The whole row takes clicks, its margins and text alike; an edited row
    // leaves them to its editor and buttons. The first click of a double
    // click has sought already.
    function tapped(tapCount: int) {
        if (root.isEditing)
            return
        if (tapCount === 1)
            root.seek()
        else if (tapCount === 2)
            root.beginEditing()
    }
    TapHandler {
        id: tap
        enabled: !root.isEditing
        onTapped: root.tapped(tap.tapCount)
    }

    FocusRing {
        target: root
        visible: root.activeFocus
    }

    // One button for the screen reader, its default action seeking and
    // "Edit subtitle" editing; while editing a container of the time, the
    // editor and the two buttons.
    NoteCardAccessible {
        id: accessible
        objectName: "subtitleRowAccessible"
        anchors.fill: parent
        label: rowModel.accessibleLabel
        button: rowModel.accessibleButton
        container: !rowModel.accessibleButton
        actions: rowModel.accessibleActions
        onActionTriggered: id => {
            if (!root.isEditing)
                root.beginEditing()
        }
        onDefaultActionTriggered: {
            if (!root.isEditing)
                root.seek()
        }

        Column {
            id: content
            // The editor's height while there is one.
            property real editorHeight: 0
            x: 12
            y: 9
            width: root.width - 24
            spacing: 5

            Item {
                id: timeLine
                width: parent.width
                height: 14

                Text {
                    objectName: "subtitleRowTime"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: rowModel.timeLabel
                    font.family: "monospace"
                    font.pixelSize: 11
                    color: Design.colors.secondaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: rowModel.timeLabel
                }

                PressButton {
                    id: pencil
                    objectName: "subtitleRowEditButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    padding: 2
                    pressedScale: 0.9
                    focusRingRadius: 3
                    opacity: rowModel.showsEditButton ? 1 : 0
                    visible: pencil.opacity > 0
                    Behavior on opacity {
                        enabled: !Design.reduceMotion
                        NumberAnimation {
                            duration: Tokens.hoverAnimation.duration
                            easing: Tokens.hoverAnimation.easing
                        }
                    }
                    // Tab reaches it from the focused row; a click leaves the
                    // keyboard where it was.
                    focusPolicy: Qt.TabFocus
                    activeFocusOnTab: rowModel.showsEditButton
                    Accessible.name: rowModel.editSubtitleText
                    ToolTip.visible: pencil.hovered
                    ToolTip.text: rowModel.editSubtitleText
                    ToolTip.delay: 500
                    contentItem: MurmurSymbol {
                        name: "pencil"
                        size: 11
                        color: Design.colors.secondaryText
                    }
                    onClicked: root.beginEditing()
                }
            }

            TranscriptTextView {
                id: rowText
                objectName: "subtitleRowText"
                visible: !root.isEditing
                width: parent.width
                transcript: root.segmentText
                font.pixelSize: 14
                lineGap: 4
                // Only shown: a click on it is the row's, which a text item
                // that takes the press would never hear of.
                enabled: false
                color: rowModel.textColor
                playbackRange: rowModel.playbackRange
                searchMarks: rowModel.searchMarks
                currentSearchMarks: rowModel.currentSearchMarks
                currentSearchMarkColor: rowModel.currentSearchMarkColor
                searchMarkTextColor: rowModel.searchMarkTextColor
            }

            // Made while editing and gone after: a Repeater, since Qt 6.4's
            // Loader refuses a bound component.
            Repeater {
                id: editorRepeater
                model: root.isEditing ? 1 : 0
                delegate: editorComponent
            }
        }
    }

    // The editor of the draft: at least 44 and at most 100 points high, and
    // scrolling inside beyond that; Return types a line break and Tab goes
    // on to Cancel and Save. Focusing it focuses its field.
    Component {
        id: editorComponent

        FocusScope {
            id: editor
            width: content.width
            // By binding, as the row's own height (the Column's comes later).
            implicitHeight: scroller.height + editorColumn.spacing + Math.max(cancel.height, save.height)

            Binding {
                target: content
                property: "editorHeight"
                value: editor.implicitHeight
            }

            Column {
                id: editorColumn
                width: parent.width
                spacing: 6

                ScrollView {
                    id: scroller
                    objectName: "subtitleEditorScroller"
                    focus: true
                    width: editorColumn.width
                    height: Math.max(44, Math.min(100, field.implicitHeight))
                    clip: true
                    background: Rectangle {
                        radius: 6
                        antialiasing: true
                        color: Design.colors.cardBackground
                        border.width: 1
                        border.color: Design.colors.primaryText
                    }

                    TextArea {
                        id: field
                        objectName: "subtitleEditor"
                        focus: true
                        text: root.editedText
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        font.pixelSize: 14
                        color: Design.colors.messageText
                        selectionColor: Design.colors.withOpacity(Design.colors.accent, 0.35)
                        selectedTextColor: Design.colors.messageText
                        padding: 6
                        background: null
                        Accessible.role: Accessible.EditableText
                        Accessible.name: rowModel.editSubtitleText
                        // Tab leaves the text for the buttons rather than
                        // typing a tab into a subtitle.
                        Keys.onTabPressed: cancel.forceActiveFocus(Qt.TabFocusReason)
                        onTextChanged: {
                            if (field.text !== root.editedText)
                                root.editedTextEdited(field.text)
                        }
                    }
                }

                Row {
                    anchors.right: parent.right
                    spacing: 8

                    TextButton {
                        id: cancel
                        objectName: "subtitleEditorCancel"
                        anchors.verticalCenter: parent.verticalCenter
                        text: rowModel.cancelText
                        Accessible.name: rowModel.cancelText
                        onClicked: root.cancelEditing()
                    }
                    PrimaryButton {
                        id: save
                        objectName: "subtitleEditorSave"
                        anchors.verticalCenter: parent.verticalCenter
                        size: PrimaryButton.Compact
                        text: rowModel.saveText
                        Accessible.name: rowModel.saveText
                        enabled: rowModel.canSave
                        onClicked: root.save()
                    }
                }
            }
        }
    }
}
