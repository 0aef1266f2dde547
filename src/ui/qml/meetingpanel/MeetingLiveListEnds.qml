import QtQuick
import Murmurscribe.ViewModels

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
    // The list's model: a MeetingLiveTranscriptListModel or a
    // MeetingLivePreviewListModel.
    required property QtObject rows
    // Called when the footer moves.
    required property var moved

    readonly property Component transcriptFoot: Component {
        Column {
            readonly property Item marker: transcriptMarker
            width: ends.list.width
            onYChanged: ends.moved()

            MeetingLiveListHintRow {
                objectName: "meetingLiveTranscriptHint"
                visible: ends.rows.showsHint
                width: parent.width
                text: ends.rows.hintText
            }
            Item {
                id: transcriptMarker
                objectName: "liveTranscriptBottom"
                width: parent.width
                height: 0
            }
            LivePanelListeningRow {
                objectName: "listeningBottom"
                visible: ends.rows.showsListeningRow
                text: ends.rows.listeningText
            }
        }
    }
    readonly property Component previewFoot: Component {
        Column {
            readonly property Item marker: previewMarker
            width: ends.list.width
            onYChanged: ends.moved()

            MeetingLivePreviewTailView {
                width: parent.width
                list: ends.rows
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
