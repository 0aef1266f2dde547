pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Murmurscribe.Design

// The "Change…" button of the location row and of the reconnect notice.
// While it cannot be used its tooltip says why; the pointer is watched on
// the frame around it, since a disabled button takes no hover.
Item {
    id: root
    property string text
    property string disabledReason
    property alias buttonEnabled: button.enabled
    signal clicked()

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    HoverHandler {
        id: hover
    }
    Basic.ToolTip.visible: hover.hovered && root.disabledReason.length > 0
    Basic.ToolTip.text: root.disabledReason
    Basic.ToolTip.delay: 500

    PressButton {
        id: button
        objectName: "storageChangeButton"
        anchors.centerIn: parent
        padding: 2
        opacity: button.enabled ? 1 : 0.4
        Accessible.role: Accessible.Button
        Accessible.name: root.text
        Accessible.description: root.disabledReason
        onClicked: root.clicked()
        contentItem: Text {
            text: root.text
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.Medium
            color: Design.colors.primaryText
        }
    }
}
