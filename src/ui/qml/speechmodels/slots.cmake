# The trailing controls every speech model card ends in.
murmur_qml_files(ui_qml QML_FILES
    speechmodels/ModelCardSlot.qml
    speechmodels/ModelCardInUseMark.qml
    speechmodels/ModelCardSlotButton.qml)
