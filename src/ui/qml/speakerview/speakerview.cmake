# The views of a note read by speaker that other pages share.
murmur_qml_files(ui_qml
    QML_FILES
        speakerview/SpeakerNameTag.qml
        speakerview/SpeakerTranscriptView.qml)
# The sentence editor's row and the menus that move a block or a sentence
# to another speaker.
murmur_qml_files(ui_qml
    QML_FILES
        speakerview/SpeakerBlockActionsMenu.qml
        speakerview/SpeakerMoveMenu.qml
        speakerview/SpeakerSentenceEditLayout.qml)
