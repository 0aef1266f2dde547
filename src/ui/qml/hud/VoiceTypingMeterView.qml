pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.ViewModels

// The level meter of the recording row: a status dot and seven bars.
Item {
    id: root
    required property FloatingAudioLevelState levelState
    property bool processing: false

    objectName: "voiceTypingMeterView"
    implicitWidth: 60
    implicitHeight: 20
}
