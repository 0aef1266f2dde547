# A meeting note's marker card above its transcript.
murmur_qml_files(ui_qml
    QML_FILES
        detail/MeetingMarkersCard.qml)
