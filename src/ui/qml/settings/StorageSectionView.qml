pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The storage section: where the library lives, its notices, the sizes per
// category and the clean-ups. The Recycle Bin entry asks the page to show
// the bin in its place.
ColumnLayout {
    id: root
    required property StorageSectionViewModel viewModel
    required property StorageCategoriesViewModel categories
    signal recycleBinRequested()
    objectName: "storageSectionView"
    spacing: 20

    Component.onCompleted: root.viewModel.appeared()

    SectionHeader {
        objectName: "storageSectionHeader"
        title: root.viewModel.title
    }

    StorageCard {
        objectName: "storageLibraryCard"
        Layout.fillWidth: true

        StorageLocationRow {
            Layout.fillWidth: true
            viewModel: root.viewModel
        }
        SettingsDivider {
            Layout.fillWidth: true
            visible: root.viewModel.showsLocationNotice
        }
        StorageNotice {
            objectName: "storageLocationNotice"
            Layout.fillWidth: true
            visible: root.viewModel.showsLocationNotice
            title: root.viewModel.isAccessDenied ? root.viewModel.accessDeniedTitle : root.viewModel.reconnectTitle
            description: root.viewModel.isAccessDenied ? root.viewModel.accessDeniedInstruction
                                                       : root.viewModel.reconnectDescription
            StorageChangeButton {
                objectName: "storageNoticeChange"
                visible: !root.viewModel.isAccessDenied
                text: root.viewModel.changeTitle
                disabledReason: root.viewModel.changeFolderTooltip
                buttonEnabled: root.viewModel.canChangeFolder
                onClicked: root.viewModel.changeLibraryFolder()
            }
        }
        SettingsDivider {
            Layout.fillWidth: true
            visible: root.viewModel.showsLegacyNotesNotice
        }
        StorageNotice {
            objectName: "storageLegacyNotesNotice"
            Layout.fillWidth: true
            visible: root.viewModel.showsLegacyNotesNotice
            description: root.viewModel.legacyNotesText
        }
        SettingsDivider {
            Layout.fillWidth: true
            visible: root.viewModel.showsContainerWarning
        }
        StorageNotice {
            objectName: "storageContainerWarning"
            Layout.fillWidth: true
            visible: root.viewModel.showsContainerWarning
            title: root.viewModel.containerWarningTitle
            description: root.viewModel.containerWarningDescription
        }
        StorageCategoryRows {
            Layout.fillWidth: true
            viewModel: root.categories
            onRecycleBinRequested: root.recycleBinRequested()
        }
        SettingsDivider {
            Layout.fillWidth: true
        }
        StorageCleanTemporaryFilesRow {
            Layout.fillWidth: true
            viewModel: root.viewModel
        }
    }

    StorageCard {
        objectName: "storageHousekeepingCard"
        Layout.fillWidth: true

        SettingsToggleRow {
            objectName: "storageAutoDeleteRow"
            Layout.fillWidth: true
            title: root.viewModel.autoDeleteTitle
            description: root.viewModel.autoDeleteDescription
            isOn: root.viewModel.autoDeleteEnabled
            onToggled: (isOn) => root.viewModel.setAutoDeleteEnabled(isOn)
        }
        SettingsDivider {
            Layout.fillWidth: true
            visible: root.viewModel.autoDeleteEnabled
        }
        StorageReveal {
            objectName: "storagePeriodReveal"
            shown: root.viewModel.autoDeleteEnabled
            SettingsPickerRow {
                objectName: "storagePeriodRow"
                title: root.viewModel.periodTitle
                options: root.viewModel.periodOptions
                selection: root.viewModel.autoDeletePeriod
                onSelected: (value) => root.viewModel.chooseAutoDeletePeriod(value)
            }
        }
        SettingsDivider {
            Layout.fillWidth: true
        }
        SettingsToggleRow {
            objectName: "storageOversizedRow"
            Layout.fillWidth: true
            title: root.viewModel.deleteOversizedTitle
            description: root.viewModel.deleteOversizedDescription
            isOn: root.viewModel.deleteOversizedFilesEnabled
            onToggled: (isOn) => root.viewModel.setDeleteOversizedFilesEnabled(isOn)
        }
        SettingsDivider {
            Layout.fillWidth: true
            visible: root.viewModel.deleteOversizedFilesEnabled
        }
        StorageReveal {
            objectName: "storageMaximumFileSizeReveal"
            shown: root.viewModel.deleteOversizedFilesEnabled
            StorageMaximumFileSizeRow {
                viewModel: root.viewModel
            }
        }
    }
}
