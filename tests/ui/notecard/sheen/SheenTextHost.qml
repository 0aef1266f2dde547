import QtQuick
import Murmurscribe.Ui

// A sheen text in a host that can mirror its layout.
Item {
    id: host
    property bool mirrored: false
    property real textWidth: 224
    property string sheenText: "Identifying speakers in a long meeting recording"
    property bool toolbar: true

    width: 320
    height: 60
    LayoutMirroring.enabled: host.mirrored
    LayoutMirroring.childrenInherit: true

    TranscribingSheenText {
        objectName: "sheenText"
        x: 8
        y: 8
        width: host.textWidth
        height: 20
        text: host.sheenText
        style: host.toolbar ? TranscribingSheenText.ToolbarLabel : TranscribingSheenText.CardBody
        maxWidth: 224
    }
}
