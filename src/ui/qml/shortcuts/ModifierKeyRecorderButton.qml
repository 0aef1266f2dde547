pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The hold-to-record key's recorder: a click or Space starts listening, and
// the first modifier key pressed or let go is the key chosen.
RecorderPushButton {
    id: root
    required property ModifierKeyRecorderButtonModel recorder

    objectName: "modifierKeyRecorderButton"
    title: root.recorder.title
    recording: root.recorder.isRecording
    onClicked: {
        root.forceActiveFocus(Qt.MouseFocusReason);
        root.recorder.buttonClicked();
    }

    Keys.onShortcutOverride: event => event.accepted = root.recorder.isRecording
    Keys.onPressed: event => {
        if (!root.recorder.isRecording)
            return;
        root.recorder.handleFlagsChanged(event.nativeScanCode, true, event.isAutoRepeat);
        event.accepted = true;
    }
    Keys.onReleased: event => {
        if (!root.recorder.isRecording)
            return;
        root.recorder.handleFlagsChanged(event.nativeScanCode, false, event.isAutoRepeat);
        event.accepted = true;
    }
}
