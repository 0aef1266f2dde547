pragma ComponentBehavior: Bound
import QtQuick
import QtMultimedia
import Murmurscribe.ViewModels

// The picture of the page's one player, fitted into the surface at its own
// ratio. The controller's sink receives the frames; each surface shows them
// on an output of its own, so the inline and the full-screen player show the
// same picture at once. No controls of its own: they come from the player.
Item {
    id: root
    required property VideoPlayerViewModel viewModel
    objectName: "videoSurface"

    VideoOutput {
        id: output
        objectName: "videoOutput"
        anchors.fill: parent
        fillMode: VideoOutput.PreserveAspectFit
        Component.onCompleted: root.viewModel.showVideoOn(output.videoSink)
    }
}
