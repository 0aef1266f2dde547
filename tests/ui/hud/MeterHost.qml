import QtQuick
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The level meter on the panel's dark ground, as the recording row places it.
Rectangle {
    id: root
    required property FloatingAudioLevelState levelState
    property bool processing: false
    width: 80
    height: 40
    color: "black"

    VoiceTypingMeterView {
        anchors.centerIn: parent
        levelState: root.levelState
        processing: root.processing
    }
}
