pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// Under the card's words: "View Full Transcript" for a note read on its own
// page, and the play control with the note's length.
Item {
    id: footer
    property NoteCardViewModel card: null
    property bool takesTab: false
    property bool showsViewFullTranscript: false
    property bool showsAudioRow: false

    implicitHeight: Math.max(viewFull.height, footer.showsAudioRow ? playback.height + 8 : 0)
    // From the card, not from the children: a child of a hidden
    // row reads as hidden itself, so the row would never show again.
    visible: footer.showsViewFullTranscript || footer.showsAudioRow
    ComponentHost {
        id: viewFull
        anchors.horizontalCenter: parent.horizontalCenter
        y: 4
        fillsHost: false
        active: footer.showsViewFullTranscript
        component: Component {
            PressButton {
                objectName: "viewFullTranscriptButton"
                // Its face is the label's own; the text names it.
                text: NoteCardControls.viewFullTranscriptText
                Accessible.name: NoteCardControls.viewFullTranscriptText
                padding: 0
                pressedScale: 0.96
                focusPolicy: footer.takesTab ? Qt.StrongFocus : Qt.ClickFocus
                contentItem: ViewFullTranscriptLabel {}
                onClicked: footer.card.openDetail()
            }
        }
    }
    Row {
        id: playback
        objectName: "cardPlaybackControls"
        visible: footer.showsAudioRow
        anchors.right: parent.right
        anchors.rightMargin: 8
        y: 8
        height: playSlot.height
        spacing: 0
        Accessible.role: Accessible.Grouping
        Accessible.name: footer.card ? footer.card.playbackHelp : ""
        Accessible.description: footer.card ? footer.card.durationText : ""
        Item {
            id: playSlot
            width: 40
            height: 40
            ComponentHost {
                anchors.centerIn: parent
                fillsHost: false
                active: footer.card !== null && footer.card.loadingAudio
                component: Component {
                    Basic.BusyIndicator {
                        running: true
                        width: 24
                        height: 24
                        scale: 0.7
                    }
                }
            }
            PressButton {
                id: playButton
                objectName: "cardPlayButton"
                anchors.fill: parent
                visible: footer.card !== null && !footer.card.loadingAudio
                padding: 8
                focusPolicy: footer.takesTab ? Qt.TabFocus : Qt.NoFocus
                focusRingRadius: playButton.width / 2
                readonly property string symbol: footer.card === null || !footer.card.playing
                                                 ? "waveform.path.ecg"
                                                 : footer.card.audioPaused ? "play" : "pause"
                Accessible.name: footer.card ? footer.card.playbackHelp : ""
                Basic.ToolTip.visible: playButton.hovered && Basic.ToolTip.text.length > 0
                Basic.ToolTip.text: footer.card ? footer.card.playbackHelp : ""
                Basic.ToolTip.delay: 500
                contentItem: MurmurSymbol {
                    name: playButton.symbol
                    size: 16
                    color: Design.colors.accent
                }
                // The press button already clicks on Return and
                // Enter; a handler of its own here would toggle twice.
                onClicked: footer.card.toggle()
            }
        }
        Text {
            objectName: "cardDuration"
            anchors.verticalCenter: parent.verticalCenter
            text: footer.card ? footer.card.durationText : ""
            color: Design.colors.secondaryText
            font.pixelSize: 13
            font.family: "monospace"
        }
    }
}
