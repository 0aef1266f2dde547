# The storage section's category rows, legacy files and Recycle Bin entry.
qt_target_qml_sources(ui_qml
    QML_FILES
        settings/StorageCategoryRows.qml)
