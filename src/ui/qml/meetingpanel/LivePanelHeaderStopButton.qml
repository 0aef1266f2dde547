pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// Stand-in: the header's round stop button.
PressButton {
    id: root
    signal triggered()
    objectName: "livePanelHeaderStopButton"
    implicitWidth: 22
    implicitHeight: 22
    pressedScale: 0.9
    focusRingRadius: 11
    Accessible.role: Accessible.Button
    Accessible.name: "Stop Recording"
    onClicked: root.triggered()
    contentItem: Item {
        Rectangle {
            anchors.centerIn: parent
            width: 16
            height: 16
            radius: 8
            color: LivePanelStyle.recordingRed(Design.colors)
            Rectangle {
                anchors.centerIn: parent
                width: 16 * 0.34
                height: width
                radius: 16 * 0.08
                color: "white"
            }
        }
    }
}
