pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.Ui

// The top of a card's content: the note's title in large type, or, while a
// language model writes one, a pulsing line saying so. The caller decides
// which (`kind`); each fades in and out as it comes and goes, and with no
// header the item takes no height.
Item {
    id: root
    enum Kind { None, Title, Generating }
    property int kind: NoteCardTitleHeader.None
    property string titleText
    property string generatingText
    // Off while the header is given another note's line at once: a row the
    // list reuses shows its new title without a fade.
    property bool animates: true

    readonly property Item shownLayer: root.kind === NoteCardTitleHeader.Title ? titleLayer
                                     : root.kind === NoteCardTitleHeader.Generating ? generatingLayer : null
    implicitWidth: root.shownLayer ? root.shownLayer.implicitWidth : 0
    implicitHeight: root.shownLayer ? root.shownLayer.implicitHeight : 0

    component Layer: Item {
        id: layer
        required property bool shown
        width: root.width
        opacity: layer.shown ? 1 : 0
        visible: layer.opacity > 0
        Behavior on opacity {
            enabled: root.animates
            NumberAnimation {
                duration: Tokens.standardAnimation.duration
                easing: Tokens.standardAnimation.easing
            }
        }
    }

    Layer {
        id: titleLayer
        objectName: "titleHeaderTitle"
        shown: root.kind === NoteCardTitleHeader.Title
        implicitWidth: title.implicitWidth + 24
        implicitHeight: title.implicitHeight + 18
        Text {
            id: title
            objectName: "noteHeading"
            x: 12
            y: 8
            width: parent.width - 24
            text: root.titleText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: Design.colors.messageText
        }
    }

    Layer {
        id: generatingLayer
        objectName: "titleHeaderGenerating"
        shown: root.kind === NoteCardTitleHeader.Generating
        implicitWidth: generatingRow.implicitWidth + 24
        implicitHeight: generatingRow.implicitHeight + 18
        Row {
            id: generatingRow
            x: 12
            y: 8
            spacing: 8
            AITitleShimmer {
                target: generatingRow
            }
            MurmurSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "sparkles"
                size: 13
                font.weight: Font.Normal
                color: Design.colors.primaryText
            }
            Text {
                objectName: "titleHeaderGeneratingText"
                anchors.verticalCenter: parent.verticalCenter
                text: root.generatingText
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.weight: Font.Medium
                color: Design.colors.secondaryText
            }
        }
    }
}
