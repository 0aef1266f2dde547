pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Ui

// The speaker button's label while identification runs: the phase's phrase
// with a moving sheen, when there is room and the phrase may show, then the
// progress ring. Decorative: the toolbar button speaks the progress.
SpeakerToolbarProgressLabelView {
    id: root
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    Accessible.ignored: true

    Row {
        id: row
        spacing: 6

        TranscribingSheenText {
            objectName: "speakerProgressPhrase"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.phraseShown
            text: root.phrase
            style: TranscribingSheenText.ToolbarLabel
            maxWidth: 224
        }
        DiarizationProgressRing {
            objectName: "speakerProgressRing"
            anchors.verticalCenter: parent.verticalCenter
            progress: root.progress
            showsPercent: root.ringShowsPercent
        }
    }
}
