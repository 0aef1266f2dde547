pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The home page: the header with the search, the note list, the banners,
// then the input-device notice, the meeting start capsule and the row of
// recording controls. Tab walks the header, the banners, the capsule, the
// recording controls, then the list and the buttons of its current card.
Item {
    id: root
    required property MainWindowViewModel viewModel
    required property RecordingControlsViewModel recording
    required property ModelLoadingViewModel modelLoading
    required property ImportAdmissionViewModel importAdmission
    readonly property HomeHeaderViewModel header: root.viewModel.header
    objectName: "homePage"
    // Settings the header reads send no change of their own; the page reads
    // them again each time it is shown and each time its window comes back
    // to the front (from the settings window, say).
    // The start-up alerts wait for the page: a page being replaced is taken
    // out of the window at once, though it is deleted a turn later.
    readonly property bool isShown: root.parent !== null && root.visible
    onIsShownChanged: root.header.setHomePageShown(root.isShown)
    Component.onCompleted: {
        root.header.refresh()
        root.header.setHomePageShown(root.isShown)
    }
    Connections {
        target: root.Window.window
        function onActiveChanged() {
            if (root.Window.window.active)
                root.header.refresh()
        }
    }

    function focusSearchField() {
        search.focusField()
    }
    function focusList(noteId: string) {
        list.focusNotes(noteId)
    }

    Item {
        id: toolbar
        objectName: "homeToolbar"
        width: root.width
        height: 44
        HomeHeader {
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            viewModel: root.viewModel
            recording: root.recording
        }
        HomeSearchBar {
            id: search
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            viewModel: root.viewModel
        }
    }

    Column {
        id: banners
        anchors.bottom: bottomArea.top
        width: root.width
        HomeBanner {
            objectName: "languageBanner"
            width: parent.width
            visible: root.header.showsLanguageBanner
            text: root.header.languageBannerText
            actionText: root.header.bannerActionText
            dismissText: root.header.bannerDismissText
            dismissable: true
            onActionTriggered: root.header.openSettingsFromBanner()
            onDismissed: root.header.dismissLanguageRecommendation()
        }
        HomeBanner {
            objectName: "legacyNotesBanner"
            width: parent.width
            visible: root.header.showsLegacyNotesBanner
            text: root.header.legacyNotesBannerText
            actionText: root.header.bannerActionText
            onActionTriggered: root.header.openStorageSettings()
        }
    }

    Column {
        id: bottomArea
        anchors.bottom: root.bottom
        width: root.width
        Item {
            width: parent.width
            height: toast.visible ? toast.implicitHeight + 4 : 0
            DeviceToastLabel {
                id: toast
                anchors.horizontalCenter: parent.horizontalCenter
                visible: opacity > 0
                opacity: root.header.deviceToastText.length > 0 ? 1 : 0
                // The last notice stays written while the pill fades away.
                Component.onCompleted: toast.text = root.header.deviceToastText
                Connections {
                    target: root.header
                    function onDeviceToastChanged() {
                        if (root.header.deviceToastText.length > 0)
                            toast.text = root.header.deviceToastText
                    }
                }
                Behavior on opacity {
                    NumberAnimation { duration: 300; easing.type: Easing.InOutQuad }
                }
            }
        }
        MeetingEntrySlot {
            width: parent.width
            model: root.viewModel.meetingEntry
        }
        RecordingControlsRow {
            width: parent.width
            height: 86
            viewModel: root.recording
            importButton: Component {
                ImportMediaButton {
                    viewModel: root.importAdmission
                    symbolColor: root.recording.recordDotColor(Design.dark)
                }
            }
        }
    }
    // Declared after the recording controls, so that Tab reaches those
    // before the notes, however many there are.
    HomeNoteList {
        id: list
        anchors.top: toolbar.bottom
        anchors.bottom: banners.top
        width: root.width
        viewModel: root.viewModel.list
        modelLoading: root.modelLoading
        cards: root.viewModel.cards
        onOpenNote: noteId => root.viewModel.showDetail(noteId, false)
    }
}
