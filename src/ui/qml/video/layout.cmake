# The video page's divider between the video and the cue list.
qt_target_qml_sources(ui_qml
    QML_FILES
        video/VideoPageDivider.qml)
