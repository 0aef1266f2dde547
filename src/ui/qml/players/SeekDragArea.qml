pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.ViewModels

// The pointer over a seekable strip: while it is pressed, heldFraction is
// the fraction under the pointer, clamped to the strip, and once at the
// release it reports the fraction to seek to. A click without movement is
// such a drag. It keeps the pointer from a flickable around it while held.
MouseArea {
    id: root
    required property WaveformPlayerViewModel viewModel
    property real heldFraction: 0
    signal dropped(real fraction)

    preventStealing: true
    onPressed: mouse => root.heldFraction = root.viewModel.dragFraction(mouse.x, root.width)
    onPositionChanged: mouse => root.heldFraction = root.viewModel.dragFraction(mouse.x, root.width)
    onReleased: mouse => root.dropped(root.viewModel.dragFraction(mouse.x, root.width))
}
