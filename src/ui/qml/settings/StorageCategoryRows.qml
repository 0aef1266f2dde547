pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The rows of the storage card between the folder's notices and the
// clean-up: the four categories, the legacy files and the Recycle Bin entry,
// each after a divider.
ColumnLayout {
    id: root
    required property StorageCategoriesViewModel viewModel
    signal recycleBinRequested()
    objectName: "storageCategoryRows"
    spacing: 0

    SettingsDivider {
        Layout.fillWidth: true
    }
    StorageCategoryRow {
        objectName: "storageCategoryRecordings"
        Layout.fillWidth: true
        viewModel: root.viewModel.recordings
        texts: root.viewModel
    }
    SettingsDivider {
        Layout.fillWidth: true
    }
    StorageCategoryRow {
        objectName: "storageCategoryMeetings"
        Layout.fillWidth: true
        viewModel: root.viewModel.meetings
        texts: root.viewModel
    }
    SettingsDivider {
        Layout.fillWidth: true
    }
    StorageCategoryRow {
        objectName: "storageCategoryImportedAudio"
        Layout.fillWidth: true
        viewModel: root.viewModel.importedAudio
        texts: root.viewModel
    }
    SettingsDivider {
        Layout.fillWidth: true
    }
    StorageCategoryRow {
        objectName: "storageCategoryVideoAudio"
        Layout.fillWidth: true
        viewModel: root.viewModel.videoExtractedAudio
        texts: root.viewModel
    }
    SettingsDivider {
        Layout.fillWidth: true
    }
    StorageLegacyRow {
        Layout.fillWidth: true
        viewModel: root.viewModel.legacy
        texts: root.viewModel
    }
    SettingsDivider {
        Layout.fillWidth: true
    }
    SettingsActionRow {
        objectName: "storageRecycleBinRow"
        Layout.fillWidth: true
        iconName: "trash"
        title: root.viewModel.recycleBinText
        onClicked: root.recycleBinRequested()
    }
}
