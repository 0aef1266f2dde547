# The storage section: the library folder and its notices, the clean-ups.
qt_target_qml_sources(ui_qml
    QML_FILES
        settings/StorageSectionView.qml)
