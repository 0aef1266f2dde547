pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The percentage of the running transcription, and the time left when it is
// known.
Row {
    id: root
    required property HomeListViewModel viewModel
    objectName: "transcriptionProgress"
    spacing: 6
    Text {
        objectName: "transcriptionPercent"
        text: root.viewModel.progressText
        color: Design.colors.secondaryText
        font.pixelSize: 14
        // Digits of one width, so the readout does not shift as it ticks.
        font.family: "monospace"
    }
    Text {
        visible: root.viewModel.remainingText.length > 0
        text: root.viewModel.progressSeparatorText
        color: Design.colors.secondaryText
        font.pixelSize: 14
        // Digits of one width, so the readout does not shift as it ticks.
        font.family: "monospace"
        Accessible.ignored: true
    }
    Text {
        objectName: "transcriptionRemaining"
        visible: root.viewModel.remainingText.length > 0
        text: root.viewModel.remainingText
        textFormat: Text.PlainText
        color: Design.colors.secondaryText
        font.pixelSize: 14
        // Digits of one width, so the readout does not shift as it ticks.
        font.family: "monospace"
    }
}
