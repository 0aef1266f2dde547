pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// A video player in a pane of the given size, as the video page places it.
Item {
    id: root
    required property VideoPlayerViewModel viewModel
    property real playerWidth: 800
    property real playerHeight: 450
    width: root.playerWidth
    height: root.playerHeight

    VideoPlayerView {
        objectName: "hostedPlayer"
        width: root.playerWidth
        height: root.playerHeight
        viewModel: root.viewModel
    }
}
