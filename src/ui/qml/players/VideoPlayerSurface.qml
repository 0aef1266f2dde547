pragma ComponentBehavior: Bound
import QtQuick
import QtMultimedia
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The picture of the page's one player, fitted into the surface at its own
// ratio. The controller's sink receives the frames; each surface shows them
// on an output of its own, so the inline and the full-screen player show the
// same picture at once. No controls of its own: they come from the player.
// VideoOutput's video node needs the RHI, so under the software renderer it
// would stay black: there the frames are painted by a VideoFrameItem. The
// renderer is known once the surface is in a window; until then neither is
// made.
Item {
    id: root
    required property VideoPlayerViewModel viewModel
    objectName: "videoSurface"
    readonly property bool paintsFrames: root.GraphicsInfo.api === GraphicsInfo.Software
    readonly property bool rendererKnown: root.GraphicsInfo.api !== GraphicsInfo.Unknown

    Repeater {
        model: root.rendererKnown && !root.paintsFrames ? 1 : 0
        VideoOutput {
            id: output
            objectName: "videoOutput"
            anchors.fill: parent
            fillMode: VideoOutput.PreserveAspectFit
            Component.onCompleted: root.viewModel.showVideoOn(output.videoSink)
        }
    }
    Repeater {
        model: root.paintsFrames ? 1 : 0
        VideoFrameItem {
            id: frames
            objectName: "videoFrameItem"
            anchors.fill: parent
            Component.onCompleted: root.viewModel.showVideoOn(frames.videoSink)
        }
    }
}
