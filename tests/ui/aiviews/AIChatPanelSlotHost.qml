import QtQuick
import QtQuick.Layouts
import Murmurscribe.Ui
import Murmurscribe.ViewModels

// The panel's place as a note's page holds it: the trailing part of a row
// beside the transcript, as tall as the row and as wide as it asks.
Item {
    id: host
    required property AIChatPanelHost host
    width: 900
    height: 600

    RowLayout {
        anchors.fill: parent
        spacing: 0
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
        AIChatPanelSlot {
            id: chatSlot
            host: host.host
            Layout.preferredWidth: chatSlot.implicitWidth
            Layout.fillHeight: true
        }
    }
}
