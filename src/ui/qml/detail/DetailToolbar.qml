pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The page's own toolbar: the way back at the leading edge; the speaker
// button, the search, the chat, Done while editing and the more-actions
// menu at the trailing edge, in that order (which is also the order Tab
// takes).
Item {
    id: root
    required property DetailedTranscriptionViewModel viewModel
    objectName: "detailToolbar"
    implicitHeight: 44
    readonly property bool menuOpen: more.menuOpen
    property bool searchWasOpen: false

    function focusFirstStop() {
        back.forceActiveFocus(Qt.TabFocusReason)
    }

    // Where the translation target picker hangs: under the more-actions
    // button.
    readonly property Item moreActionsButton: more
    // Where the speaker popover hangs.
    readonly property Item speakerButton: speaker

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 8

        PressButton {
            id: back
            objectName: "detailBack"
            Layout.preferredWidth: 28
            Layout.preferredHeight: 28
            focusPolicy: Qt.TabFocus
            pressedScale: 0.9
            Accessible.role: Accessible.Button
            Accessible.name: root.viewModel.backLabel
            onClicked: root.viewModel.back()
            contentItem: Item {
                MurmurSymbol {
                    anchors.centerIn: parent
                    name: "chevron.left"
                    size: 15
                    font.weight: Font.DemiBold
                    color: Design.colors.primaryText
                }
            }
        }
        Item {
            Layout.fillWidth: true
        }
        DetailSpeakerButton {
            id: speaker
            viewModel: root.viewModel
        }
        Item {
            objectName: "detailSearchItem"
            visible: root.viewModel.showsSearchItem
            Layout.preferredWidth: root.viewModel.isSearching ? searchRow.implicitWidth : 28
            Layout.preferredHeight: 28
            ActionIconButton {
                objectName: "detailSearchButton"
                anchors.fill: parent
                visible: !root.viewModel.isSearching
                icon: "magnifyingglass"
                help: root.viewModel.searchHelp
                onAction: root.viewModel.openSearch()
            }
            DetailSearchField {
                id: searchRow
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: root.viewModel.isSearching
                viewModel: root.viewModel
            }
            // A turn later, once the field shows.
            Timer {
                id: searchFocus
                interval: 0
                onTriggered: searchRow.focusField()
            }
            // An opened search takes the keyboard, so what is typed goes
            // into the query.
            Connections {
                target: root.viewModel
                function onPageChanged() {
                    if (root.viewModel.isSearching && !root.searchWasOpen)
                        searchFocus.restart()
                    root.searchWasOpen = root.viewModel.isSearching
                }
                function onSearchFieldFocusRequested() {
                    searchFocus.restart()
                }
            }
        }
        // Only while the chat is switched on in the settings.
        AIChatToolbarEntry {
            visible: root.viewModel.aiChat.entryShown
            host: root.viewModel.aiChat
        }
        TextButton {
            objectName: "detailDoneButton"
            visible: root.viewModel.isBulkEditMode
            text: root.viewModel.doneLabel
            emphasis: TextButton.Ink
            focusPolicy: Qt.TabFocus
            onClicked: root.viewModel.toggleBulkEditMode()
        }
        MoreActionsButton {
            id: more
            objectName: "detailMoreActions"
            help: root.viewModel.moreActionsLabel
            onAboutToOpen: more.entries = root.viewModel.moreActionsMenu()
            onEntryTriggered: id => root.viewModel.triggerMenuEntry(id)
            onMenuOpenChanged: {
                if (more.menuOpen)
                    root.viewModel.menuTrackingBegan()
                else
                    root.viewModel.menuTrackingEnded()
            }
        }
    }
}
