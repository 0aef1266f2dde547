# The languages link of the model cards and its popovers.
murmur_qml_files(ui_qml QML_FILES
    speechmodels/ModelLanguagesLink.qml
    speechmodels/ModelLanguagesPopup.qml
    speechmodels/ModelLanguagesPopoverFrame.qml
    speechmodels/ModelLanguageRowView.qml
    speechmodels/ModelLanguagesLegend.qml
    speechmodels/ModelLanguageBenchmarkPopover.qml
    speechmodels/AppleSpeechLanguagesPopover.qml)
