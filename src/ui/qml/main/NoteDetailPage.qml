pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels

// A note's detail page as it stands until the full transcript page exists:
// its title, time and text, read only, and the way back.
Item {
    id: root
    required property NoteDetailViewModel viewModel
    signal backRequested()
    objectName: "noteDetailPage"

    TextButton {
        id: back
        objectName: "noteDetailBack"
        x: 24
        y: 16
        text: "\u2190 " + root.viewModel.backTitle
        emphasis: TextButton.Ink
        onClicked: root.backRequested()
        Component.onCompleted: back.forceActiveFocus(Qt.OtherFocusReason)
    }
    Text {
        id: heading
        objectName: "noteDetailHeading"
        anchors.top: back.bottom
        anchors.topMargin: 16
        x: 24
        width: root.width - 48
        text: root.viewModel.heading
        textFormat: Text.PlainText
        color: Design.colors.primaryText
        font.pixelSize: 20
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
    }
    Text {
        id: time
        anchors.top: heading.bottom
        anchors.topMargin: 4
        x: 24
        text: root.viewModel.timestamp
        color: Design.colors.secondaryText
        font.pixelSize: 12
    }
    ScrollView {
        anchors.top: time.bottom
        anchors.topMargin: 16
        anchors.bottom: root.bottom
        x: 24
        width: root.width - 48
        clip: true
        TextArea {
            objectName: "noteDetailText"
            readOnly: true
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            text: root.viewModel.text
            color: Design.colors.messageText
            font.pixelSize: 15
            selectByMouse: true
            background: Item {}
        }
    }
    Shortcut {
        sequence: "Escape"
        onActivated: root.backRequested()
    }
}
