# The note card as the home list shows it.
murmur_qml_files(ui_qml
    QML_FILES
        notecard/NoteCard.qml
        notecard/NoteCardFooter.qml
        notecard/NoteCardHeaderRow.qml
        notecard/NoteCardTextArea.qml)
