# A meeting note's marker card above its transcript.
qt_target_qml_sources(ui_qml
    QML_FILES
        detail/MeetingMarkersCard.qml)
