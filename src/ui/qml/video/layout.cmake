# The video page's divider between the video and the cue list, and the
# back-to-current pill over the list.
qt_target_qml_sources(ui_qml
    QML_FILES
        video/VideoBackToCurrentOverlay.qml
        video/VideoPageDivider.qml)
