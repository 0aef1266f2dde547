# The storage section's category rows, legacy files and Recycle Bin entry.
murmur_qml_files(ui_qml
    QML_FILES
        settings/StorageCategoryRow.qml
        settings/StorageCategoryRows.qml
        settings/StorageFolderButton.qml
        settings/StorageLegacyRow.qml
        settings/StorageRowIcon.qml
        settings/StorageRowMenu.qml
        settings/StorageSizeText.qml)
