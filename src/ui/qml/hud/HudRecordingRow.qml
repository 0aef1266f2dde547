pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The recording row of the floating recorder: the meter and the elapsed
// time, 112 x 36. While transcribing the meter shows its processing form.
Item {
    id: rowItem
    required property FloatingRecorderViewModel viewModel
    property bool processing: false
    implicitWidth: 112
    implicitHeight: 36
    Row {
        anchors.centerIn: parent
        spacing: 8
        VoiceTypingMeterView {
            anchors.verticalCenter: parent.verticalCenter
            levelState: rowItem.viewModel.levelState
            processing: rowItem.processing
            Accessible.ignored: true
        }
        Text {
            objectName: "elapsedTime"
            anchors.verticalCenter: parent.verticalCenter
            // While transcribing the time keeps its place, unseen, so
            // the meter stays where it was.
            opacity: rowItem.processing ? 0 : 1
            Accessible.ignored: rowItem.processing
            text: rowItem.viewModel.durationText(rowItem.viewModel.levelState.recordingDuration)
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.family: "monospace"
            color: Design.colors.hudSecondaryText
        }
    }
}
