pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Murmurscribe.ViewModels

// The live panel's transcript while the meeting runs without a live
// preview: one row per displayed segment, the hint while nothing is
// transcribed yet, and the listening row under the end marker until the
// meeting has stopped. It follows new segments while the user stays at the
// end: it scrolls to the content's end, listening row included, and the
// pinning measures the end marker. Fills the space it is given; a fresh
// list starts pinned with an empty echo memo.
Item {
    id: root
    objectName: "meetingLiveTranscriptList"

    // The LiveMeetingTranscript of the meeting.
    property QtObject transcript: null
    // A LivePanelPhase: 0 recording, 1 finishing, 2 stopped.
    property int phase: 0
    // What the list uses of the program: the user defaults and the
    // clipboard. Without them echoes are hidden as by default and there is
    // no copy.
    property MeetingLiveListServices services: null
    readonly property MeetingLiveTranscriptListViewModel listViewModel: vm

    function reportEdges() {
        const marker = ends.marker
        const hasBottom = marker !== null && vm.hasDisplayedSegments
        const bottom = hasBottom ? marker.mapToItem(list, 0, 0).y : 0
        vm.reportScrollEdges(list.originY - list.contentY, hasBottom, bottom, list.height)
    }
    function openMenu(x: real, y: real, byKeyboard: bool) {
        if (vm.canCopy)
            copyMenu.openAt(list, x, y, byKeyboard)
    }

    MeetingLiveTranscriptListViewModel {
        id: vm
        transcript: root.transcript
        phase: root.phase
        services: root.services
        onScrollToEndRequested: {
            list.forceLayout()
            list.positionViewAtEnd()
        }
    }

    ListView {
        id: list
        objectName: "meetingLiveTranscriptListView"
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

        footer: ends.transcriptFoot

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
        onCopyChosen: vm.copyTranscript()
    }
}
