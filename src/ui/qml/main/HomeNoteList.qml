pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The home list: the notes of the filter, or, in their place, the model
// loading view or one of the empty states.
Item {
    id: root
    required property HomeListViewModel viewModel
    // The view model of the model loading view, shown while no model is loaded.
    required property ModelLoadingViewModel modelLoading
    // Makes the view model of each note's card.
    property NoteCardFactory cards
    signal openNote(string noteId)
    objectName: "homeNoteList"

    ComponentHost {
        anchors.fill: parent
        active: root.viewModel.content === HomeListViewModel.ModelLoading
        component: Component {
            ModelLoadingView {
                viewModel: root.modelLoading
            }
        }
    }
    ComponentHost {
        anchors.fill: parent
        active: root.viewModel.content === HomeListViewModel.ReadyEmpty
        component: Component {
            EmptyStateView {
                viewModel: root.viewModel
            }
        }
    }
    ComponentHost {
        anchors.fill: parent
        active: root.viewModel.content === HomeListViewModel.FilterEmpty
        component: Component {
            FilterEmptyStateView {
                viewModel: root.viewModel
            }
        }
    }
    ComponentHost {
        anchors.fill: parent
        active: root.viewModel.content === HomeListViewModel.SearchEmpty
        component: Component {
            SearchEmptyStateView {
                viewModel: root.viewModel
            }
        }
    }

    ListView {
        id: notes
        objectName: "homeNotes"
        anchors.fill: parent
        anchors.margins: 16
        visible: root.viewModel.content === HomeListViewModel.Notes
        model: root.viewModel.notes
        // The cards lie edge to edge, each with the gap below it inside its
        // own row, and no spacing between them: with spacing, Qt 6.4's
        // ListView fills its cache above the view while the first row's top
        // lies below the cache's edge, yet drops a row whose bottom lies
        // above that edge. With the edge in a gap, each layout drops the row
        // it has just made and makes it again, and when a made row asks for
        // another layout the program never leaves it.
        readonly property real cardGap: 20
        // The last card's gap lies past the list's end, where there was none.
        // Every row has the gap: a row whose height followed its place in
        // the list changes as the list reuses it for another place, and
        // Qt 6.4's list then left part of its view without rows.
        bottomMargin: -notes.cardGap
        clip: true
        reuseItems: true
        focus: true
        // Tab stops at the current card, not at the list: Qt 6.4's Shift+Tab
        // passes over a focus scope that is a stop and holds the keyboard,
        // so from the card's first button it would skip the list.
        activeFocusOnTab: false
        keyNavigationEnabled: true
        currentIndex: 0
        highlightFollowsCurrentItem: false
        boundsBehavior: Flickable.StopAtBounds
        // Shown while the cards overflow.
        ScrollBar.vertical: ScrollBar {
            objectName: "homeNotesScrollBar"
            policy: ScrollBar.AlwaysOn
            visible: notes.contentHeight > notes.height
        }
        Accessible.role: Accessible.List
        Keys.onReturnPressed: root.activateCurrent()
        Keys.onEnterPressed: root.activateCurrent()
        Keys.onMenuPressed: {
            const item = notes.currentItem as NoteCard
            if (item)
                item.openContextMenu(24, 24)
        }
        Component.onCompleted: root.viewModel.listAppeared()

        delegate: NoteCard {
            width: notes.width - 12
            rowGap: notes.cardGap
            cards: root.cards
            highlightText: root.viewModel.searchText
            onOpenRequested: noteId => root.openNote(noteId)
        }

        NumberAnimation {
            id: scrollAnimation
            target: notes
            property: "contentY"
            duration: 300
            easing.type: Easing.OutQuad
        }
    }

    // With a note, its card becomes the current one first: its page may have
    // been opened from any card (a press, its video thumbnail, the screen
    // reader), not only by Return on the current card. A note the list no
    // longer shows leaves the current card as it is.
    function focusNotes(noteId: string) {
        const row = noteId.length > 0 ? root.viewModel.rowOfNote(noteId) : -1
        if (row >= 0)
            notes.currentIndex = row
        notes.forceActiveFocus(Qt.OtherFocusReason)
    }
    // Return does what the card's own activation does: a note with its
    // final text opens its page, one still without it plays.
    function activateCurrent() {
        const item = notes.currentItem as NoteCard
        if (item)
            item.activate()
    }

    // Rows that start afresh go in one change and the new ones come in the
    // next: laid out in between, the list puts the delegates of the rows that
    // went in its pool before it makes any for the new ones, which then take
    // them instead of being made anew.
    Connections {
        target: root.viewModel
        function onEveryRowGone() {
            notes.forceLayout()
        }
        function onScrollToNoteRequested(noteId: string) {
            const row = root.viewModel.rowOfNote(noteId)
            if (row < 0)
                return
            const from = notes.contentY
            notes.positionViewAtIndex(row, ListView.Beginning)
            const to = notes.contentY
            notes.contentY = from
            scrollAnimation.from = from
            scrollAnimation.to = to
            scrollAnimation.restart()
        }
    }
}
