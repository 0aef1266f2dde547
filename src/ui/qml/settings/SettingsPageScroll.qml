pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The settings page's sections in their fixed order on one scrolling
// column, 32 points apart, with a place that a scroll request can name.
Flickable {
    id: root
    required property SettingsContentViewModel viewModel

    // Brings the anchor's element to the top, as far as the page can scroll;
    // an anchor the page does not have moves nothing.
    function scrollToAnchor(anchor: string): void {
        const places = {
            "speech_models": speechModels,
            "storage": storagePlace,
            "meeting_recording": meetingRecording,
            "feedback": feedback,
            "acknowledgements": acknowledgementsRow
        }
        const target = places[anchor] ?? null
        if (!target)
            return
        const top = target.mapToItem(root.contentItem, 0, 0).y
        scrollAnimation.to = Math.max(0, Math.min(top, root.contentHeight - root.height))
        scrollAnimation.restart()
    }

    // The window shows its kept page again: the sections that read what may
    // have changed meanwhile (the links, the permission, the size limit) read it.
    function sectionsAppeared(): void {
        speechModels.viewModel.appeared()
        integrations.viewModel.appeared()
        meetingRecording.viewModel.appeared()
        storage.viewModel.appeared()
    }

    objectName: "settingsScroll"
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    contentWidth: width
    contentHeight: column.implicitHeight + 24
    implicitWidth: 700
    implicitHeight: 480

    Basic.ScrollBar.vertical: Basic.ScrollBar {
        policy: root.contentHeight > root.height ? Basic.ScrollBar.AlwaysOn : Basic.ScrollBar.AsNeeded
    }

    NumberAnimation {
        id: scrollAnimation
        target: root
        property: "contentY"
        duration: Design.reduceMotion ? 0 : 350
        easing.type: Easing.InOutQuad
    }

    FocusReveal {
        flickable: root
    }

    ColumnLayout {
        id: column
        x: 28
        y: 24
        width: root.width - 56
        spacing: 32

        GeneralSettingsSection {
            Layout.fillWidth: true
            viewModel: root.viewModel.general
        }
        TranscriptionSettingsSection {
            Layout.fillWidth: true
            viewModel: root.viewModel.transcription
        }
        ModelSectionView {
            id: speechModels
            Layout.fillWidth: true
            viewModel: root.viewModel.speechModels
        }
        IntegrationsSection {
            id: integrations
            Layout.fillWidth: true
            viewModel: root.viewModel.integrations
        }
        // Only where translation can run; elsewhere it takes no space.
        TranslationSettingsSection {
            Layout.fillWidth: true
            visible: root.viewModel.translation.isAvailable
            viewModel: root.viewModel.translation
        }
        BehaviorSettingsSection {
            Layout.fillWidth: true
            viewModel: root.viewModel.behavior
        }
        RecordingSettingsSection {
            Layout.fillWidth: true
            viewModel: root.viewModel.recording
        }
        // The storage section's view models belong to this place: each build
        // of the page starts the section afresh.
        Item {
            id: storagePlace
            objectName: "storageAnchor"
            Layout.fillWidth: true
            implicitHeight: storage.implicitHeight
            StorageSectionView {
                id: storage
                width: parent.width
                viewModel: root.viewModel.makeStorageSection(storagePlace)
                categories: root.viewModel.makeStorageCategories(storagePlace)
                onRecycleBinRequested: root.viewModel.showRecycleBin = true
            }
        }
        MeetingRecordingSection {
            id: meetingRecording
            Layout.fillWidth: true
            viewModel: root.viewModel.meetingRecording
        }
        FeedbackSupportSection {
            id: feedback
            Layout.fillWidth: true
            viewModel: root.viewModel.feedback
        }
        SettingsSection {
            id: acknowledgementsRow
            objectName: "acknowledgementsRow"
            Layout.fillWidth: true
            SettingsActionRow {
                objectName: "acknowledgementsAction"
                Layout.fillWidth: true
                iconName: "doc.text"
                title: root.viewModel.acknowledgementsRowTitle
                onClicked: root.viewModel.showAcknowledgements = true
            }
        }
        // So that the last card does not touch the bottom edge.
        Item {
            Layout.fillWidth: true
            implicitHeight: 40
        }
    }
}
