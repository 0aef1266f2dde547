pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Murmurscribe.Design

// A text-only button of the welcome: its label at `size` in `color`, dimmed
// while pressed; the whole label is the target.
T.Button {
    id: root
    property real size: 13
    property color color: "gray"
    focusPolicy: Qt.StrongFocus
    implicitWidth: root.implicitContentWidth + 4
    implicitHeight: Math.max(20, root.implicitContentHeight)
    Accessible.role: Accessible.Button
    Accessible.name: root.text
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()
    contentItem: Text {
        text: root.text
        font.pixelSize: root.size
        color: root.color
        opacity: root.down ? 0.6 : 1
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Item {
        FocusRing {
            target: parent
            cornerRadius: 4
            visible: root.visualFocus
        }
    }
}
