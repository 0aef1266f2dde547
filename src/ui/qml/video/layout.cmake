# The video page's divider between the video and the cue list, and the
# back-to-current pill over the list.
murmur_qml_files(ui_qml
    QML_FILES
        video/VideoBackToCurrentOverlay.qml
        video/VideoPageDivider.qml)
