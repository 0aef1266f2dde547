pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// A key-combination recorder: a click or Space starts listening, and the
// next key press is the recorder's, shortcuts of the window included, so
// that Ctrl+Q and Ctrl+W reach it rather than quit or close.
RecorderPushButton {
    id: root
    required property ShortcutRecorderButtonModel recorder

    objectName: "shortcutRecorderButton"
    title: root.recorder.title
    recording: root.recorder.isRecording
    Accessible.description: root.recorder.helpText
    onClicked: {
        root.forceActiveFocus(Qt.MouseFocusReason);
        root.recorder.buttonClicked();
    }

    Keys.onShortcutOverride: event => event.accepted = root.recorder.isRecording
    Keys.onPressed: event => {
        if (!root.recorder.isRecording)
            return;
        // Modifiers held alone stay with the recorder too, but leave it
        // listening.
        root.recorder.handleRecordedKeyDown(event.nativeScanCode, event.modifiers);
        event.accepted = true;
    }
}
