import QtQuick
import Murmurscribe.Design
import Murmurscribe.Ui

// A sheen text on a card's background, in either style and either layout
// direction.
Rectangle {
    id: host
    property bool mirrored: false
    property bool toolbar: true
    property string sheenText: "Identifying speakers in a long meeting recording"

    width: 420
    height: host.toolbar ? 56 : 120
    color: Design.colors.messageBackground
    LayoutMirroring.enabled: host.mirrored
    LayoutMirroring.childrenInherit: true

    TranscribingSheenText {
        objectName: "sheenText"
        x: host.mirrored ? host.width - 16 - width : 16
        y: 16
        width: host.toolbar ? implicitWidth : host.width - 32
        height: implicitHeight
        proposedWidth: host.toolbar ? -1 : host.width - 32
        text: host.sheenText
        style: host.toolbar ? TranscribingSheenText.ToolbarLabel : TranscribingSheenText.CardBody
        maxWidth: 224
    }
}
