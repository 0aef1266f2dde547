import QtQuick
import Murmurscribe.Design

// A strip of the live panel drawn with its styles: a header with the
// breathing dot beside the duration, the section rule, speaker chips of each
// tone, a listening row and a large dot, for a person to look at.
Rectangle {
    id: root
    width: 400
    height: 182
    color: LivePanelStyle.background(Design.colors)

    Column {
        width: root.width

        Item {
            objectName: "header"
            width: root.width
            height: 22 + 2 * 8
            Text {
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                text: "Weekly planning sync"
                textFormat: Text.PlainText
                font: LivePanelStyle.titleFont
                color: LivePanelStyle.primaryText(Design.colors)
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                BreathingDot {
                    objectName: "headerDot"
                    size: 7
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: "12:34"
                    textFormat: Text.PlainText
                    font: LivePanelStyle.durationFont
                    color: LivePanelStyle.primaryText(Design.colors)
                }
            }
        }
        LivePanelHairline {
            objectName: "hairline"
            width: root.width
        }
        Row {
            objectName: "chips"
            leftPadding: 70
            topPadding: 10
            spacing: 18
            LivePanelSpeakerLabel {
                text: "Me"
                dotTone: LivePanelSpeakerLabel.Accent
            }
            LivePanelSpeakerLabel {
                text: "Bo"
                dotTone: LivePanelSpeakerLabel.Palette
                paletteIndex: 6
            }
            LivePanelSpeakerLabel {
                text: "Others"
            }
        }
        Row {
            leftPadding: 56
            topPadding: 8
            bottomPadding: 12
            spacing: 8
            BreathingDot {
                size: 6
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: "Listening..."
                textFormat: Text.PlainText
                font: LivePanelStyle.captionFont
                color: LivePanelStyle.secondaryText(Design.colors)
            }
        }
        LivePanelHairline {
            width: root.width
        }
        Item {
            width: root.width
            height: 60
            BreathingDot {
                objectName: "largeDot"
                size: 32
                anchors.centerIn: parent
            }
        }
    }
}
