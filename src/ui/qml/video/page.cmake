# The video page: the video pane, the right-hand pane with its cue column
# and the divider between them.
murmur_qml_files(ui_qml
    QML_FILES
        video/VideoCueColumn.qml
        video/VideoSubtitleEditorView.qml)
