# The undo toast of speaker edits and the speaker count and re-run menus.
qt_target_qml_sources(ui_qml
    QML_FILES
        speakerview/SpeakerCountMenu.qml
        speakerview/SpeakerRerunMenu.qml
        speakerview/SpeakerUndoToast.qml)
