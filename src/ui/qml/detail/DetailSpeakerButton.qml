pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The toolbar's speaker button: the speaker symbol, or while a run is busy
// the phase's phrase with the progress ring, or while lost audio is restored
// the ring with its percentage. Its value tells the phase and percentage to
// the screen reader.
PressButton {
    id: root
    required property DetailedTranscriptionViewModel viewModel
    readonly property DetailPageSpeakers tools: root.viewModel.speakerTools
    readonly property int labelKind: root.tools ? root.tools.labelKind : DetailPageSpeakers.SymbolLabel
    objectName: "detailSpeakerButton"
    implicitHeight: 28
    leftPadding: 7
    rightPadding: 7
    pressedScale: 0.9
    focusPolicy: Qt.TabFocus
    enabled: root.viewModel.speakerButtonEnabled
    Accessible.role: Accessible.Button
    Accessible.name: root.viewModel.speakerTitle
    Accessible.description: root.viewModel.speakerProgress
    ToolTip.visible: root.hovered && root.viewModel.speakerTitle.length > 0
    ToolTip.text: root.viewModel.speakerTitle
    ToolTip.delay: 500
    onClicked: root.viewModel.speakerLabelAction()

    background: Rectangle {
        radius: 6
        antialiasing: true
        color: Design.colors.withOpacity(Design.colors.secondaryText, root.hovered && root.enabled ? 0.08 : 0)
    }
    // One of the three shows; a hidden one takes no room in the row.
    contentItem: Row {
        MurmurSymbol {
            objectName: "detailSpeakerSymbol"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.labelKind === DetailPageSpeakers.SymbolLabel
            name: root.tools ? root.tools.labelSymbol : (root.viewModel.showSpeakerView ? "person.2.fill" : "person.2")
            size: 13
            font.weight: Font.Medium
            color: root.enabled ? (root.viewModel.showSpeakerView ? Design.colors.primaryText : Design.colors.secondaryText)
                                : Design.colors.withOpacity(Design.colors.secondaryText, 0.5)
        }
        SpeakerToolbarProgressLabel {
            objectName: "detailSpeakerProgressLabel"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.labelKind === DetailPageSpeakers.ProgressLabel
            text: root.tools ? root.tools.progressText : undefined
            progress: root.tools ? root.tools.progress : undefined
            allowsText: root.tools ? root.tools.allowsText : false
            startsRevealed: false
        }
        DiarizationProgressRing {
            objectName: "detailSpeakerRestoreRing"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.labelKind === DetailPageSpeakers.RingLabel
            progress: root.tools ? root.tools.progress : undefined
            showsPercent: true
        }
    }
}
