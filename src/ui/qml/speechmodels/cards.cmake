# The speech model card, the card of an earlier release's model folder and
# the picker help.
murmur_qml_files(ui_qml QML_FILES
    speechmodels/ModelCardView.qml
    speechmodels/DeprecatedModelCard.qml
    speechmodels/ModelPickerHelpPopover.qml)
