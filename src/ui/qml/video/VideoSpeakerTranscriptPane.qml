pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.ViewModels as ViewModels
import Murmurscribe.Ui

// The video page's right-hand pane while it shows the note by speaker: the
// speaker rows fill the space given, scrolling on their own, and the undo
// toast of the last speaker edit lies over their top. Following puts the
// asked-for chunk's row in the middle, without animation. Tab walks the
// rows' times, names and menus as on the detail page, then the toast's
// Undo while it shows. The view model's type is named as this file is, so
// it is reached through its module's name.
Item {
    id: root
    required property ViewModels.VideoSpeakerTranscriptPane viewModel
    objectName: "videoSpeakerTranscriptPane"
    clip: true

    SpeakerTranscriptView {
        id: speakerTranscript
        objectName: "videoSpeakerTranscript"
        anchors.fill: parent
        viewModel: root.viewModel.rows
        rerunMenu: root.viewModel.rerunMenu
        // The chunk following just centred: rows made by the scroll take
        // their final heights only once their text is laid out, which moves
        // the chunk, so it is centred again as the rows settle, until the
        // user moves the list.
        property string centringChunk: ""
        // The scroll itself makes rows, which changes the content's height
        // again: that change is left to the scroll under way.
        property bool isCentring: false
        function centre() {
            if (speakerTranscript.centringChunk.length === 0 || speakerTranscript.isCentring)
                return
            speakerTranscript.isCentring = true
            speakerTranscript.scrollToChunk(speakerTranscript.centringChunk)
            speakerTranscript.isCentring = false
        }
        onMovementStarted: speakerTranscript.centringChunk = ""
        onContentHeightChanged: speakerTranscript.centre()
        Connections {
            target: root.viewModel
            function onScrollToChunkRequested(chunkId: string) {
                speakerTranscript.centringChunk = chunkId
                speakerTranscript.centre()
            }
        }
    }
    SpeakerUndoToast {
        modifier: root.viewModel.undoToast
    }

    Component.onCompleted: root.viewModel.appeared()
    Component.onDestruction: root.viewModel.disappeared()
}
