# A note's page: its frame, toolbar and search.
qt_target_qml_sources(ui_qml
    QML_FILES
        detail/DetailedTranscriptionView.qml
        detail/DetailSearchField.qml
        detail/DetailToolbar.qml)
