pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The home page's header line: a running recording, a running
// transcription, readiness for voice typing, or the product name.
Row {
    id: root
    required property MainWindowViewModel viewModel
    required property RecordingControlsViewModel recording
    readonly property HomeHeaderViewModel header: root.viewModel.header
    objectName: "homeHeader"
    spacing: 8
    height: 28

    RecordingHeaderBadge {
        anchors.verticalCenter: parent.verticalCenter
        visible: root.header.headerCase === HomeHeaderViewModel.Recording
        viewModel: root.recording
        isPaused: root.header.isRecordingPaused
    }
    Text {
        objectName: "headerTranscribing"
        anchors.verticalCenter: parent.verticalCenter
        visible: root.header.headerCase === HomeHeaderViewModel.Transcribing
        text: root.header.transcribingText
        color: Design.colors.secondaryText
        font.pixelSize: 14
    }
    HomeTranscriptionProgressView {
        anchors.verticalCenter: parent.verticalCenter
        visible: root.header.headerCase === HomeHeaderViewModel.Transcribing && root.viewModel.showsHomeTranscriptionProgress
        viewModel: root.viewModel.list
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        visible: root.header.headerCase === HomeHeaderViewModel.VoiceTypingReady
        text: root.header.voiceTypingReadyText + " " + root.header.holdText
        color: Design.colors.secondaryText
        font.pixelSize: 14
    }
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        visible: root.header.headerCase === HomeHeaderViewModel.VoiceTypingReady
        implicitWidth: keyLabel.implicitWidth + 16
        implicitHeight: keyLabel.implicitHeight + 8
        radius: 6
        color: Design.colors.cardBackground
        Text {
            id: keyLabel
            anchors.centerIn: parent
            text: root.header.triggerKeyLabel
            color: Design.colors.primaryText
            font.pixelSize: 13
            font.weight: Font.Medium
            font.family: "monospace"
        }
    }
    Text {
        objectName: "headerProductName"
        anchors.verticalCenter: parent.verticalCenter
        visible: root.header.headerCase === HomeHeaderViewModel.ProductName
        text: root.header.productName
        color: Design.colors.primaryText
        font.pixelSize: 14
        font.weight: Font.Medium
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
}
