pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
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
    readonly property MeetingLivePreviewListViewModel listViewModel: vm

    function reportEdges() {
        const marker = ends.marker
        const bottom = marker !== null ? marker.mapToItem(list, 0, 0).y : 0
        vm.reportScrollEdges(list.originY - list.contentY, marker !== null, bottom, list.height)
    }
    function openMenu(x: real, y: real, byKeyboard: bool) {
        if (vm.canCopy)
            copyMenu.openAt(list, x, y, byKeyboard)
    }

    MeetingLivePreviewListViewModel {
        id: vm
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
        model: vm.rows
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
        // The list is most of the panel's background: a click on it takes the
        // keyboard focus for the panel, as a click elsewhere on it does (the
        // list takes the press, so the panel's own handler never sees it).
        TapHandler {
            acceptedButtons: Qt.LeftButton
            onTapped: {
                const panel = root.Window.window
                if (panel)
                    panel.requestActivate()
                list.forceActiveFocus()
            }
        }
    }

    MeetingLiveListEnds {
        id: ends
        list: list
        viewModel: vm
        moved: root.reportEdges
    }

    MeetingLiveListCopyMenu {
        id: copyMenu
        itemText: vm.copyMenuText
        onCopyChosen: vm.copyPreviewText()
    }
}
