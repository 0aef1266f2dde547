# The storage section: the library folder and its notices, the clean-ups.
murmur_qml_files(ui_qml
    QML_FILES
        settings/StorageCard.qml
        settings/StorageChangeButton.qml
        settings/StorageCleanTemporaryFilesRow.qml
        settings/StorageLocationRow.qml
        settings/StorageMaximumFileSizeRow.qml
        settings/StorageNotice.qml
        settings/StorageReveal.qml
        settings/StorageSectionView.qml)
