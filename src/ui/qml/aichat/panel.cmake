# The chat panel beside a note's transcript: its rows, bubbles, quick
# actions, question field and the state without a language model.
murmur_qml_files(ui_qml
    QML_FILES
        aichat/AIChatAssistantHeader.qml
        aichat/AIChatBubbleShape.qml
        aichat/AIChatInputBar.qml
        aichat/AIChatMessageRow.qml
        aichat/AIChatNeedsModel.qml
        aichat/AIChatQuickActionChip.qml
        aichat/TranscriptAIChatView.qml)
