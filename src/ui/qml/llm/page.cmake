# The language model page.
qt_target_qml_sources(ui_qml QML_FILES
    llm/LLMModelsView.qml)
