pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// The multi-line editor of inline transcript edits: as tall as its text,
// from one line up, and never scrolling inside itself, so an edited text
// grows and shrinks in place inside the list or page around it. Drawn as a
// lightly tinted card with a bar on its leading edge. The text belongs to
// the caller: `text` changes with every keystroke, so a caller that binds
// it (`text: buffer`) and writes back on `textChanged` keeps its buffer in
// step. Plain text only.
Item {
    id: root
    property alias text: editor.text
    property real fontSize: 16
    property real lineSpacing: 7
    // Takes the keyboard focus on the next turn of the event loop after it
    // is made, once it is in its window.
    property bool autoFocus: false
    readonly property bool isFocused: editor.activeFocus
    // For a one-line text (a sentence): Return (without Shift) submits and
    // Escape cancels, instead of typing a line break or passing Escape on.
    property bool submitsOnReturn: false
    // What the screen reader calls the field.
    property string accessibleName
    signal submitted()
    signal cancelled()

    // The editor's document is the measure: a trailing line break is a line
    // of its own. The gap below the last line is not a gap between lines, so
    // it is left out; an empty TextEdit reports one line of its font without
    // the document's gap, which is already one line high.
    readonly property real textHeight: editor.length === 0 ? editor.contentHeight
                                                           : Math.max(0, editor.contentHeight - root.lineSpacing)
    implicitWidth: editor.implicitWidth + 20
    implicitHeight: root.textHeight + 16

    Component.onCompleted: {
        if (root.autoFocus)
            autoFocusTimer.start()
    }
    Timer {
        id: autoFocusTimer
        interval: 0
        onTriggered: editor.forceActiveFocus()
    }

    Rectangle {
        objectName: "autoSizingTextEditorBackground"
        anchors.fill: parent
        radius: 6
        antialiasing: true
        color: Design.colors.withOpacity(Design.colors.primaryText, 0.05)
    }
    Rectangle {
        objectName: "autoSizingTextEditorBar"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.topMargin: 2
        anchors.bottomMargin: 2
        width: 3
        radius: 1.5
        antialiasing: true
        color: Design.colors.primaryText
    }

    // The keyboard's place, as on every stop Tab reaches: round the card
    // while its text takes the keys.
    FocusRing {
        target: root
        cornerRadius: 6
        visible: editor.activeFocus
    }

    TextEdit {
        id: editor
        objectName: "autoSizingTextEditorField"
        // 10 on the leading side for the bar, then 5 on each side inside.
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 15
        anchors.rightMargin: 5
        y: 8
        height: editor.contentHeight
        activeFocusOnTab: true
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        selectByMouse: true
        font.pixelSize: root.fontSize
        font.weight: Font.Normal
        color: Design.colors.messageText
        selectionColor: Design.colors.withOpacity(Design.colors.accent, 0.35)
        selectedTextColor: Design.colors.messageText
        Accessible.role: Accessible.EditableText
        Accessible.name: root.accessibleName

        Keys.onReturnPressed: event => {
            event.accepted = root.submitsOnReturn && !(event.modifiers & Qt.ShiftModifier)
            if (event.accepted)
                root.submitted()
        }
        Keys.onEnterPressed: event => {
            event.accepted = root.submitsOnReturn
            if (event.accepted)
                root.submitted()
        }
        Keys.onEscapePressed: event => {
            event.accepted = root.submitsOnReturn
            if (event.accepted)
                root.cancelled()
        }

        // Tab and Shift+Tab move between fields, as in every form, instead of
        // typing a tab into the transcript.
        Keys.onTabPressed: {
            const next = editor.nextItemInFocusChain(true)
            if (next && next !== editor)
                next.forceActiveFocus(Qt.TabFocusReason)
        }
        Keys.onBacktabPressed: {
            const previous = editor.nextItemInFocusChain(false)
            if (previous && previous !== editor)
                previous.forceActiveFocus(Qt.BacktabFocusReason)
        }

        EditorLineSpacing {
            textDocument: editor.textDocument
            lineSpacing: root.lineSpacing
        }
    }
}
