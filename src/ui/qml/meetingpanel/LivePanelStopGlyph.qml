pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// The stop glyph of the live panel's stop buttons: a red disc with a small
// white rounded square in its middle, `diameter` square. It is the buttons'
// picture only, so the screen reader passes over it.
Item {
    id: root
    property real diameter: 16
    objectName: "livePanelStopGlyph"
    implicitWidth: root.diameter
    implicitHeight: root.diameter
    Accessible.ignored: true

    Rectangle {
        objectName: "livePanelStopDisc"
        anchors.centerIn: parent
        width: root.diameter
        height: root.diameter
        radius: root.diameter / 2
        color: LivePanelStyle.recordingRed(Design.colors)
        antialiasing: true
    }
    Rectangle {
        objectName: "livePanelStopSquare"
        anchors.centerIn: parent
        width: root.diameter * 0.34
        height: root.diameter * 0.34
        radius: root.diameter * 0.08
        color: "white"
        antialiasing: true
    }
}
