# The views of a note read by speaker that other pages share.
qt_target_qml_sources(ui_qml
    QML_FILES
        speakerview/SpeakerNameTag.qml
        speakerview/SpeakerTranscriptView.qml)
