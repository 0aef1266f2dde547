pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.ViewModels

// The pointer over a seekable strip: from the press on it reports the
// fraction under the pointer, clamped to the strip, and once at the release
// the fraction to seek to. A click without movement is such a drag. It keeps
// the pointer from a flickable around it while held.
MouseArea {
    id: root
    required property WaveformPlayerViewModel viewModel
    signal dragged(real fraction)
    signal dropped(real fraction)

    preventStealing: true
    onPressed: mouse => root.dragged(root.viewModel.dragFraction(mouse.x, root.width))
    onPositionChanged: mouse => root.dragged(root.viewModel.dragFraction(mouse.x, root.width))
    onReleased: mouse => root.dropped(root.viewModel.dragFraction(mouse.x, root.width))
}
