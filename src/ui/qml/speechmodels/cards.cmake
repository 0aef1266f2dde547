# The speech model card, the card of an earlier release's model folder and
# the picker help.
qt_target_qml_sources(ui_qml QML_FILES
    speechmodels/ModelCardView.qml
    speechmodels/DeprecatedModelCard.qml
    speechmodels/ModelPickerHelpPopover.qml)
