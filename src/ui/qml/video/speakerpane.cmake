# The video page's speaker pane: the speaker rows and their undo toast.
murmur_qml_files(ui_qml
    QML_FILES
        video/VideoSpeakerTranscriptPane.qml)
