pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.Ui

// The round stop button of the live panel's header: the stop glyph in a
// 22-point frame, of which only the inscribed circle takes presses. It
// shrinks to 0.9 while pressed; Space and Return press it as a click does.
PressButton {
    id: root
    signal triggered()

    objectName: "livePanelHeaderStopButton"
    implicitWidth: 22
    implicitHeight: 22
    padding: 0
    pressedScale: 0.9
    focusRingRadius: root.width / 2
    // A press in a corner of the frame, outside the circle, is no press.
    containmentMask: QtObject {
        function contains(point: point): bool {
            const radius = Math.min(root.width, root.height) / 2
            const dx = point.x - root.width / 2
            const dy = point.y - root.height / 2
            return dx * dx + dy * dy <= radius * radius
        }
    }
    Accessible.role: Accessible.Button
    Accessible.name: StopRecordingButtonTexts.stopRecording
    ToolTip.visible: root.hovered
    ToolTip.text: StopRecordingButtonTexts.stopRecording
    ToolTip.delay: 500
    onClicked: root.triggered()

    // No ids inside: Qt Quick Controls create these late, and an id would
    // make them be created at once.
    contentItem: Item {
        LivePanelStopGlyph {
            anchors.centerIn: parent
            diameter: 16
        }
    }
}
