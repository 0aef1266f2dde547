# A row of the cue list, and the list's header line and search bar.
qt_target_qml_sources(ui_qml
    QML_FILES
        video/SubtitleSegmentEditView.qml
        video/VideoTranscriptHeader.qml
        video/VideoTranscriptSearchBar.qml)
