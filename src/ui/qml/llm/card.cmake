# The language model card.
qt_target_qml_sources(ui_qml QML_FILES
    llm/LLMModelCardView.qml
    llm/LLMModelButtonLabel.qml)
