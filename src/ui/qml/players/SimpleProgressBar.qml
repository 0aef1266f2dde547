pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// A thin progress bar with a round knob, for audio without a waveform. A
// click or drag moves the fill and the knob with the pointer and seeks once,
// at the release; then the bar shows the given progress again.
Item {
    id: root
    required property WaveformPlayerViewModel viewModel
    // Used as given: outside 0...1 the fill and knob lie past the track.
    property real progress: 0
    readonly property bool isDragging: drag.pressed
    readonly property real shownProgress: root.isDragging ? drag.heldFraction : root.progress
    // A fraction of the bar, 0 to 1.
    signal seek(real fraction)

    objectName: "simpleProgressBar"
    implicitHeight: 14

    Rectangle {
        objectName: "progressTrack"
        anchors.verticalCenter: parent.verticalCenter
        width: root.width
        height: 6
        radius: 4
        color: Design.colors.waveformUnplayed
    }
    Rectangle {
        objectName: "progressFill"
        anchors.verticalCenter: parent.verticalCenter
        width: root.shownProgress * root.width
        height: 6
        radius: 4
        color: Design.colors.primaryText
    }
    Rectangle {
        objectName: "progressKnob"
        anchors.verticalCenter: parent.verticalCenter
        x: root.viewModel.progressKnobX(root.shownProgress, root.width)
        width: 14
        height: 14
        radius: 7
        color: Design.colors.primaryText
    }
    SeekDragArea {
        id: drag
        anchors.fill: parent
        viewModel: root.viewModel
        onDropped: fraction => root.seek(fraction)
    }
}
