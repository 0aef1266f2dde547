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

    StorageCategoryRows {
        Layout.fillWidth: true
        viewModel: root.categories
        onRecycleBinRequested: root.recycleBinRequested()
    }
}
