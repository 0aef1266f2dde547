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
}
