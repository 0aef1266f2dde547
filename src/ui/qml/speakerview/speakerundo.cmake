# The undo toast of speaker edits, the speaker count and re-run menus, and
# the tie between a popup and the dismisser of its picks.
murmur_qml_files(ui_qml
    QML_FILES
        speakerview/PopoverDismissal.qml
        speakerview/SpeakerCountMenu.qml
        speakerview/SpeakerRerunLink.qml
        speakerview/SpeakerUndoToast.qml)
