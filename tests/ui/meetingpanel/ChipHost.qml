import QtQuick
import Murmurscribe.Design

// Speaker chips of each tone, one with markup in its name and one too narrow
// for its name.
Rectangle {
    id: root
    readonly property var tones: [LivePanelSpeakerLabel.Accent, LivePanelSpeakerLabel.Palette,
        LivePanelSpeakerLabel.SecondaryText]
    width: 240
    height: 160
    color: LivePanelStyle.background(Design.colors)

    Column {
        x: 20
        y: 10
        spacing: 8
        LivePanelSpeakerLabel {
            objectName: "chipMe"
            text: "Me"
            dotTone: LivePanelSpeakerLabel.Accent
        }
        LivePanelSpeakerLabel {
            objectName: "chipNamed"
            text: "abc"
            dotTone: LivePanelSpeakerLabel.Palette
            paletteIndex: 1
        }
        LivePanelSpeakerLabel {
            objectName: "chipOthers"
            text: "Others"
        }
        LivePanelSpeakerLabel {
            objectName: "chipMarkup"
            text: "<b>Bo</b>"
            dotTone: LivePanelSpeakerLabel.Palette
            paletteIndex: 6
        }
        LivePanelSpeakerLabel {
            objectName: "chipNarrow"
            width: 60
            text: "A participant with a very long name"
        }
    }
}
