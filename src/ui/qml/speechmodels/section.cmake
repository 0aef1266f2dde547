qt_target_qml_sources(ui_qml QML_FILES
    speechmodels/ModelSectionNoticeRow.qml
    speechmodels/ModelSectionView.qml)
