# The system speech card.
murmur_qml_files(ui_qml QML_FILES
    speechmodels/AppleSpeechModelCard.qml)
