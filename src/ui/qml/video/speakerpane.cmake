# The video page's speaker pane: the speaker rows and their undo toast.
qt_target_qml_sources(ui_qml
    QML_FILES
        video/VideoSpeakerTranscriptPane.qml)
