pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The waveform strip: one bar per level as its width allows, played up to
// the progress, and seeking where it is clicked or dragged to. While the
// pointer is down the shown progress and a scrub line follow it; the seek
// comes once, at the release.
Item {
    id: root
    required property WaveformPlayerViewModel viewModel
    readonly property bool isDragging: drag.pressed
    readonly property real shownProgress: root.isDragging ? drag.heldFraction : root.viewModel.progress
    // The bars below this index show played; a move of the position changes
    // this one count, not every bar's binding.
    readonly property int playedBars: root.isDragging ? root.viewModel.playedBarCountAt(drag.heldFraction)
                                                      : root.viewModel.playedBarCount
    // A fraction of the strip, 0 to 1.
    signal seek(real fraction)

    objectName: "audioWaveform"

    Row {
        objectName: "waveformBars"
        height: parent.height
        spacing: 2
        Repeater {
            model: root.viewModel.barHeights
            WaveformBarDynamic {
                required property int index
                objectName: "waveformBar"
                required property real modelData
                y: (root.height - height) / 2
                width: root.viewModel.barWidth
                height: modelData
                isPlayed: index < root.playedBars
            }
        }
    }
    Rectangle {
        objectName: "waveformScrubLine"
        visible: root.isDragging
        x: root.shownProgress * root.width - 1
        width: 2
        height: root.height
        radius: 1
        color: Design.colors.withOpacity(Design.colors.primaryText, 0.7)
    }
    SeekDragArea {
        id: drag
        anchors.fill: parent
        viewModel: root.viewModel
        onDropped: fraction => root.seek(fraction)
    }
}
