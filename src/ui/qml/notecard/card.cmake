# The note card as the home list shows it.
qt_target_qml_sources(ui_qml
    QML_FILES
        notecard/NoteCard.qml
        notecard/NoteCardFooter.qml
        notecard/NoteCardHeaderRow.qml
        notecard/NoteCardTextArea.qml)
