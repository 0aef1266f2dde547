import QtQuick

// The footers of the live lists: the transcript list's hint, end marker and
// listening row, and the preview list's tail and end marker. Qt 6.4's
// ListView makes its footer in a context of its own, which a component of a
// file with bound component behaviour refuses ("Cannot instantiate bound
// component outside its creation context"), so the footers live in a file
// without it. Remove once the list makes them in their creation context (it
// does for delegates already). Without bound behaviour the components reach
// this object by its id, which the linter cannot follow.
// qmllint disable unqualified
QtObject {
    id: ends
    required property ListView list
    // The list's view model: a MeetingLiveTranscriptListViewModel or a
    // MeetingLivePreviewListViewModel.
    required property QtObject viewModel
    // Called when the footer moves.
    required property var moved
    // The footer's end marker, once the footer is made.
    property Item marker: null

    readonly property Component transcriptFoot: Component {
        Column {
            width: ends.list.width
            onYChanged: ends.moved()
            Component.onCompleted: ends.marker = transcriptMarker

            MeetingLiveListHintRow {
                objectName: "meetingLiveTranscriptHint"
                visible: ends.viewModel.showsHint
                width: parent.width
                text: ends.viewModel.hintText
            }
            Item {
                id: transcriptMarker
                objectName: "liveTranscriptBottom"
                width: parent.width
                height: 0
            }
            LivePanelListeningRow {
                objectName: "listeningBottom"
                visible: ends.viewModel.showsListeningRow
                text: ends.viewModel.listeningText
            }
        }
    }
    readonly property Component previewFoot: Component {
        Column {
            width: ends.list.width
            onYChanged: ends.moved()
            Component.onCompleted: ends.marker = previewMarker

            MeetingLivePreviewTailView {
                width: parent.width
                list: ends.viewModel
            }
            Item {
                id: previewMarker
                objectName: "livePreviewBottom"
                width: parent.width
                height: 0
            }
        }
    }
}
