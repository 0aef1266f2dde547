import QtQuick
import Murmurscribe.Design

// The editor between two fields, its text in a buffer of the host's, with
// the application's quit and settings shortcuts.
Item {
    id: host
    width: 320
    height: 600
    property string buffer
    property int quits: 0
    property int settingsOpened: 0
    property bool makesFocusedEditor: false

    Shortcut {
        sequence: "Ctrl+Q"
        onActivated: host.quits += 1
    }
    Shortcut {
        sequence: "Ctrl+,"
        onActivated: host.settingsOpened += 1
    }
    Column {
        width: host.width
        spacing: 4
        TextInput {
            objectName: "before"
            width: 200
            height: 20
            focus: true
            activeFocusOnTab: true
        }
        AutoSizingTextEditor {
            objectName: "editor"
            width: 240
            text: host.buffer
            onTextChanged: host.buffer = text
        }
        TextInput {
            objectName: "after"
            width: 200
            height: 20
            activeFocusOnTab: true
        }
        Loader {
            objectName: "focusedEditorLoader"
            active: host.makesFocusedEditor
            width: 240
            sourceComponent: AutoSizingTextEditor {
                objectName: "focusedEditor"
                autoFocus: true
            }
        }
    }
}
