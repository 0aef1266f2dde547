# A row of the cue list, and the list's header line and search bar.
murmur_qml_files(ui_qml
    QML_FILES
        video/SubtitleSegmentEditView.qml
        video/VideoTranscriptHeader.qml
        video/VideoTranscriptSearchBar.qml)
