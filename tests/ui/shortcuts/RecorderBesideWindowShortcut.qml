import QtQuick
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// A recorder in a window that also has Ctrl+Q and Ctrl+W shortcuts, as the
// application's windows do.
Item {
    id: root
    required property ShortcutRecorderButtonModel recorder
    property int shortcutsFired: 0
    width: 300
    height: 80

    ShortcutRecorderButton {
        objectName: "hostedRecorder"
        anchors.centerIn: parent
        recorder: root.recorder
    }
    Shortcut {
        sequences: ["Ctrl+Q", "Ctrl+W"]
        context: Qt.WindowShortcut
        onActivated: root.shortcutsFired++
    }
}
