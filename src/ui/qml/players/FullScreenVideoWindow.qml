pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The full-screen video: the page's player in its full-screen form on black,
// with the keyboard's focus from the start, so Space and the arrows work at
// once. The presenter shows it and takes it down again.
Window {
    id: root
    required property FullScreenVideoPlayerViewModel viewModel
    objectName: "fullScreenVideoWindow"
    color: "black"
    visible: false

    FocusScope {
        objectName: "fullScreenVideoContent"
        anchors.fill: parent
        focus: true
        Keys.onPressed: event => {
            event.accepted = root.viewModel.handleKey(event.key, event.modifiers)
        }

        VideoPlayerView {
            anchors.fill: parent
            viewModel: root.viewModel.player
        }
    }
}
