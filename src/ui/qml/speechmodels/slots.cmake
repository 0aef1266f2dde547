# The trailing controls every speech model card ends in.
qt_target_qml_sources(ui_qml QML_FILES
    speechmodels/ModelCardSlot.qml
    speechmodels/ModelCardInUseMark.qml
    speechmodels/ModelCardSlotButton.qml)
