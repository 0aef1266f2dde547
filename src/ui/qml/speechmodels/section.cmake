murmur_qml_files(ui_qml QML_FILES
    speechmodels/ModelSectionNoticeRow.qml
    speechmodels/ModelSectionView.qml)
