pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The live panel's list while a live preview runs: the preview's settled
// rows as segment rows, its open tail under them, then the end marker. It
// follows a new last row and every tail change while the user stays at the
// end, by the transcript list's pinning rule. Fills the space it is given; a
// fresh list starts pinned.
Item {
    id: root
    objectName: "meetingLivePreviewList"

    // The preview's MeetingLivePreviewFeed and MeetingLivePreviewTail.
    property QtObject feed: null
    property QtObject tail: null
    // A LivePanelPhase: 0 recording, 1 finishing, 2 stopped.
    property int phase: 0
    // What the list uses of the program (the clipboard); without it there
    // is no copy.
    property MeetingLiveListServices services: null
    readonly property MeetingLivePreviewListModel listModel: rows

    function reportEdges() {
        const footer = list.footerItem
        const marker = footer ? footer.marker : null
        const bottom = marker !== null ? footer.y + marker.y - list.contentY : 0
        rows.reportScrollEdges(list.originY - list.contentY, marker !== null, bottom, list.height)
    }
    function openMenu(x: real, y: real, byKeyboard: bool) {
        if (rows.canCopy)
            copyMenu.openAt(list, x, y, byKeyboard)
    }

    MeetingLivePreviewListModel {
        id: rows
        feed: root.feed
        tail: root.tail
        phase: root.phase
        services: root.services
        onScrollToEndRequested: {
            list.forceLayout()
            list.positionViewAtEnd()
        }
    }

    ListView {
        id: list
        objectName: "meetingLivePreviewListView"
        anchors.fill: parent
        clip: true
        model: rows
        boundsBehavior: Flickable.StopAtBounds
        activeFocusOnTab: true
        focus: true
        reuseItems: true
        Accessible.role: Accessible.List
        Basic.ScrollBar.vertical: Basic.ScrollBar {}

        onContentYChanged: root.reportEdges()
        onOriginYChanged: root.reportEdges()
        onContentHeightChanged: root.reportEdges()
        onHeightChanged: root.reportEdges()

        delegate: MiniSegmentRow {
            required timeText
            required showSpeakerLabel
            required speakerText
            required dotTone
            required paletteIndex
            required property string segmentText
            required isSilence
            required accessibleText
            width: ListView.view.width
            text: segmentText
        }

        footer: ends.previewFoot

        Keys.onPressed: event => {
            const opens = event.key === Qt.Key_Menu
                          || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))
            if (!opens)
                return
            root.openMenu(0, 0, true)
            event.accepted = true
        }
        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: eventPoint => root.openMenu(eventPoint.position.x, eventPoint.position.y, false)
        }
    }

    MeetingLiveListEnds {
        id: ends
        list: list
        rows: rows
        moved: root.reportEdges
    }

    MeetingLiveListCopyMenu {
        id: copyMenu
        itemText: rows.copyMenuText
        onCopyChosen: rows.copyPreviewText()
    }
}
