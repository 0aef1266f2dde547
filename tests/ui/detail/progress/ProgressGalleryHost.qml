import QtQuick
import Murmurscribe.Design
import Murmurscribe.Ui

// Every form of the page's small views on the window's ground, for a person
// to look at: the notice's three forms, the ring turning, at its shortest
// arc and full, the toolbar label with and without its phrase, and name tags.
Rectangle {
    id: host
    property var downloadPhase
    property var identifyPhase

    width: 520
    height: 560
    color: Design.colors.appBackground

    Column {
        x: 20
        y: 20
        width: host.width - 40
        spacing: 18

        MeetingMissingOtherSideAudioNotice {
            width: parent.width
            status: MeetingMissingOtherSideAudioNoticeView.Permission
        }
        MeetingMissingOtherSideAudioNotice {
            width: parent.width
            status: MeetingMissingOtherSideAudioNoticeView.Permission
            needsRestart: true
        }
        MeetingMissingOtherSideAudioNotice {
            width: parent.width
            status: MeetingMissingOtherSideAudioNoticeView.NeverAudible
        }
        Row {
            spacing: 24
            DiarizationProgressRing {
                objectName: "galleryRingSpinning"
                showsPercent: true
            }
            DiarizationProgressRing {
                objectName: "galleryRingShortest"
                progress: 0.004
                showsPercent: true
            }
            DiarizationProgressRing {
                objectName: "galleryRingFull"
                progress: 1.0
                showsPercent: true
            }
        }
        SpeakerToolbarProgressLabel {
            objectName: "galleryLabelWithPhrase"
            text: host.downloadPhase
            progress: 12 / 480
            allowsText: true
        }
        SpeakerToolbarProgressLabel {
            objectName: "galleryLabelStartsRevealed"
            text: host.identifyPhase
            allowsText: true
            startsRevealed: true
        }
        SpeakerToolbarProgressLabel {
            objectName: "galleryLabelWithoutPhrase"
            text: host.downloadPhase
            progress: 12 / 480
            allowsText: false
        }
        Row {
            spacing: 16
            SpeakerNameTag {
                name: "Me"
                color: Design.colors.accent
            }
            SpeakerNameTag {
                name: "Speaker 1"
                color: Design.colors.speakerPaletteColor(0)
            }
            SpeakerNameTag {
                name: "Others"
                color: Design.colors.secondaryText
            }
        }
    }
}
