# The system speech card.
qt_target_qml_sources(ui_qml QML_FILES
    speechmodels/AppleSpeechModelCard.qml)
