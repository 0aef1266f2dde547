# The language model page.
murmur_qml_files(ui_qml QML_FILES
    llm/LLMModelsView.qml)
