# The language model card.
murmur_qml_files(ui_qml QML_FILES
    llm/LLMModelCardView.qml
    llm/LLMModelButtonLabel.qml)
