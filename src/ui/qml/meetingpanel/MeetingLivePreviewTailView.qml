pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.ViewModels

// The live preview's open tail under its settled rows: one row per open
// line, then the listening row, or the idle hint before anything was heard,
// or nothing once the meeting has stopped. A tail change redraws only this.
Column {
    id: root
    objectName: "meetingLivePreviewTailView"

    // The preview list's model: its tail rows and what follows them.
    property MeetingLivePreviewListViewModel list: null

    Repeater {
        model: root.list ? root.list.tailRows : null
        delegate: MeetingLivePreviewTailRow {
            required timeText
            required showSpeakerLabel
            required speakerText
            required dotTone
            required paletteIndex
            required ink
            required gray
            required accessibleText
            width: root.width
        }
    }
    LivePanelListeningRow {
        objectName: "livePreviewListeningRow"
        visible: root.list !== null && root.list.showsListeningRow
        text: root.list ? root.list.statusText : ""
    }
    MeetingLiveListHintRow {
        objectName: "livePreviewIdleHint"
        visible: root.list !== null && root.list.showsIdleHint
        width: root.width
        text: root.list ? root.list.statusText : ""
    }
}
